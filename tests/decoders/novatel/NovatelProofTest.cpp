// The proof on the real OEMV log against an independent decoder (rtklib's convbin and
// rnx2rtkp): `gnrecord decode` of the log into a record file, exported by `gnrecord to-rinex`, its
// observation and navigation files against convbin's of the same log, and the single-point
// positions of both.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "GnDecoder/GnDecoder.h"
#include "GnDecoder/decoders/novatel/NovatelDecoder.h"
#include "GnDecoder/gnss/Calendar.h"
#include "GnDecoder/status/PositionBlock.h"
#include "decoders/DecodeRun.h"
#include "decoders/novatel/NovatelFrames.h"
#include "formats/rtcm/ProofSupport.h"

namespace gn::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLog = "oemv_200911218.gps";
// The number of a GPS record's "codes on L2" field after the epoch line's clock values.
constexpr std::size_t kCodesOnL2 = 20;

std::optional<fs::path> LogFolder() {
    std::vector<fs::path> candidates;
    if (const char* given = std::getenv("GNDECODER_RTKLIB_DATA")) {
        candidates.emplace_back(fs::path(given));
        candidates.emplace_back(fs::path(given) / "rcvraw");
    }
    candidates.emplace_back(fs::path(GNDECODER_SOURCE_DIR) / "build/rtklib-data/rcvraw");
    for (const fs::path& folder : candidates) {
        if (fs::exists(folder / kLog)) {
            return folder;
        }
    }
    return std::nullopt;
}

// A navigation file's records: per satellite and epoch line text, every number of the record.
std::map<std::string, std::vector<double>> ReadNavigation(const fs::path& path) {
    std::map<std::string, std::vector<double>> records;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line) && line.find("END OF HEADER") == std::string::npos) {
    }
    std::vector<double>* current = nullptr;
    while (std::getline(in, line)) {
        std::size_t at = 4;
        if (!line.empty() && line[0] != ' ') {
            const std::string key = line.substr(0, 23);
            current = &records[key];
            current->clear();
            at = 23;
        }
        if (current == nullptr) {
            continue;
        }
        for (; at + 19 <= line.size(); at += 19) {
            std::string field = line.substr(at, 19);
            for (char& c : field) {
                c = c == 'D' ? 'E' : c;
            }
            if (field.find_first_not_of(' ') == std::string::npos) {
                current->push_back(0.0);
                continue;
            }
            current->push_back(std::stod(field));
        }
    }
    return records;
}

// Our observation file against convbin's: the same epochs; per epoch the same GPS and GLONASS
// satellites (but for `oursOnly`: epoch time and satellite rows convbin drops); per satellite
// the same codes with values equal within the files' resolution (0.001); the loss-of-lock bits
// equal but at each signal's first epoch, where convbin flags every arc. Returns the number
// of values compared.
int ExpectSameObservations(const RinexObservations& ours, const RinexObservations& theirs,
                           const std::set<std::pair<double, int>>& oursOnly = {}) {
    const RinexObservations* mine = &ours;
    const RinexObservations* other = &theirs;
    std::vector<double> ourTimes;
    std::vector<double> theirTimes;
    for (const auto& [time, satellites] : mine->epochs) {
        ourTimes.push_back(time);
    }
    for (const auto& [time, satellites] : other->epochs) {
        theirTimes.push_back(time);
    }
    EXPECT_EQ(ourTimes, theirTimes);
    std::set<std::pair<int, std::string>> seen;
    int compared = 0;
    for (const auto& [time, satellites] : other->epochs) {
        if (mine->epochs.count(time) == 0) {
            continue;
        }
        const auto& ourSatellites = mine->epochs.at(time);
        std::set<int> theirIds;
        std::set<int> ourIds;
        for (const auto& [id, values] : satellites) {
            if (SystemOfId(id)) {
                theirIds.insert(id);
            }
        }
        for (const auto& [id, values] : ourSatellites) {
            if (oursOnly.count({time, id}) == 0) {
                ourIds.insert(id);
            }
        }
        EXPECT_EQ(ourIds, theirIds) << std::fixed << time;
        for (const auto& [id, values] : satellites) {
            if (!SystemOfId(id) || ourSatellites.count(id) == 0) {
                continue;
            }
            const auto& ourValues = ourSatellites.at(id);
            std::set<std::string> ourCodes;
            std::set<std::string> theirCodes;
            for (const auto& [code, value] : ourValues) {
                ourCodes.insert(code);
            }
            for (const auto& [code, value] : values) {
                theirCodes.insert(code);
            }
            EXPECT_EQ(ourCodes, theirCodes) << SatelliteName(id) << " " << std::fixed << time;
            for (const auto& [code, value] : values) {
                const auto found = ourValues.find(code);
                if (found == ourValues.end()) {
                    continue;
                }
                EXPECT_NEAR(found->second, value, 0.0011)
                    << SatelliteName(id) << " " << code << " " << std::fixed << time;
                ++compared;
                if (code[0] == 'L') {
                    const bool first = seen.insert({id, code}).second;
                    if (!first) {
                        EXPECT_EQ(mine->lli.at(time).at(id).at(code) & 3,
                                  other->lli.at(time).at(id).at(code) & 3)
                            << "loss of lock of " << SatelliteName(id) << " " << code << " "
                            << std::fixed << time;
                    }
                }
            }
        }
    }
    return compared;
}

