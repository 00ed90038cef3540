// The demo host's default run: it passes its own read-back, releases every block, and writes a
// file that the record tool accepts.

#include "Demo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <vector>

#include "Commands.h"
#include "GnDecoder/GnDecoder.h"
#include "SvgCheck.h"
#include "ToolTestSupport.h"

namespace gn::demo {
namespace {

// Reads the file in binary mode, byte for byte. A file that cannot be opened gives an empty vector
// and no error, so a caller notices it only through the size or the contents.
std::vector<unsigned char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Result {
    int code;
    std::string out;
    std::string err;
};

// Runs a record-tool command with its output in a file, as the program does.
template <typename Command>
Result RunTool(Command command) {
    // Each call writes the same target name, then reads it and removes it, so calls must follow
    // one another within a process.
    const std::string target = gn::test::TempPath("demo_tool.out");
    std::ostringstream err;
    int code = -1;
    {
        // The inner block ends the life of the Output before Slurp opens the target, so the text
        // is read only once the writer is done with the file.
        gn::record::Output out(target);
        code = command(out, err);
        // Commit runs whatever code the command returned, because the damaged-copy test also reads
        // the report that a failing check prints.
        out.Commit();
    }
    Result result{code, gn::test::Slurp(target), err.str()};
    std::remove(target.c_str());
    return result;
}

// Holds one default run shared by all tests of the suite. The tests only read the summary and the
// file, so they can run in any order; a test that changed either would affect the others.
class DemoRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One file per process: the test runner may run this suite's tests in parallel.
        options_.out = ::testing::TempDir() + "demo_test_" + std::to_string(getpid()) + ".gnr";
        std::ostringstream progress;
        // The summary is built here through a pointer, so the run happens at suite set-up and not
        // during static initialisation. The path in options_.out must be set first, since RunDemo
        // writes the file there.
        summary_ = new DemoSummary(RunDemo(options_, progress));
    }
    static void TearDownTestSuite() {
        std::remove(options_.out.c_str());
        delete summary_;
        summary_ = nullptr;
    }

    static DemoOptions options_;
    static DemoSummary* summary_;
};

DemoOptions DemoRun::options_;
DemoSummary* DemoRun::summary_ = nullptr;

TEST_F(DemoRun, DefaultRunPassesItsReadBack) {
    // 3600 epochs are one hour at one epoch per second, the same rate at which the 20-second run
    // further down reports 20 epochs.
    EXPECT_EQ(summary_->epochs, 3600);
    EXPECT_TRUE(summary_->verification.Passed()) << summary_->verification.firstProblem;
    EXPECT_EQ(summary_->verification.records, summary_->records);
    EXPECT_EQ(summary_->storeFailures, 0);
    EXPECT_FALSE(summary_->writeFailed);
    EXPECT_TRUE(summary_->Succeeded());
}

TEST_F(DemoRun, EveryBlockIsReleased) {
    EXPECT_TRUE(summary_->allReleased);
    for (const auto& [name, count] : summary_->instances) {
        EXPECT_EQ(count.live, 0) << name;
        // Without this check, a class that was never instantiated would also show zero live blocks
        // and pass.
        EXPECT_GT(count.created, 0) << name;
        EXPECT_GE(count.peak, 1) << name;
    }
}

TEST_F(DemoRun, ConsumersSeeEveryBlock) {
    // The per-kind counts must add up to the separate total: a block missed or counted twice by
    // one of the two tallies makes them differ.
    long seen = 0;
    for (const auto& [name, count] : summary_->blocksPerKind) {
        seen += count;
    }
    EXPECT_EQ(seen, summary_->blocks);
}

TEST_F(DemoRun, RecordToolAcceptsTheFile) {
    EXPECT_EQ(ReadAll(options_.out).size(), summary_->bytes);
    const Result check = RunTool([](gn::record::Output& out, std::ostream& err) {
        return gn::record::RunCheck({options_.out}, false, true, out, err);
    });
    EXPECT_EQ(check.code, gn::record::kExitOk) << check.err;
    // rfind with position 0 can match only at the very start, so this is a prefix test. A plain
    // find for "3 records" would also accept "13 records".
    EXPECT_EQ(check.out.rfind(std::to_string(summary_->records) + " records", 0), 0u) << check.out;
    EXPECT_EQ(check.err, "");
}

