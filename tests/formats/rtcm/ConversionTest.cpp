// The library's conversions between RTCM 3 and record files, without the tool around them.

#include "GnDecoder/formats/rtcm/Conversion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "GnDecoder/records/RecordBytes.h"
#include "RtcmTestSupport.h"

namespace gn::test {
namespace {

namespace fs = std::filesystem;

std::string TempFile(const std::string& name) {
    return (fs::temp_directory_path() / ("gndecoder-rtcm-conversion-" + name)).string();
}

// Bytes in memory as an input, read in pieces of `piece` bytes.
class BytesInput : public io::ByteSource {
public:
    BytesInput(std::vector<unsigned char> bytes, std::size_t piece)
        : bytes_(std::move(bytes)), piece_(piece) {
        name_ = "bytes";
    }
    long Read(std::span<unsigned char> buffer) override {
        if (failAt_ && at_ >= *failAt_) {
            error_ = "bytes: broken";
            return -1;
        }
        const std::size_t n = std::min({buffer.size(), piece_, bytes_.size() - at_});
        std::memcpy(buffer.data(), bytes_.data() + at_, n);
        at_ += n;
        return static_cast<long>(n);
    }
    std::optional<std::size_t> failAt_;

private:
    std::vector<unsigned char> bytes_;
    std::size_t piece_;
    std::size_t at_ = 0;
};

std::vector<unsigned char> ThreeEpochs() {
    rtcm::RtcmEncoder encoder(rtcm::RtcmEncoder::kMsm7);
    std::vector<unsigned char> stream;
    for (int epoch = 0; epoch < 3; ++epoch) {
        const auto frames = encoder.Encode(*Epoch(kSecond - 10 + epoch, Sample()));
        stream.insert(stream.end(), frames.begin(), frames.end());
    }
    return stream;
}

// A stream decoded into a record file and encoded back: the same epochs, whatever the size of
// the pieces the input delivers.
TEST(RtcmConversion, FromRtcmThenToRtcmKeepsTheEpochs) {
    TestHost host(false);
    const std::vector<unsigned char> stream = ThreeEpochs();
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, stream.size()}) {
        SCOPED_TRACE(piece);
        const std::string path = TempFile("round.gnr");
        BytesInput input(stream, piece);
        RecordFileWriter writer;
        ASSERT_TRUE(writer.Open(path)) << writer.Error();
        rtcm::FromRtcmOptions options;
        options.approximateTime = kWeek * 604800.0 + kSecond;
        rtcm::FromRtcmReport report;
        rtcm::FromRtcm(input, writer, options, report);
        EXPECT_FALSE(report.writeFailed);
        EXPECT_EQ(report.stoppedBy, 0);
        EXPECT_TRUE(report.inputError.empty());
        EXPECT_EQ(report.counts.epochs, 3U);
        EXPECT_FALSE(report.timeStatus.empty());
        ASSERT_TRUE(writer.Commit()) << writer.Error();
        EXPECT_EQ(writer.Records(), 3U);

        RecordFileReader reader(path);
        std::vector<unsigned char> encoded;
        rtcm::ToRtcmReport back;
        rtcm::ToRtcm(
            reader, rtcm::RtcmEncoder::kMsm7,
            [&](std::span<const unsigned char> frames) {
                encoded.insert(encoded.end(), frames.begin(), frames.end());
            },
            back);
        EXPECT_EQ(back.records, 3U);
        EXPECT_EQ(back.counts.epochs, 3U);
        EXPECT_EQ(back.bytes, encoded.size());
        EXPECT_GE(back.frames, 3U);
        EXPECT_EQ(back.otherRecords, 0U);
        EXPECT_FALSE(back.refused);
        EXPECT_FALSE(reader.Fault());
        EXPECT_EQ(encoded, stream);
        std::remove(path.c_str());
    }
}

