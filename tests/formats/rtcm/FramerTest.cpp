/*
 * Pushes byte streams through RtcmFramer and checks which messages come out and how the remaining
 * bytes are counted. Most streams are built with Body and detail::Frame, joined, and pushed in
 * chunks of several sizes, because the result must not depend on where the input is split. Numbers
 * drains the framer after each push, and Finish then tells it that no more bytes will come, which
 * settles a candidate still waiting for its end. A last drain after Finish therefore belongs to
 * the sequence. The checksum function is also tested alone against a known frame.
 */
#include "GnDecoder/formats/rtcm/RtcmFramer.h"

#include <gtest/gtest.h>

#include <string>

#include "RtcmTestSupport.h"
#include "formats/rtcm/Messages.h"

namespace gn::rtcm {
namespace {

// The message number takes the first 12 bits: 1005 is 0x3ED, so byte 0 becomes 0x3E and byte 1
// becomes 0xD0, whatever the fill. `length` must be at least 2.
std::vector<unsigned char> Body(int number, std::size_t length, unsigned char fill) {
    std::vector<unsigned char> body(length, fill);
    body[0] = static_cast<unsigned char>(number >> 4);
    body[1] = static_cast<unsigned char>((number & 0xF) << 4);
    return body;
}

// Calls Next until it gives nothing, since one push may complete several frames. An empty result
// means that the framer needs more bytes or has none left.
std::vector<int> Numbers(RtcmFramer& framer) {
    std::vector<int> numbers;
    while (const auto body = framer.Next()) {
        numbers.push_back(detail::MessageNumber(*body));
    }
    return numbers;
}

TEST(Crc24q, KnownFrame) {
    // A 1005 frame as published in descriptions of the format: D3 00 13 3E D7 D3 02 02 98 0E
    // DE EF 34 B4 BD 62 AC 09 41 98 6F 33, CRC 36 0B 98.
    const unsigned char frame[] = {0xD3, 0x00, 0x13, 0x3E, 0xD7, 0xD3, 0x02, 0x02,
                                   0x98, 0x0E, 0xDE, 0xEF, 0x34, 0xB4, 0xBD, 0x62,
                                   0xAC, 0x09, 0x41, 0x98, 0x6F, 0x33};
    // The checksum covers the three header bytes as well as the 19 bytes of the body, 22 in all.
    EXPECT_EQ(Crc24q(frame), 0x360B98U);
    // The register starts at zero, so no input gives zero.
    EXPECT_EQ(Crc24q({}), 0U);
}

// The second body is filled with 0xD3, the preamble byte, so a framer that looked for a start
// inside a good frame would go wrong here.
TEST(RtcmFramer, FramesArriveWholeWhateverTheChunkSize) {
    const auto stream = test::Concatenate({detail::Frame(Body(1005, 19, 0x11)),
                                           detail::Frame(Body(1077, 300, 0xD3)),
                                           detail::Frame(Body(1019, 61, 0x00))});
    // Chunks of 1 split each header, body and checksum; stream.size() delivers the three frames in
    // one push.
    for (const std::size_t chunk :
         {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{100}, stream.size()}) {
        SCOPED_TRACE(chunk);
        RtcmFramer framer;
        std::vector<int> numbers;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            // The last chunk is cut to what is left: the stream has 25 + 306 + 67 = 398 bytes, so
            // chunks of 7 end with one of 6.
            framer.Push(std::span(stream).subspan(at, std::min(chunk, stream.size() - at)));
            const auto more = Numbers(framer);
            numbers.insert(numbers.end(), more.begin(), more.end());
        }
        framer.Finish();
        // Complete frames must have come out during the pushes, without waiting for Finish.
        EXPECT_TRUE(Numbers(framer).empty());
        EXPECT_EQ(numbers, (std::vector<int>{1005, 1077, 1019}));
        EXPECT_EQ(framer.Counts().frames, 3U);
        EXPECT_EQ(framer.Counts().garbageBytes, 0U);
        EXPECT_EQ(framer.Counts().badChecksums + framer.Counts().cutFrames, 0U);
    }
}

// The checksum register is kept at every eighth byte: frames that start and end at each
// offset from those, with garbage of 0 to 8 bytes before each, are found whatever the chunks,
// and a flipped bit in each is still caught.
TEST(RtcmFramer, FramesAtEveryOffsetAreCheckedWhateverTheChunkSize) {
    std::vector<unsigned char> stream;
    std::vector<unsigned char> damaged;
    std::size_t garbage = 0;
    // The body grows with `lead` as well, so the frame lengths run from 25 to 33 bytes. The nine
    // frames make 261 bytes and the garbage before them 0 + 1 + ... + 8 = 36.
    for (std::size_t lead = 0; lead <= 8; ++lead) {
        // 0x5A is not the preamble, so this junk cannot open a frame.
        const std::vector<unsigned char> junk(lead, 0x5A);
        auto frame = detail::Frame(Body(1005, 19 + lead, static_cast<unsigned char>(lead)));
        stream.insert(stream.end(), junk.begin(), junk.end());
        stream.insert(stream.end(), frame.begin(), frame.end());
        garbage += lead;
        // Index 3 is the first byte after the header, so the flip hits the body and leaves the
        // length field intact. The frame is still delimited correctly and fails by its checksum
        // alone.
        frame[3 + lead] ^= 0x01;
        damaged.insert(damaged.end(), junk.begin(), junk.end());
        damaged.insert(damaged.end(), frame.begin(), frame.end());
    }
    for (std::size_t chunk = 1; chunk <= 17; ++chunk) {
        SCOPED_TRACE(chunk);
        for (const bool flipped : {false, true}) {
            const std::vector<unsigned char>& bytes = flipped ? damaged : stream;
            RtcmFramer framer;
            std::size_t found = 0;
            for (std::size_t at = 0; at < bytes.size(); at += chunk) {
                framer.Push(std::span(bytes).subspan(at, std::min(chunk, bytes.size() - at)));
                found += Numbers(framer).size();
            }
            framer.Finish();
            found += Numbers(framer).size();
            // Either all nine frames pass or all nine fail. A frame that fails gives up all its
            // bytes to the garbage count, so the damaged stream counts as garbage from end to end.
            EXPECT_EQ(found, flipped ? 0U : 9U);
            EXPECT_EQ(framer.Counts().badChecksums, flipped ? 9U : 0U);
            EXPECT_EQ(framer.Counts().garbageBytes, flipped ? bytes.size() : garbage);
        }
    }
}

// Damaged streams: every good frame around the damage is still found, and the damage is
// counted where it belongs.
TEST(RtcmFramer, ResynchronisesAfterDamage) {
    const auto a = detail::Frame(Body(1005, 19, 0x22));
    const auto b = detail::Frame(Body(1077, 200, 0xD3));  // preambles inside the body
    const auto c = detail::Frame(Body(1019, 61, 0x5A));
    auto flipped = b;
    // Byte 50 lies inside the 200-byte body, so the header still gives the right length.
    flipped[50] ^= 0x10;
    // The first 120 of 206 bytes: the header promises 86 bytes more than follow.
    const std::vector<unsigned char> cutB(b.begin(), b.begin() + 120);
    auto longLength = a;  // length field claims more than the stream holds
    // The length becomes 0x3FF = 1023, so this 25-byte frame claims 1029 bytes.
    longLength[1] = 0x03;
    longLength[2] = 0xFF;
    // Holds three preamble bytes, but the six bits after each are not zero as a header requires
    // (0xFF, 0xD3, 0x42). They are passed over without counting as a bad checksum or a cut frame.
    const std::vector<unsigned char> garbage = {0x00, 0xD3, 0xFF, 0x17, 0xD3, 0xD3, 0x42};

    struct Case {
        const char* name;
        std::vector<unsigned char> stream;
        std::vector<int> numbers;
        FrameCounts counts;  // frames, garbage bytes, bad checksums, cut frames, cut at the end
    };
    // Bytes of a refused frame count as garbage in addition to raising the counter for its damage;
    // a frame cut at the end raises both cut counters. Counts not written are zero.
    const Case cases[] = {
        {"garbage between frames",
         test::Concatenate({a, garbage, c}),
         {1005, 1019},
         {2, garbage.size(), 0, 0}},
        {"garbage first and last",
         test::Concatenate({garbage, a, garbage}),
         {1005},
         {1, 2 * garbage.size(), 0, 0}},
        {"flipped bit",
         test::Concatenate({a, flipped, c}),
         {1005, 1019},
         {2, flipped.size(), 1, 0}},
        {"frame cut by the next",
         test::Concatenate({a, cutB, c}),
         {1005, 1019},
         {2, cutB.size(), 0, 1}},
        {"cut last frame",
         test::Concatenate({a, c, cutB}),
         {1005, 1019},
         {2, cutB.size(), 0, 1, 1}},
        {"length beyond the data",
         test::Concatenate({c, longLength}),
         {1019},
         {1, longLength.size(), 0, 1, 1}},
        {"only garbage", garbage, {}, {0, garbage.size(), 0, 0}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{13}, item.stream.size()}) {
            RtcmFramer framer;
            std::vector<int> numbers;
            for (std::size_t at = 0; at < item.stream.size(); at += chunk) {
                framer.Push(
                    std::span(item.stream).subspan(at, std::min(chunk, item.stream.size() - at)));
                const auto more = Numbers(framer);
                numbers.insert(numbers.end(), more.begin(), more.end());
            }
            framer.Finish();
            // Needed for frames behind a false claim. In "frame cut by the next" the cut frame
            // claims 206 bytes, but just 120 + 67 = 187 are left from its start, so the frame
            // after it may come out no earlier than Finish.
            const auto rest = Numbers(framer);
            numbers.insert(numbers.end(), rest.begin(), rest.end());
            EXPECT_EQ(numbers, item.numbers) << "chunk " << chunk;
            EXPECT_EQ(framer.Counts().frames, item.counts.frames) << "chunk " << chunk;
            EXPECT_EQ(framer.Counts().garbageBytes, item.counts.garbageBytes) << "chunk " << chunk;
            EXPECT_EQ(framer.Counts().badChecksums, item.counts.badChecksums) << "chunk " << chunk;
            EXPECT_EQ(framer.Counts().cutFrames, item.counts.cutFrames) << "chunk " << chunk;
            EXPECT_EQ(framer.Counts().endCutFrames, item.counts.endCutFrames) << "chunk " << chunk;
            EXPECT_EQ(framer.Pending(), 0U);
        }
    }
}