TEST_F(DemoRun, PlotOfTheFileShowsEverySatellite) {
    const Result plot = RunTool([](gn::record::Output& out, std::ostream& err) {
        return gn::record::RunPlot(options_.out, "demo", out, err);
    });
    EXPECT_EQ(plot.code, gn::record::kExitOk) << plot.err;
    EXPECT_EQ(plot.err, "");
    const std::string& svg = plot.out;
    std::string problem;
    EXPECT_TRUE(gn::test::WellFormedSvg(svg, problem)) << problem;
    std::size_t groups = 0;
    // The first search stops at a GPS group, the later ones accept a group of any id, so both
    // systems add to the count. Searching on from at + 1 keeps the same tag from being found
    // twice.
    for (std::size_t at = svg.find("<g id=\"G"); at != std::string::npos;
         at = svg.find("<g id=\"", at + 1)) {
        ++groups;
    }
    EXPECT_GE(groups, 18u);  // about ten GPS and eight GLONASS satellites, rising and setting
    // The count does not tell the systems apart, so GLONASS is looked for by its own prefix.
    EXPECT_NE(svg.find("<g id=\"R"), std::string::npos);
}

// Damaged copies of the demo's file: check reports the first bad record's offset and reason,
// and counts every record before it.
TEST_F(DemoRun, CheckReportsDamagedCopies) {
    std::vector<unsigned char> good = ReadAll(options_.out);
    // A record's index in this list equals the number of records before it, which is the count
    // that check must report for a file damaged at that record.
    std::vector<std::uint64_t> offsets;  // of every record
    std::vector<std::size_t> epochs;     // indexes of the observation records
    gn::RecordFileReader reader(options_.out);
    while (std::optional<gn::RecordFileRecord> record = reader.Next()) {
        if (record->measure.recordClass == gn::RecordClass::kRawObs) {
            // The size is taken before the push below, so it is the index that this record is
            // about to get.
            epochs.push_back(offsets.size());
        }
        offsets.push_back(record->offset);
    }
    // The loop ends at a fault as well as at the end of the file. This makes sure the offsets
    // cover the whole file.
    ASSERT_FALSE(reader.Fault().has_value());
    ASSERT_FALSE(epochs.empty());
    const std::size_t epoch = epochs[epochs.size() / 2];  // the middle observation record
    const std::size_t at = offsets[epoch];
    // The fixed seed gives the same garbage on every run, so the expected reason does not vary.
    std::mt19937 random(11);
    struct Case {
        const char* name;
        std::vector<unsigned char> file;
        std::string reason;
    };
    // Changes a fresh copy each time, so every case has one kind of damage and `good` stays whole.
    auto damaged = [&](auto change) {
        std::vector<unsigned char> copy = good;
        change(copy);
        return copy;
    };
    // The numbers in the record are little-endian. The checksum takes the four bytes from at + 4,
    // so flipping the lowest bit of at + 7 turns its top byte from 0xC0 to 0xC1. The version
    // starts at at + 8 and the satellite count is at at + 18. The truncated copy keeps 500 bytes
    // of the chosen record.
    const Case cases[] = {
        {"truncated", std::vector<unsigned char>(good.begin(), good.begin() + at + 500),
         "record truncated: RawObsBlock v2 with"},
        {"flipped checksum byte", damaged([&](auto& b) { b[at + 7] ^= 0x01; }),
         "wrong class-name checksum 0xC1AF1E13 for RawObsBlock (expected 0xC0AF1E13)"},
        {"version too new", damaged([&](auto& b) { b[at + 8] = 3; }),
         "version 3 of RawObsBlock is newer than the supported 2"},
        {"satellite count of 25", damaged([&](auto& b) { b[at + 18] = 25; }),
         "satellite count 25 of RawObsBlock is above 24"},
        {"random garbage", damaged([&](auto& b) {
             // Overwrites everything from the chosen record to the end, leaving the file size and
             // the earlier records as they were.
             for (std::size_t i = at; i < b.size(); ++i) {
                 b[i] = static_cast<unsigned char>(random());
             }
         }),
         "unknown type code"},
    };
    for (const Case& c : cases) {
        const std::string path = gn::test::WriteBytes("demo_damaged.gnr", c.file);
        const Result check = RunTool([&](gn::record::Output& out, std::ostream& err) {
            return gn::record::RunCheck({path}, false, false, out, err);
        });
        EXPECT_EQ(check.code, gn::record::kExitDamaged) << c.name;
        const std::string expected =
            "gnrecord: " + path + ": bad record at offset " + std::to_string(at) + ": " + c.reason;
        // Only the start is compared, because some reasons stop in mid-sentence, such as "record
        // truncated: RawObsBlock v2 with", and the message goes on with details.
        EXPECT_EQ(check.err.rfind(expected, 0), 0u) << c.name << ": " << check.err;
        // `epoch` is an index from zero and so also a count: with index 7, records 0 to 6 are the
        // 7 valid ones.
        EXPECT_EQ(check.out.rfind(std::to_string(epoch) + " valid records", 0), 0u)
            << c.name << ": " << check.out;
        std::remove(path.c_str());
    }
}

