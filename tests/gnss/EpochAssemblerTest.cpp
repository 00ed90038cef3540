#include "GnDecoder/gnss/EpochAssembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "GnDecoder/GnDecoder.h"
#include "GnDecoder/formats/rinex/ObservationFile.h"
#include "GnDecoder/formats/rtcm/RtcmDecoder.h"
#include "GnDecoder/formats/rtcm/RtcmEncoder.h"
#include "GnDecoder/gnss/Calendar.h"
#include "support/RealStreams.h"
#include "support/TestHost.h"

namespace gn {
namespace {

namespace fs = std::filesystem;

// The availability list of an epoch, without its unset entries.
std::vector<ObsType> Listed(RawObsBlock& epoch) {
    std::vector<ObsType> types;
    for (int k = 0; k < RawObsBlock::kMaxObsTypes; ++k) {
        if (epoch.AvailFreqTypes()[k] != kObsUnset) {
            types.push_back(epoch.AvailFreqTypes()[k]);
        }
    }
    return types;
}

bool HoldsL2C(const std::vector<ObsType>& types) {
    return std::any_of(types.begin(), types.end(),
                       [](ObsType type) { return SignalTable::BandOf(type) == FreqL2C; });
}

// The position of `type` among the table's rows.
std::ptrdiff_t RowOf(const SignalTable& table, ObsType type) {
    const auto rows = table.Entries();
    return std::find_if(rows.begin(), rows.end(),
                        [type](const SignalEntry& row) { return row.type == type; }) -
           rows.begin();
}

TEST(BandChoice, TheLowestRankWinsTheFirstAmongEquals) {
    BandChoice choice;
    EXPECT_EQ(choice.Rank(FreqL2), -1);
    EXPECT_TRUE(choice.Offer(FreqL2, 3));
    EXPECT_FALSE(choice.Offer(FreqL2, 3));  // an equal rank offered later loses
    EXPECT_FALSE(choice.Offer(FreqL2, 5));
    EXPECT_TRUE(choice.Offer(FreqL2, 1));
    EXPECT_EQ(choice.Rank(FreqL2), 1);
    EXPECT_TRUE(choice.Offer(FreqC1, 0));  // each band on its own
    EXPECT_EQ(choice.Rank(FreqL2), 1);
    EXPECT_EQ(choice.Rank(Freq4), -1);
}

TEST(EpochAssembler, ListsBandByBandInTheTableOrderAndSetsTheL2CFlag) {
    const SignalTable table = SignalTable::Default();
    struct Case {
        std::vector<ObsType> used;  // in the order a decoder meets them
        bool l2c;
    };
    const Case cases[] = {
        {{ObsP2, ObsC1}, false},
        {{Obs14, ObsC1}, true},
        {{Obs18, Obs12, ObsP1, Obs14, ObsP2, ObsC1}, true},  // six: the fifth band's is left out
        {{}, false},
    };
    EpochAssembler assembler(table);
    for (const Case& c : cases) {
        assembler.Clear();
        for (const ObsType type : c.used) {
            assembler.Use(type);
        }
        RawObsBlock epoch;
        assembler.WriteTypes(epoch);
        const std::vector<ObsType> listed = Listed(epoch);
        EXPECT_EQ(listed.size(), std::min<std::size_t>(c.used.size(), RawObsBlock::kMaxObsTypes));
        for (std::size_t k = 1; k < listed.size(); ++k) {
            const FreqType before = SignalTable::BandOf(listed[k - 1]);
            const FreqType band = SignalTable::BandOf(listed[k]);
            EXPECT_TRUE(before < band ||
                        (before == band && RowOf(table, listed[k - 1]) < RowOf(table, listed[k])))
                << k;
        }
        for (const ObsType type : c.used) {
            const bool inList = std::find(listed.begin(), listed.end(), type) != listed.end();
            EXPECT_EQ(assembler.Listed(type), inList) << type;
        }
        EXPECT_EQ(epoch.UseL2CWithLegacyFallback(), c.l2c);
    }
}

// Every block a decoder hands on, deleted at the end.
struct Blocks {
    std::vector<NotifyData*> all;
    ~Blocks() {
        for (NotifyData* block : all) {
            block->Delete();
        }
    }
    std::vector<RawObsBlock*> Epochs() const {
        std::vector<RawObsBlock*> epochs;
        for (NotifyData* block : all) {
            if (auto* epoch = dynamic_cast<RawObsBlock*>(block)) {
                epochs.push_back(epoch);
            }
        }
        return epochs;
    }
};

std::string Line(std::string contents, const std::string& label) {
    contents.resize(60, ' ');
    return contents + label + "\n";
}

// A satellite line: the satellite, then each value in 14 columns and two blank columns.
std::string Satellite(const char* satellite, std::initializer_list<const char*> values) {
    std::string line = satellite;
    for (const char* value : values) {
        char field[32];
        std::snprintf(field, sizeof field, "%14s  ", value);
        line += field;
    }
    return line + "\n";
}

TEST(EpochAssembler, RtcmEpochsOfL2COnlySatellitesGetTheFlagTheRinexReaderGives) {
    test::TestHost host;
    // Two GPS satellites with L1 C/A and L2C only, and one with L1 C/A and L2 P(Y).
    const std::string text =
        Line("     3.04           OBSERVATION DATA    M", "RINEX VERSION / TYPE") +
        Line("TEST", "MARKER NAME") +
        Line("G    6 C1C L1C C2L L2L C2W L2W", "SYS / # / OBS TYPES") +
        Line("  2011     1    15     2    26   43.0000000     GPS", "TIME OF FIRST OBS") +
        Line("", "END OF HEADER") + "> 2011 01 15 02 26 43.0000000  0  3\n" +
        Satellite("G05", {"23000000.000", "120866000.000", "23000005.000", "94181000.000"}) +
        Satellite("G07", {"21000000.000", "110356000.000", "21000004.000", "85992000.000"}) +
        Satellite("G09", {"22000000.000", "115611000.000", "", "", "22000006.000", "90087000.000"});
    rinex::ObservationReader reader(std::string_view(text), "l2c.obs");
    RawObsBlock read;
    ASSERT_TRUE(reader.Next(read)) << (reader.Error() ? reader.Error()->Message() : "");
    ASSERT_TRUE(read.UseL2CWithLegacyFallback());

    rtcm::RtcmEncoder encoder(rtcm::RtcmEncoder::kMsm7);
    const std::vector<unsigned char> frames = encoder.Encode(read);
    Blocks blocks;
    rtcm::RtcmDecoder decoder([&](NotifyData* block) { blocks.all.push_back(block); });
    decoder.SetApproximateTime(*GpsSecondsOfDate(2011, 1, 15));
    decoder.Feed(frames);
    decoder.Finish();
    ASSERT_EQ(blocks.Epochs().size(), 1U);
    RawObsBlock& decoded = *blocks.Epochs().front();
    EXPECT_EQ(decoded.UseL2CWithLegacyFallback(), read.UseL2CWithLegacyFallback());
    EXPECT_EQ(Listed(decoded), Listed(read));
    ASSERT_EQ(decoded.NumSat(), read.NumSat());
    for (int i = 0; i < read.NumSat(); ++i) {
        EXPECT_EQ(decoded.IdRead(i), read.IdRead(i));
        EXPECT_EQ(decoded.IsL2CUsed(i), read.IsL2CUsed(i)) << read.IdRead(i);
    }
}

std::vector<unsigned char> RecordOf(RawObsBlock& epoch) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(epoch.BinarySize()));
    SOArchive archive(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kStore);
    epoch.Serialize(archive);
    return bytes;
}

