// The proof on a real GREIS log against an independent decoder (rtklib's convbin and
// rnx2rtkp): `gnrecord decode` of the log into a record file, exported by `gnrecord to-rinex`,
// holds the same GPS and GLONASS epochs, satellites, codes and values (within the messages'
// resolution) as convbin's RINEX, the same loss-of-lock indicators except at an arc's first
// epoch, the same ephemerides field by field, and gives the same single-point positions within
// 1 mm.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

#include "GnDecoder/GnDecoderRinex.h"
#include "GnDecoder/gnss/EphemerisFields.h"
#include "ProofSupport.h"
#include "decoders/DecodeRun.h"
#include "support/TestHost.h"

namespace gn::test {
namespace {

namespace fs = std::filesystem;

// The counts the test expects (130 epochs, 39 ephemerides, one cut frame) belong to this very log,
// so a change of name needs new numbers there.
constexpr const char* kLog = "javad_20110115.jps";

// Candidates are tried in order, so a directory named by the environment wins over the build tree,
// and one that lacks the log still falls back to it. An empty result makes SetUp skip the test
// instead of failing it.
std::optional<fs::path> LogPath() {
    std::vector<fs::path> candidates;
    if (const char* given = std::getenv("GNDECODER_RTKLIB_DATA")) {
        // The variable may name the root of the data, with rcvraw below it, or the directory that
        // holds the log itself.
        candidates.emplace_back(fs::path(given) / "rcvraw" / kLog);
        candidates.emplace_back(fs::path(given) / kLog);
    }
    candidates.emplace_back(fs::path(GNDECODER_SOURCE_DIR) / "build/rtklib-data/rcvraw" / kLog);
    for (const fs::path& path : candidates) {
        if (fs::exists(path)) {
            return path;
        }
    }
    return std::nullopt;
}

// The fixture skips where the outside programs or the log are absent, so a machine without them
// shows no failure. Everything the test writes goes into work_, which lives as long as one test.
class JavadProof : public testing::Test {
protected:
    void SetUp() override {
        // These checks come before any directory is made. GTEST_SKIP returns from SetUp with work_
        // still empty, and TearDown, which runs even then, has nothing to remove.
        for (const char* program : {"convbin", "rnx2rtkp"}) {
            if (!FindProgram(program)) {
                GTEST_SKIP() << program << " not found (Debian package rtklib)";
            }
        }
        const std::optional<fs::path> log = LogPath();
        if (!log) {
            GTEST_SKIP() << kLog << " not found: run scripts/fetch-rtklib-data.sh or set "
                         << "GNDECODER_RTKLIB_DATA";
        }
        log_ = *log;
        // The process id keeps test runs at the same time on one machine out of each other's
        // files.
        work_ = fs::temp_directory_path() / ("gndecoder-javad-proof-" + std::to_string(::getpid()));
        fs::create_directories(work_);
    }
    void TearDown() override {
        // The files stay if the variable is set to any value, even an empty one, so that a
        // difference can be looked up in both decoders' output.
        if (!work_.empty() && std::getenv("GNDECODER_KEEP_PROOF_FILES") == nullptr) {
            fs::remove_all(work_);
        }
    }