// Garbage made of preamble candidates that each claim the longest frame: valid frames inside
// it and after it are found, whatever the chunks, and every other byte counts as garbage.
TEST(RtcmFramer, PreambleGarbageAroundFramesIsCounted) {
    std::vector<unsigned char> candidates;
    for (int i = 0; i < 3000; ++i) {
        // The upper six bits of 0x03 are zero, so these headers look valid and claim 1029 bytes
        // each. They can be refused only by checksum or by the end of the stream.
        candidates.insert(candidates.end(), {0xD3, 0x03, 0xFF});
    }
    const auto frame = detail::Frame(Body(1005, 19, 0x22));
    const auto stream = test::Concatenate({candidates, frame, candidates, frame});
    for (const std::size_t chunk :
         {std::size_t{1}, std::size_t{5}, std::size_t{4096}, stream.size()}) {
        SCOPED_TRACE(chunk);
        RtcmFramer framer;
        std::vector<int> numbers;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            framer.Push(std::span(stream).subspan(at, std::min(chunk, stream.size() - at)));
            const auto more = Numbers(framer);
            numbers.insert(numbers.end(), more.begin(), more.end());
        }
        framer.Finish();
        const auto rest = Numbers(framer);
        numbers.insert(numbers.end(), rest.begin(), rest.end());
        EXPECT_EQ(numbers, (std::vector<int>{1005, 1005}));
        // Each run of candidates has 9,000 bytes, so 18,000 are expected and none of the 50 frame
        // bytes may be among them.
        EXPECT_EQ(framer.Counts().garbageBytes, 2 * candidates.size());
        EXPECT_EQ(framer.Pending(), 0U);
    }
}

TEST(RtcmFramer, KeepsAtMostOneFrameWhileWaiting) {
    RtcmFramer framer;
    // Holds no preamble, so no byte of it could start a frame and none needs to be kept.
    const std::vector<unsigned char> junk(100000, 0x00);
    framer.Push(junk);
    EXPECT_FALSE(framer.Next());
    EXPECT_EQ(framer.Pending(), 0U);
    // 1023 bytes is the longest body the 10-bit length can give, so the frame of 1029 bytes is the
    // most a waiting framer has reason to hold.
    const auto frame = detail::Frame(Body(1077, 1023, 0x01));
    framer.Push(std::span(frame).first(500));
    EXPECT_FALSE(framer.Next());
    EXPECT_LE(framer.Pending(), frame.size());
    framer.Push(std::span(frame).subspan(500));
    ASSERT_TRUE(framer.Next());
    // Still just the junk: a frame that arrives in two parts adds nothing to the count.
    EXPECT_EQ(framer.Counts().garbageBytes, junk.size());
}

}  // namespace
}  // namespace gn::rtcm
