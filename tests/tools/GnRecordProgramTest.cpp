// The gnrecord program as a user runs it: exit codes, help on every command, errors on
// standard error.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GnDecoder/framework/RecordFormat.h"
#include "GnDecoder/framework/SOArchive.h"

namespace {

// A file that cannot be read gives an empty string, so a missing output looks the same as an empty
// one.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

// A path in the temporary folder that no other test process uses.
std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
}

// Runs the program through the shell with both streams sent to files. The arguments are pasted in
// unquoted, so one string can carry several, and a path in it must not contain spaces. Each run
// overwrites the two files of the run before.
Outcome RunProgram(const std::string& arguments) {
    const std::string out = TempPath("gnrecord.out");
    const std::string err = TempPath("gnrecord.err");
    const std::string command =
        std::string(GNRECORD_PROGRAM) + " " + arguments + " >" + out + " 2>" + err;
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code, which has to be extracted. A program
    // ended by a signal gives -1, which matches no expected code.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
}

// A file of two GPS ephemeris records of zero values.
std::string WriteFile(const std::string& name, bool damaged) {
    // Each record takes 222 bytes, so the file has 444 and the second record starts at offset 222.
    // Only the headers are filled in below; the rest stays zero.
    std::vector<unsigned char> bytes(2 * 222, 0);
    for (int i = 0; i < 2; ++i) {
        SOArchive archive(bytes.data() + 222 * i, 222, SOArchive::kStore);
        archive.Store(gn::kRawEphBlockRecord.typeCode)
            .Store(gn::kRawEphBlockRecord.Checksum())
            .Store(static_cast<unsigned short>(1));
    }
    if (damaged) {
        // The type code and the checksum take the first 8 bytes of a record, so this is the low
        // byte of the second record's version. The first record stays valid, which lets the tests
        // expect one good record before the fault.
        bytes[222 + 8] = 9;  // version 9
    }
    std::string path = TempPath(name);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned.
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
    // The expected codes are 0 for success, 1 for a damaged file, 2 for a wrong command line and 3
    // for a file that cannot be read or written. A dump of the damaged file still prints the good
    // first record before it exits with 1.
    const Case cases[] = {
        {"", 2, "", "A subcommand is required"},
        {"--help", 0, "Exit codes", ""},
        {"dump --help", 0, "--json", ""},
        {"check --help", 0, "Usage", ""},
        {"stats --help", 0, "Usage", ""},
        {"plot --help", 0, "--out", ""},
        {"frobnicate " + good, 2, "", "A subcommand is required"},
        {"check", 2, "", "file is required"},
        {"plot " + good, 2, "", "--out is required"},
        {"check " + good, 0, "2 records, 444 bytes: all valid", ""},
        {"check " + bad, 1, "1 valid record (222 bytes) before offset 222",
         "bad record at offset 222: version 9 of RawEphBlock is newer than the supported 1"},
        {"check /nonexistent/file.gnr", 3, "", "cannot read /nonexistent/file.gnr"},
        {"stats " + good, 0, "RawEphBlock v1: 2", ""},
        {"dump " + bad, 1, "offset 0: RawEphBlock v1, 222 bytes", "bad record at offset 222"},
        {"plot " + good + " --out " + svg, 0, "", ""},
        {"plot " + good + " --out /nonexistent/dir/plot.svg", 3, "", "cannot write"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = RunProgram(c.arguments);
        EXPECT_EQ(outcome.code, c.code) << c.arguments << "\n" << outcome.err;
        EXPECT_NE(outcome.out.find(c.inOut), std::string::npos) << c.arguments << "\n"
                                                                << outcome.out;
        EXPECT_NE(outcome.err.find(c.inErr), std::string::npos) << c.arguments << "\n"
                                                                << outcome.err;
        // An empty string is found in any text, so the search above proves nothing for these
        // cases. Here standard error must really be empty.
        if (c.inErr.empty()) {
            EXPECT_EQ(outcome.err, "") << c.arguments;
        }
    }
    // Reads the plot that one of the cases above wrote, so it has to come after the loop.
    EXPECT_NE(Slurp(svg).find("</svg>"), std::string::npos);
}

}  // namespace