    fs::path log_;
    fs::path work_;
    TestHost host_{false};
};

// The resolution of each kind of value in the messages, with the files' printing: codes
// (1e-11 s is 3 mm) and phases as both print them, to 1 mm and 0.001 cycles; Doppler and
// signal strength printed to 0.001, a value at a half rounding either way.
double Tolerance(char kind) {
    // The kind is the first letter of a RINEX observation code. The margin over 0.001 covers
    // rounding: 1.2345 may be printed as 1.234 or as 1.235, a step of 0.001 that binary fractions
    // can make a trace larger.
    return kind == 'C' || kind == 'L' ? 0.002 : 0.0011;
}

// An identifier that belongs to no system counts as not carried. The inner call takes a System, so
// it goes to the other overload and does not recurse.
bool IsCarried(int id) {
    const std::optional<System> system = SystemOfId(id);
    return system && IsCarried(*system);
}

// GPS and GLONASS values of `theirs` against `ours`: the same epochs, satellites and codes, each
// value within its resolution; the loss-of-lock digits the same except at an arc's first epoch.
// Returns the number of values compared.
int ExpectSameObservations(const RinexObservations& theirs, const RinexObservations& ours) {
    std::set<double> theirTimes;
    std::set<double> ourTimes;
    for (const auto& [time, satellites] : theirs.epochs) {
        theirTimes.insert(time);
    }
    for (const auto& [time, satellites] : ours.epochs) {
        ourTimes.insert(time);
    }
    // Times are compared as exact doubles, here and in the lookup below. A mismatch is reported
    // once, and the loop then goes on with the epochs both files have.
    EXPECT_EQ(ourTimes, theirTimes);
    int compared = 0;
    // The carried satellites of the last epoch compared. A satellite absent from it starts a new
    // arc: one seen in epochs 1, 2 and 4 has its loss of lock compared at epoch 2 only.
    std::set<int> previous;
    for (const auto& [time, satellites] : theirs.epochs) {
        const auto mine = ours.epochs.find(time);
        if (mine == ours.epochs.end()) {
            continue;
        }
        std::set<int> seen;
        std::set<int> ourSatellites;
        for (const auto& [id, values] : mine->second) {
            if (IsCarried(id)) {
                ourSatellites.insert(id);
            }
        }
        for (const auto& [id, values] : satellites) {
            if (!IsCarried(id)) {
                continue;
            }
            // Noted before our side is searched, so a satellite we lack also shows in the set
            // comparison at the end of the epoch.
            seen.insert(id);
            const auto ourValues = mine->second.find(id);
            if (ourValues == mine->second.end()) {
                ADD_FAILURE() << "missing " << SatelliteName(id) << " at " << time;
                continue;
            }
            std::set<std::string> theirCodes;
            std::set<std::string> ourCodes;
            for (const auto& [code, value] : values) {
                theirCodes.insert(code);
            }
            for (const auto& [code, value] : ourValues->second) {
                ourCodes.insert(code);
            }
            // Comparing the sets reports a code that either side lacks, so the loop below can pass
            // over it without hiding anything.
            EXPECT_EQ(ourCodes, theirCodes) << SatelliteName(id) << " at " << time;
            for (const auto& [code, value] : values) {
                const auto ourValue = ourValues->second.find(code);
                if (ourValue == ourValues->second.end()) {
                    continue;
                }
                EXPECT_NEAR(ourValue->second, value, Tolerance(code[0]))
                    << SatelliteName(id) << " " << code << " at " << time;
                ++compared;
            }
            // Loss of lock: convbin marks every arc's first epoch; elsewhere the same digits.
            if (previous.count(id) != 0) {
                const auto& theirLli = theirs.lli.at(time).at(id);
                const auto ourEpochLli = ours.lli.find(time);
                for (const auto& [code, lli] : theirLli) {
                    // A code without an entry on our side counts as digit 0, no loss of lock, so
                    // an absent entry agrees with their 0 and fails against their 1.
                    int mineLli = 0;
                    if (ourEpochLli != ours.lli.end() && ourEpochLli->second.count(id) != 0 &&
                        ourEpochLli->second.at(id).count(code) != 0) {
                        mineLli = ourEpochLli->second.at(id).at(code);
                    }
                    // Only bit 0, the loss of lock, is compared: digits 1 and 3 agree, 1 and 2 do
                    // not. Bit 1, which RINEX uses for half-cycle ambiguity, may differ.
                    EXPECT_EQ(mineLli & 1, lli & 1)
                        << SatelliteName(id) << " " << code << " at " << time;
                }
            }
        }
        // The loop above walks their satellites only; this catches the ones that only we have.
        EXPECT_EQ(ourSatellites, seen) << "at " << time;
        previous = seen;
    }
    return compared;
}

void ExpectNear(double mine, double theirs, const char* field) {
    // The tolerance is relative, with a floor for values below 0.1 in size: 5000 may differ by
    // 5e-8, while 0.0002 gets the floor of 1e-12 and not 2e-15.
    EXPECT_NEAR(mine, theirs, std::max(1e-12, std::abs(theirs) * 1e-11)) << field;
}

std::vector<rinex::NavigationRecord> ReadNavigation(const fs::path& path) {
    std::vector<rinex::NavigationRecord> records;
    rinex::NavigationReader reader(path.string());
    rinex::NavigationRecord record;
    while (reader.Next(record)) {
        records.push_back(record);
    }
    // The end of the loop alone does not tell a finished file from a broken one, so the reader is
    // asked for an error afterwards.
    EXPECT_FALSE(reader.Error()) << path;
    return records;
}

// Every ephemeris of convbin's file is in ours, field by field; returns how many.
int ExpectSameEphemerides(const fs::path& theirPath, const fs::path& ourPath) {
    const std::vector<rinex::NavigationRecord> theirs = ReadNavigation(theirPath);
    const std::vector<rinex::NavigationRecord> ours = ReadNavigation(ourPath);
    int compared = 0;
    for (const rinex::NavigationRecord& their : theirs) {
        bool found = false;
        // The search goes by identity, not position, so the order of records may differ between
        // the files, and ephemerides that only we have are not reported.
        for (const rinex::NavigationRecord& our : ours) {
            if (their.kind != our.kind) {
                continue;
            }
            if (their.kind == rinex::NavigationRecord::Kind::kGps) {
                const GpsEphemerisFields a = FromKepler(our.gps);
                const GpsEphemerisFields b = FromKepler(their.gps);
                // Satellite and reference time say which ephemeris it is. A difference here means
                // another ephemeris, so the search goes on; from here on a difference is a
                // failure.
                if (a.prn != b.prn || a.toe != b.toe) {
                    continue;
                }
                found = true;
                SCOPED_TRACE("G" + std::to_string(b.prn));
                EXPECT_EQ(a.week, b.week);
                EXPECT_EQ(a.iode, b.iode);
                EXPECT_EQ(a.iodc, b.iodc);
                EXPECT_EQ(a.health, b.health);
                EXPECT_EQ(a.uraIndex, b.uraIndex);
                EXPECT_EQ(a.fitIntervalFlag, b.fitIntervalFlag);
                ExpectNear(a.toc, b.toc, "toc");
                ExpectNear(a.sqrtA, b.sqrtA, "sqrtA");
                ExpectNear(a.e, b.e, "e");
                ExpectNear(a.i0, b.i0, "i0");
                ExpectNear(a.omega0, b.omega0, "omega0");
                ExpectNear(a.omega, b.omega, "omega");
                ExpectNear(a.m0, b.m0, "m0");
                ExpectNear(a.deltaN, b.deltaN, "deltaN");
                ExpectNear(a.idot, b.idot, "idot");
                ExpectNear(a.omegaDot, b.omegaDot, "omegaDot");
                ExpectNear(a.cuc, b.cuc, "cuc");
                ExpectNear(a.cus, b.cus, "cus");
                ExpectNear(a.crc, b.crc, "crc");
                ExpectNear(a.crs, b.crs, "crs");
                ExpectNear(a.cic, b.cic, "cic");
                ExpectNear(a.cis, b.cis, "cis");
                ExpectNear(a.af0, b.af0, "af0");
                ExpectNear(a.af1, b.af1, "af1");
                ExpectNear(a.af2, b.af2, "af2");
                ExpectNear(a.tgd, b.tgd, "tgd");
                ExpectNear(a.transmissionTime, b.transmissionTime, "transmission time");
            } else {
                const GlonassEphemerisFields a = FromGlonassEph(our.glonass);
                const GlonassEphemerisFields b = FromGlonassEph(their.glonass);
                // For GLONASS the slot and tb identify the ephemeris, as the PRN and toe do for
                // GPS.
                if (a.slot != b.slot || a.tb != b.tb) {
                    continue;
                }
                found = true;
                SCOPED_TRACE("R" + std::to_string(b.slot));
                EXPECT_EQ(a.channel, b.channel);
                EXPECT_EQ(a.health, b.health);
                EXPECT_EQ(a.age, b.age);
                ExpectNear(a.tk, b.tk, "tk");
                ExpectNear(a.tauN, b.tauN, "tauN");
                ExpectNear(a.gammaN, b.gammaN, "gammaN");
                for (int k = 0; k < 3; ++k) {
                    ExpectNear(a.position[k], b.position[k], "position");
                    ExpectNear(a.velocity[k], b.velocity[k], "velocity");
                    ExpectNear(a.acceleration[k], b.acceleration[k], "acceleration");
                }
            }
            // Reached only after a match, so the count leaves out ephemerides not found, and the
            // break keeps one of theirs from being counted twice.
            ++compared;
            break;
        }
        EXPECT_TRUE(found) << "an ephemeris of convbin's file (line " << their.line
                           << ") is not in ours";
    }
    return compared;
}

TEST_F(JavadProof, TheRealLogDecodesAsTheIndependentDecoderDecodesIt) {
    const fs::path records = work_ / "ours.gnr";
    const DecodeRun run = RunDecode(log_, "javad", records);
    // The log was cut at 256 KiB: its last message is cut, which the report counts; nothing
    // else is damaged, so the run succeeds.
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    // The whole map is compared, so damage for any other reason, or a second cut frame, fails the
    // test.
    EXPECT_EQ(run.damaged, (ReasonCounts{{"cut frame", 1}})) << run.report;
    EXPECT_EQ(run.decoded.at("RawObsBlock"), 130U) << run.report;

    const fs::path ourObs = work_ / "ours.obs";
    const fs::path ourNav = work_ / "ours.nav";
    // A failed command ends the test here, since the steps below read the files it should have
    // written.
    ASSERT_EQ(RunCommand(std::string(GNRECORD_PROGRAM) + " to-rinex " + records.string() +
                         " --obs " + ourObs.string() + " --nav " + ourNav.string() + " >/dev/null"),
              0);
    const fs::path theirObs = work_ / "theirs.obs";
    const fs::path theirNav = work_ / "theirs.nav";
    // The options -od and -os make convbin write Doppler and signal strength too; without them
    // those codes would be absent from its file and the code sets could not agree.
    ASSERT_EQ(RunCommand("convbin -r javad -v 3.04 -od -os -o " + theirObs.string() + " -n " +
                         theirNav.string() + " " + log_.string() + " >/dev/null 2>&1"),
              0);

    const std::optional<RinexObservations> theirs = ReadRinexObservations(theirObs);
    const std::optional<RinexObservations> ours = ReadRinexObservations(ourObs);
    ASSERT_TRUE(theirs && ours);
    EXPECT_EQ(theirs->epochs.size(), 130U);
    const int values = ExpectSameObservations(*theirs, *ours);
    // A floor on the work done, so that two nearly empty files cannot pass as equal.
    EXPECT_GT(values, 20000);
    const int ephemerides = ExpectSameEphemerides(theirNav, ourNav);
    EXPECT_EQ(ephemerides, 39);  // 32 GPS and the 7 GLONASS convbin keeps
    std::printf("%s: %zu epochs, %d values and %d ephemerides equal\n", kLog, theirs->epochs.size(),
                values, ephemerides);

    // Positions from both decodes, each through the same single-point solution.
    const fs::path ourPos = work_ / "ours.pos";
    const fs::path theirPos = work_ / "theirs.pos";
    for (const auto& [obs, nav, pos] :
         {std::tuple{ourObs, ourNav, ourPos}, std::tuple{theirObs, theirNav, theirPos}}) {
        // Mode 0 is single-point positioning, and -e writes earth-centred x, y and z in metres, so
        // the axes below can be compared directly without converting latitude and longitude.
        ASSERT_EQ(RunCommand("rnx2rtkp -p 0 -e -sys G,R -o " + pos.string() + " " + obs.string() +
                             " " + nav.string() + " >/dev/null 2>&1"),
                  0);
    }
    const auto ourPositions = ReadPositions(ourPos);
    const auto theirPositions = ReadPositions(theirPos);
    EXPECT_GE(theirPositions.size(), 100U);
    // Equal sizes, together with the lookup of each of their times below, mean that both solutions
    // cover the same epochs.
    EXPECT_EQ(ourPositions.size(), theirPositions.size());
    double largest = 0.0;
    for (const auto& [time, xyz] : theirPositions) {
        const auto mine = ourPositions.find(time);
        // This must stop the test and not just record a failure, because the iterator is
        // dereferenced next.
        ASSERT_NE(mine, ourPositions.end()) << time;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(mine->second[axis], xyz[axis], 0.001) << time;
            // Kept for the printed summary, which shows how much of the 1 mm is used even when the
            // test passes.
            largest = std::max(largest, std::abs(mine->second[axis] - xyz[axis]));
        }
    }
    std::printf("%s: %zu positions, largest difference %.6f m\n", kLog, theirPositions.size(),
                largest);
}

}  // namespace
}  // namespace gn::test