// A stop signal set before the first read ends the stream at once; a failed read gives the
// input's error; both keep what was decoded before.
TEST(RtcmConversion, FromRtcmEndsAtAStopOrAnInputError) {
    TestHost host(false);
    const std::string path = TempFile("stop.gnr");
    {
        BytesInput input(ThreeEpochs(), 64);
        RecordFileWriter writer;
        ASSERT_TRUE(writer.Open(path));
        const std::atomic<int> stop{SIGTERM};
        rtcm::FromRtcmOptions options;
        options.stopSignal = &stop;
        rtcm::FromRtcmReport report;
        rtcm::FromRtcm(input, writer, options, report);
        EXPECT_EQ(report.stoppedBy, SIGTERM);
        EXPECT_EQ(report.counts.framing.frames, 0U);
        EXPECT_EQ(writer.Records(), 0U);
    }
    {
        BytesInput input(ThreeEpochs(), 1 << 16);
        input.failAt_ = 1;  // after the first read
        RecordFileWriter writer;
        ASSERT_TRUE(writer.Open(path));
        rtcm::FromRtcmOptions options;
        options.approximateTime = kWeek * 604800.0 + kSecond;
        rtcm::FromRtcmReport report;
        rtcm::FromRtcm(input, writer, options, report);
        EXPECT_EQ(report.inputError, "bytes: broken");
        EXPECT_EQ(report.stoppedBy, 0);
        EXPECT_EQ(report.counts.epochs, 3U);
        EXPECT_EQ(writer.Records(), 3U);
    }
}

// An endless input whose records cannot be written (the device is full) stops being read at
// the first failed write, instead of being read until a stop signal.
TEST(RtcmConversion, FromRtcmStopsReadingOnceItsRecordsCannotBeWritten) {
    TestHost host(false);
    // One epoch per read, a second apart, up to a bound far beyond the write buffer.
    class EndlessEpochs : public io::ByteSource {
    public:
        long Read(std::span<unsigned char> buffer) override {
            if (reads == 200000) {
                return 0;
            }
            const auto frames = encoder_.Encode(*Epoch(kSecond + reads, Sample()));
            ++reads;
            std::memcpy(buffer.data(), frames.data(), frames.size());
            return static_cast<long>(frames.size());
        }
        int reads = 0;

    private:
        rtcm::RtcmEncoder encoder_{rtcm::RtcmEncoder::kMsm7};
    };
    EndlessEpochs input;
    RecordFileWriter writer;
    ASSERT_TRUE(writer.Open("/dev/full"));
    rtcm::FromRtcmOptions options;
    options.approximateTime = kWeek * 604800.0 + kSecond;
    rtcm::FromRtcmReport report;
    rtcm::FromRtcm(input, writer, options, report);
    EXPECT_TRUE(report.writeFailed);
    EXPECT_LT(input.reads, 20000);
    writer.Discard();
}

// ToRtcm encodes the records before one that cannot be read and stops there.
TEST(RtcmConversion, ToRtcmStopsAtACutRecord) {
    TestHost host(false);
    const std::string path = TempFile("cut.gnr");
    RecordFileWriter writer;
    ASSERT_TRUE(writer.Open(path));
    ASSERT_TRUE(writer.Write(*Epoch(kSecond, Sample())));
    const std::uint64_t second = writer.BytesWritten();
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(StoreRecordBytes(*Epoch(kSecond + 1, Sample()), bytes));
    bytes.pop_back();
    ASSERT_TRUE(writer.WriteBytes(bytes));
    ASSERT_TRUE(writer.Commit());
    RecordFileReader reader(path);
    rtcm::ToRtcmReport report;
    std::size_t written = 0;
    rtcm::ToRtcm(
        reader, rtcm::RtcmEncoder::kMsm4,
        [&](std::span<const unsigned char> frames) { written += frames.size(); }, report);
    EXPECT_EQ(report.records, 1U);
    EXPECT_EQ(report.counts.epochs, 1U);
    EXPECT_GT(written, 0U);
    EXPECT_EQ(report.bytes, written);
    ASSERT_TRUE(reader.Fault());
    EXPECT_EQ(reader.Fault()->offset, second);
    std::remove(path.c_str());
}

}  // namespace
}  // namespace gn::test