class NovatelProof : public testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"convbin", "rnx2rtkp"}) {
            if (!FindProgram(program)) {
                GTEST_SKIP() << program << " not found (Debian package rtklib)";
            }
        }
        const std::optional<fs::path> folder = LogFolder();
        if (!folder) {
            GTEST_SKIP() << kLog
                         << " not found: run scripts/fetch-rtklib-data.sh or set "
                            "GNDECODER_RTKLIB_DATA";
        }
        log_ = *folder / kLog;
        work_ =
            fs::temp_directory_path() / ("gndecoder-novatel-proof-" + std::to_string(::getpid()));
        fs::create_directories(work_);
    }
    void TearDown() override {
        if (!work_.empty() && std::getenv("GNDECODER_KEEP_PROOF_FILES") == nullptr) {
            fs::remove_all(work_);
        }
    }

    // `gnrecord decode` of `input` into a record file, exported by `gnrecord to-rinex`.
    DecodeRun DecodeToRinex(const fs::path& input, const fs::path& obs, const fs::path& nav) {
        const fs::path records = work_ / (obs.stem().string() + ".gnr");
        DecodeRun run = RunDecode(input, "novatel", records);
        EXPECT_EQ(
            RunCommand(std::string(GNRECORD_PROGRAM) + " to-rinex " + records.string() + " --obs " +
                       obs.string() + " --nav " + nav.string() + " --version 3.04 >/dev/null"),
            0);
        return run;
    }
    // convbin's RINEX of `input`.
    void Convbin(const fs::path& input, const fs::path& obs, const fs::path& nav) {
        ASSERT_EQ(RunCommand("convbin -r nov -v 3.04 -od -os -o " + obs.string() + " -n " +
                             nav.string() + " " + input.string() + " >/dev/null 2>&1"),
                  0);
    }

    // The receiver's own solutions (BESTPOS) in `input` by GPS time: week * 604800 + seconds.
    // They have no record format, so they come from the decoder itself.
    static std::map<double, std::array<double, 3>> ReceiverPositions(const fs::path& input) {
        std::map<double, std::array<double, 3>> positions;
        novatel::NovatelDecoder decoder(
            [&](NotifyData* block) {
                if (auto* position = dynamic_cast<PositionBlock*>(block)) {
                    if (position->Pos() != nullptr) {
                        positions[position->RSec()] = {position->position[0], position->position[1],
                                                       position->position[2]};
                    }
                }
                block->Delete();
            },
            DecoderOptions{});
        decoder.Feed(ReadBytes(input));
        decoder.Finish();
        return positions;
    }

    fs::path log_;
    fs::path work_;
};

