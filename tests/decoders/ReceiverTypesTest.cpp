// The receiver-type registry: its fixed ids and names, the look-ups, and the decoders it makes.

#include "GnDecoder/decoders/ReceiverTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "GnDecoder/decoders/Conversion.h"
#include "GnDecoder/records/RecordFile.h"
#include "GnDecoder/status/PositionBlock.h"
#include "support/TestHost.h"
#ifdef GNDECODER_WITH_UBX
#include "decoders/ubx/UbxFrameBuilders.h"
#endif

namespace gn::decoders {
namespace {

// Ids are the dialog's and stored settings': each keeps its name forever.
TEST(ReceiverTypes, EveryIdKeepsItsNameInIdOrder) {
    struct Fixed {
        int id;
        std::string_view name;
    };
    const Fixed kFixed[] = {
        {1, "sim-gps-glonass-l2c"},
        {2, "sim-gps-dual"},
        {3, "sim-gps-single"},
        {4, "rtcm3"},
        {5, "ubx"},
        {6, "novatel"},
        {7, "javad"},
    };
    const std::span<const ReceiverType> types = ReceiverTypes();
    ASSERT_EQ(types.size(), std::size(kFixed));
    for (std::size_t i = 0; i < types.size(); ++i) {
        SCOPED_TRACE(kFixed[i].name);
        EXPECT_EQ(types[i].id, kFixed[i].id);
        EXPECT_EQ(types[i].name, kFixed[i].name);
        EXPECT_FALSE(std::string_view(types[i].title).empty());
        EXPECT_FALSE(std::string_view(types[i].description).empty());
        EXPECT_EQ(FindReceiverType(kFixed[i].name), &types[i]);
        EXPECT_EQ(FindReceiverType(kFixed[i].id), &types[i]);
    }
}

// The simulated receivers keep the titles the demo's dialog has always shown.
TEST(ReceiverTypes, TheSimulatedReceiversKeepTheirTitles) {
    EXPECT_STREQ(FindReceiverType(1)->title, "Dual-frequency GPS and GLONASS receiver with L2C");
    EXPECT_STREQ(FindReceiverType(2)->title, "Dual-frequency GPS receiver");
    EXPECT_STREQ(FindReceiverType(3)->title, "Single-frequency GPS receiver");
}

TEST(ReceiverTypes, UnknownNamesAndIdsFindNothing) {
    for (const std::string_view name : {"", "UBX", "ubx ", "rtcm", "sim", "4"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FindReceiverType(name), nullptr);
    }
    for (const int id : {-1, 0, 8, 1000}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(FindReceiverType(id), nullptr);
        EXPECT_FALSE(HasDecoder(id));
        EXPECT_EQ(MakeDecoder(id, [](NotifyData* block) { block->Delete(); }, {}), nullptr);
    }
}

// Which types this build can decode: RTCM 3 always, each protocol when its objects are in the
// library, never the simulated receivers.
TEST(ReceiverTypes, MakesTheDecodersThisBuildHolds) {
    test::TestHost host(false);
    struct Expected {
        int id;
        bool built;
    };
    const Expected kExpected[] = {
        {kSimulatedGpsGlonassL2c, false},
        {kSimulatedDualGps, false},
        {kSimulatedSingleGps, false},
        {kRtcm3, true},
#ifdef GNDECODER_WITH_UBX
        {kUbx, true},
#else
        {kUbx, false},
#endif
#ifdef GNDECODER_WITH_NOVATEL
        {kNovatel, true},
#else
        {kNovatel, false},
#endif
#ifdef GNDECODER_WITH_JAVAD
        {kJavad, true},
#else
        {kJavad, false},
#endif
    };
    for (const Expected& item : kExpected) {
        SCOPED_TRACE(item.id);
        EXPECT_EQ(HasDecoder(item.id), item.built);
        const std::unique_ptr<Decoder> decoder =
            MakeDecoder(item.id, [](NotifyData* block) { block->Delete(); }, {});
        EXPECT_EQ(decoder != nullptr, item.built);
        if (decoder) {
            decoder->Feed({});
            decoder->Finish();
            EXPECT_EQ(decoder->CommonCounts().frames, 0U);
        }
    }
}

// The RTCM 3 decoder the registry makes decodes a station position (message 1005).
TEST(ReceiverTypes, TheRtcm3DecoderDecodes) {
    test::TestHost host(false);
    const std::vector<unsigned char> frame = {0xD3, 0x00, 0x13, 0x3E, 0xD7, 0xD3, 0x02, 0x02, 0x98,
                                              0x0E, 0xDE, 0xEF, 0x34, 0xB4, 0xBD, 0x62, 0xAC, 0x09,
                                              0x41, 0x98, 0x6F, 0x33, 0x36, 0x0B, 0x98};
    int positions = 0;
    DecoderOptions options;
    options.referenceTime = Gps_Time(1710, 0.0);
    const std::unique_ptr<Decoder> decoder = MakeDecoder(
        kRtcm3,
        [&](NotifyData* block) {
            positions += dynamic_cast<APositionBlock*>(block) != nullptr ? 1 : 0;
            block->Delete();
        },
        options);
    ASSERT_NE(decoder, nullptr);
    decoder->Feed(frame);
    decoder->Finish();
    EXPECT_EQ(positions, 1);
    EXPECT_EQ(decoder->CommonCounts().frames, 1U);
}

#ifdef GNDECODER_WITH_UBX
// One RXM-RAWX epoch per read, a second apart, up to a bound far beyond the write buffer: the
// frame built once, its time of week and checksum rewritten for each read.
constexpr int kEndlessReads = 200000;
class EndlessEpochs : public io::ByteSource {
public:
    EndlessEpochs() {
        const test::ubx::RawxMeasurement g5{
            .pr = 2.1e7, .cp = 1.1e8, .svId = 5, .lockMs = 5000, .cno = 45};
        frame_ = test::ubx::Rawx(100.0, 2024, {g5});
    }
    long Read(std::span<unsigned char> buffer) override {
        if (reads == kEndlessReads) {
            return 0;
        }
        const double tow = 100.0 + static_cast<double>(reads);
        std::memcpy(frame_.data() + 6, &tow, sizeof tow);
        unsigned a = 0;
        unsigned b = 0;
        for (std::size_t i = 2; i + 2 < frame_.size(); ++i) {
            a = (a + frame_[i]) & 0xFFU;
            b = (b + a) & 0xFFU;
        }
        frame_[frame_.size() - 2] = static_cast<unsigned char>(a);
        frame_[frame_.size() - 1] = static_cast<unsigned char>(b);
        ++reads;
        std::memcpy(buffer.data(), frame_.data(), frame_.size());
        return static_cast<long>(frame_.size());
    }
    int reads = 0;

private:
    test::ubx::Bytes frame_;
};

// An endless input whose records cannot be written (the device is full) stops being read at
// the first failed write, instead of being read until a stop signal.
TEST(DecodeToRecords, AnInputStopsBeingReadOnceItsRecordsCannotBeWritten) {
    test::TestHost host(false);
    EndlessEpochs input;
    RecordFileWriter writer;
    ASSERT_TRUE(writer.Open("/dev/full"));
    ToRecordsReport report;
    DecodeToRecords(input, kUbx, {}, writer, nullptr, report);
    EXPECT_TRUE(report.writeFailed);
    EXPECT_LT(input.reads, kEndlessReads / 10);
    EXPECT_TRUE(report.end.inputError.empty());
    writer.Discard();
}
#endif

}  // namespace
}  // namespace gn::decoders
