// The gnrecord program as a user runs it: exit codes, help on every command, errors on
// standard error, "-" for standard input and output, and output that cannot be written (a
// full device, a full file system, a closed standard output) reported with its reason, exit 3,
// an existing target left as it was.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GnDecoder/framework/RecordFormat.h"
#include "GnDecoder/framework/SOArchive.h"
#include "ToolTestSupport.h"

namespace {

using gn::test::Outcome;
using gn::test::RunShell;
using gn::test::Slurp;
using gn::test::TempPath;

const std::string kProgram = GNRECORD_PROGRAM;

Outcome RunProgram(const std::string& arguments) {
    return RunShell(kProgram + " " + arguments);
}

// A file of two GPS ephemeris records of zero values.
std::string WriteFile(const std::string& name, bool damaged) {
    std::vector<unsigned char> bytes(2 * 222, 0);
    for (int i = 0; i < 2; ++i) {
        SOArchive archive(bytes.data() + 222 * i, 222, SOArchive::kStore);
        archive.Store(gn::kRawEphBlockRecord.typeCode)
            .Store(gn::kRawEphBlockRecord.Checksum())
            .Store(static_cast<unsigned short>(1));
    }
    if (damaged) {
        bytes[222 + 8] = 9;  // version 9
    }
    std::string path = TempPath(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    return path;
}

TEST(GnRecordProgram, ExitCodesAndMessages) {
    const std::string good = WriteFile("good.gnr", false);
    const std::string bad = WriteFile("bad.gnr", true);
    const std::string svg = TempPath("plot.svg");
    struct Case {
        std::string arguments;
        int code;
        std::string inOut;  // expected in standard output
        std::string inErr;  // expected in standard error
    };
    const Case cases[] = {
        {"", 2, "", "A subcommand is required"},
        {"--help", 0, "Exit codes", ""},
        {"--version", 0, "gnrecord 1.", ""},
        {"dump --help", 0, "--json", ""},
        {"check --help", 0, "Usage", ""},
        {"stats --help", 0, "Usage", ""},
        {"plot --help", 0, "--out", ""},
        {"frobnicate " + good, 2, "", "unknown command 'frobnicate'"},
        {"check", 2, "", "files is required"},
        {"plot " + good, 2, "", "--out is required"},
        {"check " + good, 0, "2 records, 444 bytes: all valid", ""},
        {"check " + bad, 1, "1 valid record (222 bytes) before offset 222 of 444",
         "bad record at offset 222: version 9 of RawEphBlock is newer than the supported 1"},
        {"check /nonexistent/file.gnr", 3, "",
         "cannot read /nonexistent/file.gnr: No such file or directory"},
        {"check " + ::testing::TempDir(), 3, "", "Is a directory"},
        {"check /dev/zero", 1, "0 valid records (0 bytes) before offset 0",
         "bad record at offset 0: unknown type code 0x00000000"},
        {"check /proc/self/mem", 3,
         "0 valid records (0 bytes) before offset 0, where reading failed",
         "cannot read /proc/self/mem: Input/output error"},
        {"check - < " + good, 0, "2 records, 444 bytes: all valid", ""},
        {"check " + good + " - < " + bad, 1, "standard input: 1 valid record (222 bytes)",
         "standard input: bad record at offset 222"},
        {"stats " + good + " >/dev/full", 3, "",
         "gnrecord: cannot write standard output: No space left on device"},
        {"dump --json " + good + " >/dev/full", 3, "", "No space left on device"},
        {"check " + good + " >&-", 3, "", "cannot write standard output: Bad file descriptor"},
        {"plot " + good + " --out /dev/full", 3, "", "cannot write /dev/full: No space left"},
        {"plot - --out - < " + good, 0, "</svg>", "standard input: no epochs to plot"},
        {"dump --jsonl " + good + " | head -c 10 >/dev/null", 0, "", ""},
        {"dump --json --jsonl " + good, 2, "", "excludes"},
        {"stats " + good, 0, "RawEphBlock v1: 2", ""},
        {"dump " + bad, 1, "offset 0: RawEphBlock v1, 222 bytes", "bad record at offset 222"},
        {"plot " + good + " --out " + svg, 0, "", "no epochs to plot"},
        {"plot " + good + " --out /nonexistent/dir/plot.svg", 3, "",
         "cannot write /nonexistent/dir/plot.svg: No such file or directory"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = RunProgram(c.arguments);
        EXPECT_EQ(outcome.code, c.code) << c.arguments << "\n" << outcome.err;
        EXPECT_NE(outcome.out.find(c.inOut), std::string::npos) << c.arguments << "\n"
                                                                << outcome.out;
        EXPECT_NE(outcome.err.find(c.inErr), std::string::npos) << c.arguments << "\n"
                                                                << outcome.err;
        if (c.inErr.empty()) {
            EXPECT_EQ(outcome.err, "") << c.arguments;
        }
    }
    EXPECT_NE(Slurp(svg).find("</svg>"), std::string::npos);
}

// A small file system, when this process may mount one; Fill leaves no room in it.
class FullFileSystem {
public:
    FullFileSystem() : folder_(TempPath("full_fs")) {
        ::mkdir(folder_.c_str(), 0755);
        if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=64k") != 0) {
            return;
        }
        mounted_ = true;
    }
    void Fill() const {
        std::ofstream filler(folder_ + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) {
        }
    }
    ~FullFileSystem() {
        if (mounted_) {
            ::umount(folder_.c_str());
        }
        ::rmdir(folder_.c_str());
    }
    bool Mounted() const { return mounted_; }
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    bool mounted_ = false;
};

// Output that does not fit: exit 3 with the reason, and the target as it was.
TEST(GnRecordProgram, FailedOutputLeavesTheTargetAlone) {
    const std::string good = WriteFile("limited.gnr", false);
    const std::string target = TempPath("kept.svg");
    std::ofstream(target) << "the earlier picture";
    // A limit on file sizes (its signal ignored, so a write beyond it fails with a reason).
    const Outcome limited =
        RunShell("trap '' XFSZ; ulimit -f 1; " + kProgram + " plot " + good + " --out " + target);
    EXPECT_EQ(limited.code, 3) << limited.err;
    EXPECT_NE(limited.err.find("cannot write " + target + ": File too large"), std::string::npos)
        << limited.err;
    EXPECT_EQ(Slurp(target), "the earlier picture");

    FullFileSystem full;
    if (!full.Mounted()) {
        GTEST_SKIP() << "cannot mount a small tmpfs here; the file-size limit stood in for it";
    }
    const std::string onFull = full.Folder() + "/plot.svg";
    std::ofstream(onFull) << "the earlier picture";
    full.Fill();
    const Outcome outcome = RunProgram("plot " + good + " --out " + onFull);
    EXPECT_EQ(outcome.code, 3) << outcome.err;
    EXPECT_NE(outcome.err.find("No space left on device"), std::string::npos) << outcome.err;
    EXPECT_EQ(Slurp(onFull), "the earlier picture");
    const Outcome stats = RunShell(kProgram + " dump " + good + " > " + full.Folder() + "/dump");
    EXPECT_EQ(stats.code, 3) << stats.err;
    EXPECT_NE(stats.err.find("cannot write standard output: No space left on device"),
              std::string::npos)
        << stats.err;
}

// --jsonl from standard input to a pipe, parsed line by line.
TEST(GnRecordProgram, JsonLinesThroughPipes) {
    const std::string bad = WriteFile("lines.gnr", true);
    const Outcome outcome = RunShell("cat " + bad + " | " + kProgram + " dump --jsonl - | cat");
    std::istringstream lines(outcome.out);
    std::vector<nlohmann::json> objects;
    for (std::string line; std::getline(lines, line);) {
        objects.push_back(nlohmann::json::parse(line));
    }
    ASSERT_EQ(objects.size(), 2u) << outcome.out;
    EXPECT_EQ(objects[0]["file"], "standard input");
    EXPECT_EQ(objects[0]["class"], "RawEphBlock");
    EXPECT_EQ(objects[1]["fault"]["offset"], 222);
}

}  // namespace