TEST_F(NovatelProof, TheOemvLogDecodesAsTheIndependentDecoderDecodesIt) {
    const fs::path ours = work_ / "ours.obs";
    const fs::path ourNav = work_ / "ours.nav";
    const DecodeRun run = DecodeToRinex(log_, ours, ourNav);
    // The log ends inside a frame, which the report counts; nothing else is damaged, so the
    // run succeeds.
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.decoded.at("RawObsBlock"), 46U) << run.report;
    EXPECT_EQ(run.damaged, (ReasonCounts{{"cut frame", 1}})) << run.report;
    EXPECT_EQ(run.skipped.at("unknown time"), 6U) << run.report;  // BESTPOS and SATVIS of week 0
    const fs::path theirs = work_ / "theirs.obs";
    const fs::path theirNav = work_ / "theirs.nav";
    Convbin(log_, theirs, theirNav);

    const std::optional<RinexObservations> mine = ReadRinexObservations(ours);
    const std::optional<RinexObservations> other = ReadRinexObservations(theirs);
    ASSERT_TRUE(mine && other);
    const int compared = ExpectSameObservations(*mine, *other);
    EXPECT_GT(compared, 2500);
    std::printf("%zu epochs, %d values equal\n", other->epochs.size(), compared);

    // The ephemerides, field by field.
    const auto ourRecords = ReadNavigation(ourNav);
    const auto theirRecords = ReadNavigation(theirNav);
    std::set<std::string> ourKeys;
    std::set<std::string> theirKeys;
    for (const auto& [key, values] : ourRecords) {
        ourKeys.insert(key);
    }
    for (const auto& [key, values] : theirRecords) {
        theirKeys.insert(key);
    }
    EXPECT_EQ(ourKeys, theirKeys);
    for (const auto& [key, values] : theirRecords) {
        const auto found = ourRecords.find(key);
        if (found == ourRecords.end()) {
            continue;
        }
        ASSERT_EQ(found->second.size(), values.size()) << key;
        for (std::size_t k = 0; k < values.size(); ++k) {
            if (key[0] == 'G' && k == kCodesOnL2) {
                continue;  // the ephemeris record has no field for it
            }
            EXPECT_NEAR(found->second[k], values[k], 1e-12 + 1e-11 * std::abs(values[k]))
                << key << " field " << k;
        }
    }

    // Single-point positions from both decodes.
    for (const auto& [obs, nav, pos] : {std::tuple{ours, ourNav, work_ / "ours.pos"},
                                        std::tuple{theirs, theirNav, work_ / "theirs.pos"}}) {
        ASSERT_EQ(RunCommand("rnx2rtkp -p 0 -e -t -sys G,R -o " + pos.string() + " " +
                             obs.string() + " " + nav.string() + " >/dev/null 2>&1"),
                  0);
    }
    const auto ourPositions = ReadPositions(work_ / "ours.pos");
    const auto theirPositions = ReadPositions(work_ / "theirs.pos");
    EXPECT_EQ(ourPositions.size(), theirPositions.size());
    EXPECT_GT(theirPositions.size(), 40U);
    double largest = 0.0;
    for (const auto& [time, xyz] : theirPositions) {
        const auto found = ourPositions.find(time);
        ASSERT_NE(found, ourPositions.end()) << time;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(found->second[axis], xyz[axis], 0.001) << time;
            largest = std::max(largest, std::abs(found->second[axis] - xyz[axis]));
        }
    }
    std::printf("%zu positions, largest difference %.4f m\n", theirPositions.size(), largest);

    // The log's own consistency: the receiver's BESTPOS solutions of the same instants lie
    // within a few metres of the single-point positions from our epochs.
    const std::map<double, std::array<double, 3>> receiverPositions = ReceiverPositions(log_);
    EXPECT_GE(receiverPositions.size(), 40U);
    int near = 0;
    double farthest = 0.0;
    for (const auto& [time, xyz] : ourPositions) {
        int year = 0;
        int month = 0;
        int day = 0;
        int hour = 0;
        int minute = 0;
        double second = 0.0;
        std::sscanf(time.c_str(), "%d/%d/%d %d:%d:%lf", &year, &month, &day, &hour, &minute,
                    &second);
        const double gps = GpsSecondsOfDate(year, month, day).value_or(0.0) + hour * 3600.0 +
                           minute * 60.0 + second;
        const auto receiver = receiverPositions.find(std::round(gps * 1000.0) / 1000.0);
        if (receiver == receiverPositions.end()) {
            continue;
        }
        const double distance =
            std::hypot(receiver->second[0] - xyz[0], receiver->second[1] - xyz[1],
                       receiver->second[2] - xyz[2]);
        EXPECT_LT(distance, 15.0) << time;
        farthest = std::max(farthest, distance);
        ++near;
    }
    EXPECT_GE(near, 40);
    std::printf("%d receiver solutions within %.1f m of our single-point positions\n", near,
                farthest);
}