// Each receiver profile: a short run passes its read-back, and the profile decides which
// signals and systems reach the file.
TEST(RunDemo, EveryReceiverProfile) {
    struct Case {
        int receiver;
        bool glonass;
        int signals;
    };
    const Case cases[] = {{1, true, 4}, {2, false, 3}, {3, false, 2}};
    for (const Case& c : cases) {
        DemoOptions options;
        options.durationSeconds = 30;
        options.receiver = c.receiver;
        options.out = ::testing::TempDir() + "demo_profile_" + std::to_string(getpid()) + ".gnr";
        std::ostringstream progress;
        const DemoSummary summary = RunDemo(options, progress);
        EXPECT_TRUE(summary.Succeeded()) << c.receiver << ": " << summary.verification.firstProblem;
        // A kind that never occurred has no entry in the map, so count gives 0 for the profiles
        // without GLONASS and 1 for the profile with it.
        EXPECT_EQ(summary.blocksPerKind.count("RawEphGloBlock") == 1, c.glonass) << c.receiver;
        const Result result = RunTool([&](gn::record::Output& out, std::ostream& err) {
            return gn::record::RunDump({options.out}, gn::record::DumpFormat::kJson, out, err);
        });
        ASSERT_EQ(result.code, gn::record::kExitOk);
        const std::string& dump = result.out;
        const std::size_t types = dump.find("\"availableTypes\"");
        // Stops the test here, since the iterator arithmetic below needs a real position.
        ASSERT_NE(types, std::string::npos);
        const std::size_t end = dump.find(']', types);
        // Counts the quotation marks from the key up to the closing bracket: two around the key
        // and two around each signal name. Four signals give 2 + 2 * 4 = 10, two give 6.
        EXPECT_EQ(static_cast<int>(std::count(dump.begin() + types, dump.begin() + end, '"')),
                  2 + 2 * c.signals)
            << c.receiver;
        std::remove(options.out.c_str());
    }
}

TEST(RunDemo, ShowsProgressWhenAsked) {
    DemoOptions options;
    options.durationSeconds = 20;
    options.progress = true;
    options.out = ::testing::TempDir() + "demo_progress_" + std::to_string(getpid()) + ".gnr";
    std::ostringstream progress;
    EXPECT_TRUE(RunDemo(options, progress).Succeeded());
    // 2 of 20 epochs is 10%. The line break in the pattern makes sure the progress line ends
    // there.
    EXPECT_NE(progress.str().find("decoded 2 of 20 epochs (10%)\n"), std::string::npos);
    EXPECT_NE(progress.str().find("decoded 20 of 20 epochs (100%)\n"), std::string::npos);
    std::remove(options.out.c_str());
}

// The concurrent host and the serialised one count the same blocks for the same run.
TEST(RunDemo, BothRegistriesCountTheSameBlocks) {
    // Index 0 holds the counts of the concurrent host, index 1 those of the serialised one.
    std::map<std::string, InstanceCount> counts[2];
    for (const bool serial : {false, true}) {
        DemoOptions options;
        options.durationSeconds = 20;
        options.serialRegistry = serial;
        options.out = ::testing::TempDir() + "demo_registry_" + std::to_string(getpid()) + ".gnr";
        std::ostringstream progress;
        const DemoSummary summary = RunDemo(options, progress);
        EXPECT_TRUE(summary.Succeeded()) << "serial " << serial;
        counts[serial ? 1 : 0] = summary.instances;
        std::remove(options.out.c_str());
    }
    ASSERT_FALSE(counts[0].empty());
    // With equal sizes, finding each name of the first map in the second proves that both hold the
    // same names. The at() below throws on a missing name, which fails the test.
    ASSERT_EQ(counts[0].size(), counts[1].size());
    for (const auto& [name, count] : counts[0]) {
        const InstanceCount& serial = counts[1].at(name);
        EXPECT_EQ(count.created, serial.created) << name;
        EXPECT_EQ(count.live, 0) << name;
        EXPECT_EQ(serial.live, 0) << name;
        // The peak is held only to a lower bound and not compared between the two hosts, unlike
        // the created count.
        EXPECT_GE(count.peak, 1) << name;
    }
}

}  // namespace
}  // namespace gn::demo
