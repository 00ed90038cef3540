// The UBX decoder on real receiver logs against an independent decoder (rtklib's convbin and
// rnx2rtkp, run as black boxes): `gnrecord decode` of each log into a record file, exported by
// `gnrecord to-rinex`, gives the epochs, satellites, signals, values, loss-of-lock indicators
// and ephemerides of convbin's RINEX, and the same single-point positions; the solutions agree
// with the log's own messages.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../../formats/rtcm/ProofSupport.h"
#include "../DecodeRun.h"
#include "GnDecoder/GnDecoder.h"
#include "GnDecoder/decoders/ubx/UbxDecoder.h"
#include "GnDecoder/formats/rinex/NavigationFile.h"
#include "GnDecoder/gnss/EphemerisFields.h"
#include "UbxFrameBuilders.h"
#include "support/TestHost.h"
#include "support/UbxFrames.h"

namespace gn::test {
namespace {

namespace fs = std::filesystem;

// Checks the decoder in three ways: real logs decoded and exported by gnrecord against convbin's
// output, a hand-built stream through the same two paths, and the decoder called in-process
// against positions the logs themselves report. The table of logs drives the first check and says
// which comparisons apply to each log. The free functions find logs, read navigation files and
// compare observations or ephemerides, taking convbin's side as the reference. The fixture
// supplies a private work directory and skips when the rtklib programs are absent, so export and
// convbin run must both finish before their files are read and compared.
struct Log {
    const char* name;
    bool rtklib;              // in rtklib's data, else in the project's test data
    bool observations;        // convbin writes observations of GPS or GLONASS
    std::size_t ephemerides;  // GPS and GLONASS ephemerides convbin writes, at least
    bool positions;           // rnx2rtkp finds single-point positions
};

// The flags and counts state what convbin and rnx2rtkp yield for a log, so a new entry needs
// values taken from their output. An ephemeris minimum of 0 sets no lower bound; the records that
// do appear are still compared.
constexpr Log kLogs[] = {
    {"ubx_20080526.ubx", true, true, 18, true},
    {"ublox-neo-m8t.log", false, true, 0, false},
    {"ublox-zed-f9p-sfrbx.log", false, false, 1, false},
};

// A log of the project is returned without a look at the disk, so the caller checks that it
// exists. A log of rtklib is returned only if found, else the result is empty.
std::optional<fs::path> LogPath(const Log& log) {
    if (!log.rtklib) {
        return fs::path(GNDECODER_SOURCE_DIR) / "tests/data/receiver-logs" / log.name;
    }
    std::vector<fs::path> candidates;
    // Directories named by the variable are tried before the build directory, first with a rcvraw
    // subdirectory and then directly, so a user's own copy wins.
    if (const char* given = std::getenv("GNDECODER_RTKLIB_DATA")) {
        candidates.emplace_back(fs::path(given) / "rcvraw" / log.name);
        candidates.emplace_back(fs::path(given) / log.name);
    }
    candidates.emplace_back(fs::path(GNDECODER_SOURCE_DIR) / "build/rtklib-data/rcvraw" / log.name);
    for (const fs::path& candidate : candidates) {
        if (fs::exists(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// A missing file counts as one without ephemerides, not as a failure, so the comparison itself
// decides whether records were expected. A read error fails the test, but the records read before
// it are still returned.
std::vector<rinex::NavigationRecord> ReadNavigation(const fs::path& path) {
    std::vector<rinex::NavigationRecord> records;
    if (!fs::exists(path)) {
        return records;
    }
    rinex::NavigationReader reader(path.string());
    rinex::NavigationRecord record;
    while (reader.Next(record)) {
        // The reader fills the same record again on the next pass, so a copy is kept.
        records.push_back(record);
    }
    EXPECT_FALSE(reader.Error().has_value()) << path;
    return records;
}

// RINEX prints 12 significant digits.
void ExpectPrinted(double ours, double theirs, const std::string& what) {
    // The last of 12 digits is worth at most 1e-11 of the value, reached when the leading digit is
    // 1. For 5153.65 the tolerance is about 5.2e-8. For a printed zero only 1e-300 remains, so
    // ours must be zero for practical purposes.
    EXPECT_NEAR(ours, theirs, std::fabs(theirs) * 1e-11 + 1e-300) << what;
}

// The times of the epochs holding a GPS or GLONASS satellite.
std::vector<double> CarriedEpochs(const RinexObservations& file) {
    std::vector<double> times;
    for (const auto& [time, satellites] : file.epochs) {
        // Epochs without such a satellite are left out, so a file that lists an epoch holding only
        // other systems still compares equal to one that omits it.
        if (!satellites.empty()) {
            times.push_back(time);
        }
    }
    return times;
}

// The values of `theirs` against `ours` at their common epochs: the same satellites and
// observation codes, every value within the print's resolution, the loss-of-lock bits of each
// phase except at the first epoch of its arc. Returns the number of values compared.
int ExpectSameObservations(const RinexObservations& ours, const RinexObservations& theirs) {
    int compared = 0;
    std::map<std::pair<int, std::string>, double> previous;  // the epoch a phase was last seen
    // Holds the time of the reference epoch just before the current one, whether or not ours had
    // it. The starting value is never decisive, since no phase has been seen yet at the first
    // epoch.
    double before = -1.0;
    for (const auto& [time, satellites] : theirs.epochs) {
        const auto mine = ours.epochs.find(time);
        // An epoch missing from ours is no failure here; callers compare the epoch lists
        // separately. `before` still moves on, so a phase at the next common epoch counts as a new
        // arc and its indicator is not compared.
        if (mine == ours.epochs.end()) {
            before = time;
            continue;
        }
        std::set<int> theirIds;
        std::set<int> ourIds;
        for (const auto& [id, values] : satellites) {
            theirIds.insert(id);
        }
        for (const auto& [id, values] : mine->second) {
            ourIds.insert(id);
        }
        // This reports missing and extra satellites in one failure, which is why the loop below
        // can pass over a satellite that ours lacks.
        EXPECT_EQ(ourIds, theirIds) << "satellites at " << std::fixed << time;
        for (const auto& [id, values] : satellites) {
            const auto ourSatellite = mine->second.find(id);
            if (ourSatellite == mine->second.end()) {
                continue;
            }
            std::set<std::string> theirCodes;
            std::set<std::string> ourCodes;
            for (const auto& [code, value] : values) {
                theirCodes.insert(code);
            }
            for (const auto& [code, value] : ourSatellite->second) {
                ourCodes.insert(code);
            }
            // Extra codes of ours fail here only, because the value loop walks the reference's
            // codes.
            EXPECT_EQ(ourCodes, theirCodes)
                << "codes of " << SatelliteName(id) << " at " << std::fixed << time;
            for (const auto& [code, value] : values) {
                const auto ourValue = ourSatellite->second.find(code);
                if (ourValue == ourSatellite->second.end()) {
                    continue;
                }
                // Both print 3 decimals.
                EXPECT_NEAR(ourValue->second, value, 0.0011)
                    << SatelliteName(id) << " " << code << " at " << std::fixed << time;
                ++compared;
                // The value is already counted at this point; only phases, whose codes begin with
                // L, go on to the loss-of-lock check.
                if (code[0] != 'L') {
                    continue;
                }
                const auto key = std::make_pair(id, code);
                const auto seen = previous.find(key);
                // An arc continues only if the phase was present at the directly preceding
                // reference epoch. With epochs 10, 11, 12 and 13 and a phase missing at 12,
                // `before` is 12 at epoch 13 but the phase was last seen at 11, so 13 starts an
                // arc.
                const bool arcStart = seen == previous.end() || seen->second != before;
                // Must follow the test above, which needs the earlier time.
                previous[key] = time;
                if (!arcStart) {
                    // The mask keeps the two low bits of the RINEX indicator, loss of lock and
                    // half-cycle ambiguity, and ignores higher ones.
                    EXPECT_EQ(ours.lli.at(time).at(id).at(code) & 3,
                              theirs.lli.at(time).at(id).at(code) & 3)
                        << "loss of lock of " << SatelliteName(id) << " " << code << " at "
                        << std::fixed << time;
                }
            }
        }
        before = time;
    }
    return compared;
}

// Indexes our records by key, looks up each of the reference's, and finally compares the counts to
// catch records only ours has. A failed lookup returns from this function at once, leaving later
// records unchecked, but the calling test goes on.
void ExpectSameEphemerides(const std::vector<rinex::NavigationRecord>& ours,
                           const std::vector<rinex::NavigationRecord>& theirs) {
    // IODE values are reused over time, so the reference time toe is part of the key.
    std::map<std::tuple<int, int, double>, GpsEphemerisFields> gps;
    // Records with the same slot and tb share one entry and the later one replaces the earlier.
    // The day is not in the key but is compared below.
    std::map<std::tuple<int, double>, GlonassEphemerisFields> glonass;
    for (const rinex::NavigationRecord& record : ours) {
        // The other branch takes whatever is not GPS as GLONASS.
        if (record.kind == rinex::NavigationRecord::Kind::kGps) {
            const GpsEphemerisFields f = FromKepler(record.gps);
            gps[{f.prn, f.iode, f.toe}] = f;
        } else {
            const GlonassEphemerisFields f = FromGlonassEph(record.glonass);
            glonass[{f.slot, f.tb}] = f;
        }
    }
    std::size_t theirGps = 0;
    std::size_t theirGlonass = 0;
    for (const rinex::NavigationRecord& record : theirs) {
        if (record.kind == rinex::NavigationRecord::Kind::kGps) {
            ++theirGps;
            const GpsEphemerisFields t = FromKepler(record.gps);
            const auto found = gps.find({t.prn, t.iode, t.toe});
            ASSERT_NE(found, gps.end()) << "G" << t.prn << " IODE " << t.iode;
            const GpsEphemerisFields& o = found->second;
            const std::string what =
                "G" + std::to_string(t.prn) + " IODE " + std::to_string(t.iode);
            // Integers and the clock reference time must match exactly; the scaled values further
            // down get the tolerance of the print.
            EXPECT_EQ(o.week, t.week) << what;
            EXPECT_EQ(o.iodc, t.iodc) << what;
            EXPECT_EQ(o.health, t.health) << what;
            EXPECT_EQ(o.uraIndex, t.uraIndex) << what;
            EXPECT_EQ(o.toc, t.toc) << what;
            // The position in this table is the number shown on failure: "field 2" is the
            // eccentricity e. Reordering the rows changes what those messages mean.
            const std::pair<double, double> fields[] = {{o.transmissionTime, t.transmissionTime},
                                                        {o.sqrtA, t.sqrtA},
                                                        {o.e, t.e},
                                                        {o.i0, t.i0},
                                                        {o.omega0, t.omega0},
                                                        {o.omega, t.omega},
                                                        {o.m0, t.m0},
                                                        {o.deltaN, t.deltaN},
                                                        {o.idot, t.idot},
                                                        {o.omegaDot, t.omegaDot},
                                                        {o.cuc, t.cuc},
                                                        {o.cus, t.cus},
                                                        {o.crc, t.crc},
                                                        {o.crs, t.crs},
                                                        {o.cic, t.cic},
                                                        {o.cis, t.cis},
                                                        {o.af0, t.af0},
                                                        {o.af1, t.af1},
                                                        {o.af2, t.af2},
                                                        {o.tgd, t.tgd}};
            for (std::size_t k = 0; k < std::size(fields); ++k) {
                ExpectPrinted(fields[k].first, fields[k].second,
                              what + " field " + std::to_string(k));
            }
        } else {
            ++theirGlonass;
            const GlonassEphemerisFields t = FromGlonassEph(record.glonass);
            const auto found = glonass.find({t.slot, t.tb});
            ASSERT_NE(found, glonass.end()) << "R" << t.slot << " tb " << t.tb;
            const GlonassEphemerisFields& o = found->second;
            const std::string what = "R" + std::to_string(t.slot);
            EXPECT_EQ(o.channel, t.channel) << what;
            EXPECT_EQ(o.dayOfFourYears, t.dayOfFourYears) << what;
            EXPECT_EQ(o.tk, t.tk) << what;
            EXPECT_EQ(o.health, t.health) << what;
            for (std::size_t axis = 0; axis < 3; ++axis) {
                ExpectPrinted(o.position[axis], t.position[axis], what + " position");
                ExpectPrinted(o.velocity[axis], t.velocity[axis], what + " velocity");
                ExpectPrinted(o.acceleration[axis], t.acceleration[axis], what + " acceleration");
            }
            ExpectPrinted(o.tauN, t.tauN, what + " tau_n");
            ExpectPrinted(o.gammaN, t.gammaN, what + " gamma_n");
        }
    }
    // Since every reference record was found in our maps, a larger count on our side means records
    // that convbin did not write. Repeated records on the reference side would also upset this
    // count, as they are counted one by one.
    EXPECT_EQ(gps.size(), theirGps);
    EXPECT_EQ(glonass.size(), theirGlonass);
}

// Holds what the tests share: the check for the external programs, the directory for intermediate
// files and the convbin call.
class UbxProof : public testing::Test {
protected:
    // A skip here keeps the test body from running, but TearDown still runs. As the programs are
    // checked before the directory is named, work_ is then still empty and nothing is removed.
    void SetUp() override {
        for (const char* program : {"convbin", "rnx2rtkp"}) {
            if (!FindProgram(program)) {
                GTEST_SKIP() << program << " not found (Debian package rtklib)";
            }
        }
        // The process id and the test name keep tests that run at the same time out of each
        // other's files.
        work_ = fs::temp_directory_path() /
                ("gndecoder-ubx-proof-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(work_);
    }
    void TearDown() override {
        // The empty check matters after a skip. Setting the variable to whatever value, even an
        // empty one, keeps the files for inspection.
        if (!work_.empty() && std::getenv("GNDECODER_KEEP_PROOF_FILES") == nullptr) {
            fs::remove_all(work_);
        }
    }

    // convbin's RINEX of `log`: observation file `name`.obs, navigation file `name`.nav.
    void Convbin(const fs::path& log, const std::string& name) {
        // The switches -od and -os make convbin write Doppler and signal strength too; without
        // them the code sets of the two files would differ. The shell discards the program's
        // output, so the failure message shows the command for a rerun by hand.
        const std::string command =
            "convbin -r ubx -v 3.04 -od -os -o " + (work_ / (name + ".obs")).string() + " -n " +
            (work_ / (name + ".nav")).string() + " " + log.string() + " >/dev/null 2>&1";
        EXPECT_EQ(RunCommand(command), 0) << command;
    }

    fs::path work_;
    TestHost host_{false};
};

#ifdef GNRECORD_PROGRAM
TEST_F(UbxProof, RealLogsDecodeAsTheIndependentDecoderDecodesThem) {
    // Absent logs are collected here so that the others are still compared; the skip comes only
    // after the loop.
    std::string missing;
    for (const Log& log : kLogs) {
        SCOPED_TRACE(log.name);
        const std::optional<fs::path> path = LogPath(log);
        // Covers both an rtklib log that was not found and a project log whose file is not there.
        if (!path || !fs::exists(*path)) {
            missing += std::string(missing.empty() ? "" : ", ") + log.name;
            continue;
        }
        const std::string name = log.name;
        const std::vector<unsigned char> bytes = ReadBytes(*path);
        // Writes the decoded records to the .gnr file that the export below reads.
        const DecodeRun run = RunDecode(*path, "ubx", work_ / (name + ".gnr"));
        // Every log here ends inside a frame, which the report counts; nothing else is
        // damaged, so the run succeeds.
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        // The whole map is compared, so a second cut frame or another kind of damage fails as
        // well.
        EXPECT_EQ(run.damaged, (ReasonCounts{{"cut frame", 1}})) << run.report;

        // The observation export is requested only where convbin has observations to compare with;
        // navigation is exported for every log.
        const std::string export_ =
            std::string(GNRECORD_PROGRAM) + " to-rinex " + (work_ / (name + ".gnr")).string() +
            (log.observations ? " --obs " + (work_ / (name + "-ours.obs")).string()
                              : std::string()) +
            " --nav " + (work_ / (name + "-ours.nav")).string() + " >/dev/null 2>&1";
        EXPECT_EQ(RunCommand(export_), 0) << export_;
        Convbin(*path, name);

        const std::vector<rinex::NavigationRecord> theirNavigation =
            ReadNavigation(work_ / (name + ".nav"));
        ExpectSameEphemerides(ReadNavigation(work_ / (name + "-ours.nav")), theirNavigation);
        // Guards against an empty pass: two files without records would satisfy the comparison
        // above.
        EXPECT_GE(theirNavigation.size(), log.ephemerides);
        std::printf("%s: %zu ephemerides equal field by field\n", log.name, theirNavigation.size());
        if (!log.observations) {
            continue;
        }
        const std::optional<RinexObservations> ours =
            ReadRinexObservations(work_ / (name + "-ours.obs"));
        const std::optional<RinexObservations> theirs =
            ReadRinexObservations(work_ / (name + ".obs"));
        // The code below dereferences both, so a file that could not be read ends the test here.
        ASSERT_TRUE(ours && theirs);
        const int compared = ExpectSameObservations(*ours, *theirs);
        // Only common epochs are compared, so files with no time in common would show no
        // difference; the minimum rules that out.
        EXPECT_GT(compared, 1000);

        // The epochs: convbin's decode of the log's frames alone (it begins its output of
        // ubx_20080526.ubx five epochs late when the log's NMEA sentences come with them).
        std::vector<unsigned char> frames;
        // Taking the stream apart and framing each message anew drops whatever lies between
        // frames. The header and checksum are rebuilt from class, id and payload.
        for (const UbxFrame& frame : UbxFrames(bytes)) {
            ubx::Append(frames, ubx::Frame(frame.messageClass, frame.id, frame.payload));
        }
        WriteBytes(work_ / (name + "-frames.ubx"), frames);
        Convbin(work_ / (name + "-frames.ubx"), name + "-frames");
        const std::optional<RinexObservations> framesOnly =
            ReadRinexObservations(work_ / (name + "-frames.obs"));
        ASSERT_TRUE(framesOnly);
        // Times are compared exactly, which works because both lists come from RINEX files read by
        // the same function.
        EXPECT_EQ(CarriedEpochs(*ours), CarriedEpochs(*framesOnly));
        // The frames alone must give at least as many common values as the full log did.
        EXPECT_GE(ExpectSameObservations(*ours, *framesOnly), compared);
        const std::vector<double> theirEpochs = CarriedEpochs(*theirs);
        std::printf("%s: %zu epochs (convbin %zu, %zu of the frames alone), %d values equal\n",
                    log.name, CarriedEpochs(*ours).size(), theirEpochs.size(),
                    CarriedEpochs(*framesOnly).size(), compared);

        if (!log.positions) {
            continue;
        }
        // Single-point positions from each decode's own observations and ephemerides.
        for (const auto& [obs, nav, pos] :
             {std::tuple{name + "-ours.obs", name + "-ours.nav", name + "-ours.pos"},
              std::tuple{name + ".obs", name + ".nav", name + "-theirs.pos"}}) {
            // Mode 0 is single-point positioning, -e prints ECEF coordinates and -sys G limits the
            // solution to GPS. Both runs use the same options, so a difference can come only from
            // the input files.
            ASSERT_EQ(RunCommand("rnx2rtkp -p 0 -e -t -sys G -o " + (work_ / pos).string() + " " +
                                 (work_ / obs).string() + " " + (work_ / nav).string() +
                                 " >/dev/null 2>&1"),
                      0);
        }
        const auto ourPositions = ReadPositions(work_ / (name + "-ours.pos"));
        const auto theirPositions = ReadPositions(work_ / (name + "-theirs.pos"));
        // The loop below passes over an empty reference without a check, so a minimum is required
        // first.
        EXPECT_GT(theirPositions.size(), 200U);
        double largest = 0.0;
        // Goes through the reference's times; extra positions of ours do not fail but show in the
        // printed counts.
        for (const auto& [time, xyz] : theirPositions) {
            const auto mine = ourPositions.find(time);
            ASSERT_NE(mine, ourPositions.end()) << time;
            for (std::size_t axis = 0; axis < 3; ++axis) {
                EXPECT_NEAR(mine->second[axis], xyz[axis], 0.001) << time;
                largest = std::max(largest, std::abs(mine->second[axis] - xyz[axis]));
            }
        }
        std::printf("%s: %zu positions (ours %zu), largest difference %.4f m\n", log.name,
                    theirPositions.size(), ourPositions.size(), largest);
    }
    // Reached after the present logs were compared. Failures recorded before still make the test
    // fail; otherwise it is reported as skipped although some logs were checked.
    if (!missing.empty()) {
        GTEST_SKIP() << missing
                     << " not found: run scripts/fetch-rtklib-data.sh or set "
                        "GNDECODER_RTKLIB_DATA";
    }
}
#endif

#ifdef GNRECORD_PROGRAM
// What no log here carries: RXM-RAWX of GPS L1 C/A and L2 CL and of GLONASS G1 and G2
// with its frequency channel, the half cycle resolved during the arc, a Galileo signal beside
// them. convbin reads the same codes, values and loss-of-lock bits from the same frames.
TEST_F(UbxProof, HandBuiltRawxOfGlonassAndL2cDecodesAsTheIndependentDecoderDecodesIt) {
    std::vector<unsigned char> stream;
    // Six epochs one second apart, starting at 100000.5 s of the week.
    for (int k = 0; k < 6; ++k) {
        const double step = k;
        // Lock time grows by 1000 ms per one-second epoch, as it does for a signal tracked without
        // a break, so no slip is implied.
        const int lock = 20000 + 1000 * k;
        // Fields left out keep their defaults, so the Galileo entry uses signal 0. freqId carries
        // the GLONASS channel plus 7: channel -2 is sent as 5 and +4 as 11. Two entries change on
        // purpose: G13's lock time falls to 300 at k = 4, where steady tracking would give 24000,
        // and the tracking bits of R09's second signal go from 0x03 to 0x0F at k = 3.
        const std::vector<ubx::RawxMeasurement> ms = {
            {.pr = 21000000.125 + 100 * step,
             .cp = 110356789.5 + 500 * step,
             .doppler = -1234.5F,
             .gnssId = 0,
             .svId = 12,
             .sigId = 0,
             .lockMs = lock,
             .cno = 47},
            {.pr = 21000003.5 + 100 * step,
             .cp = 85993412.25 + 400 * step,
             .doppler = -961.875F,
             .gnssId = 0,
             .svId = 12,
             .sigId = 3,
             .lockMs = lock,
             .cno = 40,
             .trkStat = 0x07},
            {.pr = 22000004.5 + 100 * step,
             .cp = 95993413.25 + 400 * step,
             .doppler = -61.875F,
             .gnssId = 0,
             .svId = 13,
             .sigId = 3,
             .lockMs = k == 4 ? 300 : lock,
             .cno = 39},
            {.pr = 19500000.25 + 100 * step,
             .cp = 104271234.75 + 500 * step,
             .doppler = 2100.0F,
             .gnssId = 6,
             .svId = 9,
             .sigId = 0,
             .freqId = 7 - 2,
             .lockMs = lock,
             .cno = 44,
             .trkStat = 0x07},
            {.pr = 19500002.0 + 100 * step,
             .cp = 81099848.0 + 400 * step,
             .doppler = 1633.25F,
             .gnssId = 6,
             .svId = 9,
             .sigId = 2,
             .freqId = 7 - 2,
             .lockMs = lock,
             .cno = 38,
             .trkStat = k < 3 ? 0x03 : 0x0F},
            {.pr = 20100000.5 + 100 * step,
             .cp = 107000000.25 + 500 * step,
             .doppler = -300.0F,
             .gnssId = 6,
             .svId = 17,
             .sigId = 0,
             .freqId = 7 + 4,
             .lockMs = lock,
             .cno = 41},
            {.pr = 23000000.0,
             .cp = 120000000.0,
             .doppler = 10.0F,
             .gnssId = 2,
             .svId = 11,
             .lockMs = lock,
             .cno = 41},
        };
        ubx::Append(stream, ubx::Rawx(100000.5 + step, 2100, ms));
    }
    WriteBytes(work_ / "hand.ubx", stream);
    const DecodeRun run = RunDecode(work_ / "hand.ubx", "ubx", work_ / "hand.gnr");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.damaged, ReasonCounts{}) << run.report;
    // One message per epoch gives one block per epoch.
    EXPECT_EQ(run.decoded.at("RawObsBlock"), 6U) << run.report;
    // No navigation file is asked for, as the stream holds only measurements.
    const std::string export_ = std::string(GNRECORD_PROGRAM) + " to-rinex " +
                                (work_ / "hand.gnr").string() + " --obs " +
                                (work_ / "hand-ours.obs").string() + " >/dev/null 2>&1";
    ASSERT_EQ(RunCommand(export_), 0) << export_;
    Convbin(work_ / "hand.ubx", "hand");
    const std::optional<RinexObservations> ours = ReadRinexObservations(work_ / "hand-ours.obs");
    const std::optional<RinexObservations> theirs = ReadRinexObservations(work_ / "hand.obs");
    ASSERT_TRUE(ours && theirs);
    EXPECT_EQ(CarriedEpochs(*ours), CarriedEpochs(*theirs));
    // 6 epochs of 6 signals of 4 kinds each.
    EXPECT_EQ(ExpectSameObservations(*ours, *theirs), 6 * 6 * 4);
    // Four codes for each of the two GPS signals, in the order range, phase, Doppler, strength.
    // G12 has both signals while G13 has only L2.
    const std::vector<std::string> l2c = {"C1C", "L1C", "D1C", "S1C", "C2L", "L2L", "D2L", "S2L"};
    EXPECT_EQ(theirs->codes.at('G'), l2c);
    // The slip of G13 (its lock time fell) and the half cycle of R09 G2, resolved at the
    // fourth epoch, are in both.
    const double fifth = std::next(theirs->epochs.begin(), 4)->first;
    const double fourth = std::next(theirs->epochs.begin(), 3)->first;
    // Only convbin's indicators are read here. Ours were compared with them above, and neither
    // phase is at the start of its arc, so the same values hold for both.
    EXPECT_EQ(theirs->lli.at(fifth).at(13).at("L2L"), 1);
    EXPECT_EQ(theirs->lli.at(fourth).at(SatelliteId(System::kGlonass, 9)).at("L2C"), 1);
}
#endif

// The solutions of the NEO-M8T log (NAV-SOL with NAV-POSECEF) and of the ZED-F9P log (NAV-PVT's
// geodetic position, converted) against the log's own ECEF messages of the same time.
TEST_F(UbxProof, SolutionsAgreeWithTheLogsOwnEcefMessages) {
    struct Case {
        const char* name;
        bool withoutPosEcef;  // decode a copy without NAV-POSECEF: the position comes from PVT
        // NAV-POSECEF has a resolution of 1 cm, so 0.0051 allows half a step plus rounding. The
        // wider 0.02 leaves room for the geodetic position, where 1e-7 degrees of latitude is
        // about 1.1 cm on the ground.
        double tolerance;     // m
        std::size_t solutions;
    };
    const Case cases[] = {{"ublox-neo-m8t.log", false, 0.0051, 39},
                          {"ublox-zed-f9p-sfrbx.log", true, 0.02, 19}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> bytes =
            ReadBytes(fs::path(GNDECODER_SOURCE_DIR) / "tests/data/receiver-logs" / c.name);
        std::map<std::uint32_t, std::array<double, 3>> ecef;  // NAV-POSECEF and NAV-SOL, by iTOW
        // The stream the decoder will get, which may leave out messages that still serve as
        // reference.
        std::vector<unsigned char> decoded;
        for (const UbxFrame& frame : UbxFrames(bytes)) {
            const bool posEcef = frame.messageClass == 1 && frame.id == 0x01;
            const bool sol = frame.messageClass == 1 && frame.id == 0x06;
            if (posEcef || sol) {
                // The three coordinates start at offset 4 in NAV-POSECEF and at 12 in NAV-SOL,
                // after the fields that precede them.
                const std::size_t at = posEcef ? 4 : 12;
                std::array<double, 3> xyz{};
                for (std::size_t axis = 0; axis < 3; ++axis) {
                    // The cast to a signed type comes before scaling, or negative coordinates
                    // would turn into huge positive ones: 0xFFFFFF9C is -100 cm, hence -1.00 m.
                    xyz[axis] = static_cast<std::int32_t>(U4(frame.payload, at + 4 * axis)) * 0.01;
                }
                const std::uint32_t iTow = U4(frame.payload, 0);
                if (ecef.count(iTow) != 0) {
                    // NAV-SOL and NAV-POSECEF of one time agree with each other.
                    for (std::size_t axis = 0; axis < 3; ++axis) {
                        EXPECT_NEAR(ecef[iTow][axis], xyz[axis], 0.0051) << iTow;
                    }
                }
                // The later message of the same time replaces the earlier one, after the check
                // that they agree.
                ecef[iTow] = xyz;
            }
            // The position went into the reference map above even when it is withheld from the
            // decoder, so the converted position is checked against a value the decoder never saw.
            if (!(c.withoutPosEcef && posEcef)) {
                ubx::Append(decoded, ubx::Frame(frame.messageClass, frame.id, frame.payload));
            }
        }
        // Solutions are kept past the callback and deleted in the checking loop; the callback
        // deletes the other blocks at once.
        std::vector<PositionVelBlock*> solutions;
        std::size_t tracking = 0;
        gn::ubx::UbxDecoder decoder(
            [&](NotifyData* block) {
                // Returns before the Delete below, since a stored solution is still needed.
                if (auto* solution = dynamic_cast<PositionVelBlock*>(block)) {
                    solutions.push_back(solution);
                    return;
                }
                tracking += dynamic_cast<SatEpochBlock*>(block) != nullptr ? 1 : 0;
                block->Delete();
            },
            DecoderOptions{});
        decoder.Feed(decoded);
        // The checks come after Finish, so blocks delivered at the end of the input are counted
        // too.
        decoder.Finish();
        EXPECT_EQ(solutions.size(), c.solutions);
        EXPECT_GT(tracking, 0U);
        for (PositionVelBlock* solution : solutions) {
            // Rounds rather than truncates: a time in seconds times 1000 may come out just below
            // the whole millisecond, and the lookup needs the exact integer.
            const auto iTow = static_cast<std::uint32_t>(std::lround(solution->Sec() * 1000.0));
            const auto found = ecef.find(iTow);
            ASSERT_NE(found, ecef.end()) << solution->Sec();
            // Ends the test before the coordinates are indexed through a null pointer.
            ASSERT_NE(solution->Pos(), nullptr);
            for (std::size_t axis = 0; axis < 3; ++axis) {
                EXPECT_NEAR(solution->Pos()[axis], found->second[axis], c.tolerance)
                    << solution->Sec();
            }
            // Requires a full week number; one counted modulo 1024 would stay below this bound.
            EXPECT_GT(solution->Week(), 2000);
            // Comes last, as the checks above read from the block.
            solution->Delete();
        }
    }
}

}  // namespace
}  // namespace gn::test