// RANGEB, which no log here carries: hand-built epochs of GPS L1 C/A and L2 P(Y) and GLONASS
// L1 C/A and L2 P, with a stalled lock time, a parity unknown and an UNKNOWN time status, read
// by both decoders. convbin drops the GLONASS row whose parity is unknown; ours keeps it with
// loss-of-lock bit 1.
TEST_F(NovatelProof, HandBuiltRangeLogsDecodeAsTheIndependentDecoderDecodesThem) {
    Bytes stream;
    const double g1 = 1602e6 - 7 * 562.5e3;
    const double g2 = 1246e6 - 7 * 437.5e3;
    for (int k = 0; k < 6; ++k) {
        std::vector<Row> rows;
        for (const int prn : {3, 5, 9}) {
            for (const bool l2 : {false, true}) {
                Row row;
                row.prn = prn;
                row.psr = 2.0e7 + prn * 1000.0 + k * 120.0 + (l2 ? 2.5 : 0.0);
                row.adr = -(row.psr / (l2 ? kC / 1227.6e6 : kL1) + 0.25 * prn);
                row.doppler = static_cast<float>(-631.5 * (l2 ? 1227.6 / 1575.42 : 1.0));
                row.cno = l2 ? 39.0F : 47.0F;
                row.lock = static_cast<float>(300.0 + k - (prn == 5 && k >= 2 ? 1.0 : 0.0));
                row.tracking.signal = l2 ? 9 : 0;
                row.tracking.parityKnown = !(prn == 9 && k == 3);
                rows.push_back(row);
            }
        }
        for (const int slot : {14, 17}) {
            for (const bool l2 : {false, true}) {
                Row row;
                row.prn = slot + 37;
                row.glofreq = 0;  // channel -7
                row.psr = 1.9e7 + slot * 1000.0 + k * 90.0;
                row.adr = -(row.psr / (kC / (l2 ? g2 : g1)) + 0.125);
                row.doppler = 212.25F;
                row.cno = 44.0F;
                row.lock = static_cast<float>(50.0 + k);
                row.tracking.system = 1;
                row.tracking.signal = l2 ? 5 : 0;
                row.tracking.parityKnown = !(slot == 17 && k == 1);
                rows.push_back(row);
            }
        }
        Time time;
        time.ms = kMs + 1000 * static_cast<std::uint32_t>(k);
        time.status = k == 5 ? 20 : 180;  // the last epoch's time is UNKNOWN
        AppendFrame(stream, 43, RangeBody(rows), time);
    }
    const fs::path log = work_ / "range.gps";
    WriteBytes(log, stream);
    const fs::path ours = work_ / "range-ours.obs";
    const fs::path theirs = work_ / "range-theirs.obs";
    const DecodeRun run = DecodeToRinex(log, ours, work_ / "range-ours.nav");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.damaged, ReasonCounts{}) << run.report;
    EXPECT_EQ(run.decoded.at("RawObsBlock"), 5U) << run.report;
    EXPECT_EQ(run.skipped.at("unknown time"), 1U) << run.report;
    Convbin(log, theirs, work_ / "range-theirs.nav");
    const std::optional<RinexObservations> mine = ReadRinexObservations(ours);
    const std::optional<RinexObservations> other = ReadRinexObservations(theirs);
    ASSERT_TRUE(mine && other);
    const double second = GpsSecondsOfDate(2009, 12, 18).value() + 23 * 3600.0 + 7 * 60.0 + 1.0;
    const int r17 = SatelliteId(System::kGlonass, 17);
    EXPECT_EQ(ExpectSameObservations(*mine, *other, {{second, r17}}), 5 * 10 * 4 - 2 * 4);
    EXPECT_EQ(mine->lli.at(second).at(r17).at("L1C"), 2);
    EXPECT_EQ(mine->lli.at(second + 1.0).at(SatelliteId(System::kGps, 5)).at("L1C"), 1);
}

}  // namespace
}  // namespace gn::test
