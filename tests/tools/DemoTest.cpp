// The demo host's default run: it passes its own read-back, releases every block, and writes a
// file that the record tool accepts.

#include "Demo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "Commands.h"

namespace gn::demo {
namespace {

std::vector<unsigned char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DemoRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        options_.out = ::testing::TempDir() + "demo_test.gnr";
        std::ostringstream progress;
        summary_ = new DemoSummary(RunDemo(options_, progress));
    }
    static void TearDownTestSuite() {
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

}  // namespace
}  // namespace gn::demo
