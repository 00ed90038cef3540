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
#include "RecordReader.h"
#include "SvgCheck.h"

namespace gn::demo {
namespace {

std::vector<unsigned char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DemoRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One file per process: the test runner may run this suite's tests in parallel.
        options_.out = ::testing::TempDir() + "demo_test_" + std::to_string(getpid()) + ".gnr";
        std::ostringstream progress;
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
        EXPECT_GT(count.created, 0) << name;
        EXPECT_GE(count.peak, 1) << name;
    }
}

TEST_F(DemoRun, ConsumersSeeEveryBlock) {
    long seen = 0;
    for (const auto& [name, count] : summary_->blocksPerKind) {
        seen += count;
    }
    EXPECT_EQ(seen, summary_->blocks);
}

TEST_F(DemoRun, RecordToolAcceptsTheFile) {
    std::vector<unsigned char> bytes = ReadAll(options_.out);
    EXPECT_EQ(bytes.size(), summary_->bytes);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(gn::record::RunCheck(bytes, false, out, err), gn::record::kExitOk) << err.str();
    EXPECT_EQ(out.str().rfind(std::to_string(summary_->records) + " records", 0), 0u) << out.str();
}

TEST_F(DemoRun, PlotOfTheFileShowsEverySatellite) {
    std::vector<unsigned char> bytes = ReadAll(options_.out);
    std::ostringstream svg;
    std::ostringstream err;
    EXPECT_EQ(gn::record::RunPlot(bytes, "demo", svg, err), gn::record::kExitOk) << err.str();
    std::string problem;
    EXPECT_TRUE(gn::test::WellFormedSvg(svg.str(), problem)) << problem;
    std::size_t groups = 0;
    for (std::size_t at = svg.str().find("<g id=\"G"); at != std::string::npos;
         at = svg.str().find("<g id=\"", at + 1)) {
        ++groups;
    }
    EXPECT_GE(groups, 18u);  // about ten GPS and eight GLONASS satellites, rising and setting
    EXPECT_NE(svg.str().find("<g id=\"R"), std::string::npos);
}

// Damaged copies of the demo's file: check reports the first bad record's offset and reason,
// and counts every record before it.
TEST_F(DemoRun, CheckReportsDamagedCopies) {
    std::vector<unsigned char> good = ReadAll(options_.out);
    const gn::record::ScanResult scan = gn::record::Scan(good);
    ASSERT_TRUE(scan.Clean());
    std::size_t epoch = 0;  // the middle observation record
    std::vector<std::size_t> epochs;
    for (std::size_t i = 0; i < scan.records.size(); ++i) {
        if (scan.records[i].kind == gn::record::RecordKind::kRawObs) {
            epochs.push_back(i);
        }
    }
    ASSERT_FALSE(epochs.empty());
    epoch = epochs[epochs.size() / 2];
    const std::size_t at = scan.records[epoch].offset;
    std::mt19937 random(11);
    struct Case {
        const char* name;
        std::vector<unsigned char> file;
        std::string reason;
    };
    auto damaged = [&](auto change) {
        std::vector<unsigned char> copy = good;
        change(copy);
        return copy;
    };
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
             for (std::size_t i = at; i < b.size(); ++i) {
                 b[i] = static_cast<unsigned char>(random());
             }
         }),
         "unknown type code"},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> file = c.file;
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(gn::record::RunCheck(file, false, out, err), gn::record::kExitDamaged) << c.name;
        const std::string expected =
            "gnrecord: bad record at offset " + std::to_string(at) + ": " + c.reason;
        EXPECT_EQ(err.str().rfind(expected, 0), 0u) << c.name << ": " << err.str();
        EXPECT_EQ(out.str().rfind(std::to_string(epoch) + " valid records", 0), 0u)
            << c.name << ": " << out.str();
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
        EXPECT_EQ(summary.blocksPerKind.count("RawEphGloBlock") == 1, c.glonass) << c.receiver;
        std::vector<unsigned char> bytes = ReadAll(options.out);
        std::ostringstream out;
        std::ostringstream err;
        ASSERT_EQ(gn::record::RunDump(bytes, true, out, err), gn::record::kExitOk);
        const std::string dump = out.str();
        const std::size_t types = dump.find("\"availableTypes\"");
        ASSERT_NE(types, std::string::npos);
        const std::size_t end = dump.find(']', types);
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
    EXPECT_NE(progress.str().find("decoded 2 of 20 epochs (10%)\n"), std::string::npos);
    EXPECT_NE(progress.str().find("decoded 20 of 20 epochs (100%)\n"), std::string::npos);
    std::remove(options.out.c_str());
}

// The concurrent host and the serialised one count the same blocks for the same run.
TEST(RunDemo, BothRegistriesCountTheSameBlocks) {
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
    ASSERT_EQ(counts[0].size(), counts[1].size());
    for (const auto& [name, count] : counts[0]) {
        const InstanceCount& serial = counts[1].at(name);
        EXPECT_EQ(count.created, serial.created) << name;
        EXPECT_EQ(count.live, 0) << name;
        EXPECT_EQ(serial.live, 0) << name;
        EXPECT_GE(count.peak, 1) << name;
    }
}

}  // namespace
}  // namespace gn::demo