TEST(EpochAssembler, RealRtcmEpochsChangeInTheL2CFlagAndTheListOrderOnly) {
    // The digests are of every epoch's record as the decoder gave it before it used the
    // assembler (the flag never set), each list sorted by type: the assembler may only set the
    // flag and order the list band by band.
    struct Stream {
        const char* file;
        int year, month, day;
        double seconds;
        std::size_t epochs;
        std::uint64_t digest;
    };
    const Stream streams[] = {
        {"GMSD7_20121014.rtcm3", 2012, 10, 14, 0.0, 257, 0x70f77139a9febb01ULL},
        {"testglo.rtcm3", 2009, 12, 18, 82800.0, 186, 0x66fe9e28748b25afULL},
    };
    const std::optional<fs::path> folder = test::RealStreamFolder();
    if (!folder) {
        GTEST_SKIP() << "real streams not found (scripts/fetch-rtklib-data.sh)";
    }
    test::TestHost host;
    const SignalTable table = SignalTable::Default();
    for (const Stream& stream : streams) {
        SCOPED_TRACE(stream.file);
        std::ifstream in(*folder / stream.file, std::ios::binary);
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
        Blocks blocks;
        rtcm::RtcmDecoder decoder([&](NotifyData* block) { blocks.all.push_back(block); });
        decoder.SetApproximateTime(*GpsSecondsOfDate(stream.year, stream.month, stream.day) +
                                   stream.seconds);
        decoder.Feed(bytes);
        decoder.Finish();
        ASSERT_EQ(blocks.Epochs().size(), stream.epochs);
        std::uint64_t digest = 1469598103934665603ULL;  // FNV-1a
        for (RawObsBlock* epoch : blocks.Epochs()) {
            std::vector<ObsType> listed = Listed(*epoch);
            EXPECT_EQ(epoch->UseL2CWithLegacyFallback(), HoldsL2C(listed));
            EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end(), [](ObsType a, ObsType b) {
                return SignalTable::BandOf(a) < SignalTable::BandOf(b);
            }));
            epoch->SetL2CsWithLegacyFallback(false);
            std::sort(listed.begin(), listed.end());
            epoch->AvailFreqTypesWrite(static_cast<int>(listed.size()), listed.data());
            for (const unsigned char c : RecordOf(*epoch)) {
                digest = (digest ^ c) * 1099511628211ULL;
            }
        }
        EXPECT_EQ(digest, stream.digest);
    }
}

}  // namespace
}  // namespace gn
