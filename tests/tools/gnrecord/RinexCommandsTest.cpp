// gnrecord from-rinex and to-rinex as a user runs them: what they print, their exit codes, and
// errors with file and line on standard error.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "RinexTestSupport.h"

namespace gn::rinex {
namespace {

using testing::Field;
using testing::ObservationHeaderText;
using testing::ReadText;
using testing::TemporaryFolder;

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

Outcome RunGnRecord(const TemporaryFolder& folder, const std::string& arguments) {
    const std::string out = folder.File("out.txt");
    const std::string err = folder.File("err.txt");
    const std::string command =
        std::string(GNRECORD_PROGRAM) + " " + arguments + " >" + out + " 2>" + err;
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out), ReadText(err)};
}

std::string Write(const TemporaryFolder& folder, const std::string& name, const std::string& text) {
    std::string path = folder.File(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string Observations() {
    return ObservationHeaderText() + "> 2011 01 15 02 26 43.0000000  0  3\n" + "G05" +
           Field("24437298.394") + Field("128418870.741", '1') + "\n" + "E11" +
           Field("23000000.000") + "\n" + "R07" + Field("19214136.957") + "\n";
}

TEST(RinexCommands, FromRinexThenToRinexReportWhatTheyKeptAndWrote) {
    TemporaryFolder folder;
    const std::string obs = Write(folder, "site.obs", Observations());
    const std::string gnr = folder.File("site.gnr");
    const Outcome from = RunGnRecord(folder, "from-rinex " + obs + " --out " + gnr);
    ASSERT_EQ(from.code, 0) << from.err;
    EXPECT_NE(from.out.find("kept: 1 epochs, 2 satellite entries"), std::string::npos) << from.out;
    EXPECT_NE(from.out.find("satellites of system E: 1"), std::string::npos) << from.out;
    EXPECT_NE(from.out.find("G C1C 1;"), std::string::npos) << from.out;

    const std::string back = folder.File("back.obs");
    const Outcome to = RunGnRecord(folder, "to-rinex " + gnr + " --obs " + back + " --marker SITE");
    ASSERT_EQ(to.code, 0) << to.err;
    EXPECT_NE(to.out.find("written: 1 epochs, 2 satellite entries"), std::string::npos) << to.out;
    EXPECT_NE(to.out.find("GPS codes: C1C L1C"), std::string::npos) << to.out;
    const std::string text = ReadText(back);
    EXPECT_NE(text.find("SITE"), std::string::npos);
    EXPECT_NE(text.find("G05  24437298.394   128418870.7411 "), std::string::npos) << text;
    EXPECT_NE(text.find("R07  19214136.957  "), std::string::npos) << text;
}

TEST(RinexCommands, ErrorsNameFileAndLineAndSetTheExitCode) {
    TemporaryFolder folder;
    const std::string bad =
        Write(folder, "bad.obs",
              ObservationHeaderText() + "> 2011 01 15 02 26 43.0000000  0  2\n" + "G05" +
                  Field("2443x298.394") + "\n");
    const std::string gnr = folder.File("bad.gnr");
    const Outcome malformed = RunGnRecord(folder, "from-rinex " + bad + " --out " + gnr);
    EXPECT_EQ(malformed.code, 1);
    EXPECT_NE(malformed.err.find(bad + ":9: expected observation C1C"), std::string::npos)
        << malformed.err;
    EXPECT_FALSE(std::ifstream(gnr).good());  // nothing left behind

    const Outcome missing =
        RunGnRecord(folder, "from-rinex " + folder.File("none.obs") + " --out " + gnr);
    EXPECT_EQ(missing.code, 3);
    EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;

    const std::string table = Write(folder, "signals.txt", "G 1C ObsC1\nG 2X Obs4\n");
    const Outcome signals =
        RunGnRecord(folder, "from-rinex " + bad + " --out " + gnr + " --signals " + table);
    EXPECT_EQ(signals.code, 1);
    EXPECT_NE(signals.err.find(table + ":2: expected an ObsType with a storage band"),
              std::string::npos)
        << signals.err;

    const std::string good = Write(folder, "good.obs", Observations());
    const Outcome unwritable =
        RunGnRecord(folder, "from-rinex " + good + " --out /nonexistent/folder/out.gnr");
    EXPECT_EQ(unwritable.code, 3) << unwritable.err;

    EXPECT_EQ(RunGnRecord(folder, "to-rinex " + gnr).code, 2);  // --obs is required

    // Malformed input through a pipe is malformed input (1), not an unreadable file (3).
    const std::string piped = "cat " + bad + " | " + GNRECORD_PROGRAM +
                              " from-rinex /dev/stdin --out " + gnr + " 2>/dev/null";
    const int status = std::system(piped.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
}

// A power-failure epoch keeps its flag through a record file, and an event that reorders the
// codes leaves code and phase where they belong.
TEST(RinexCommands, EpochFlagsAndEventsSurviveARoundTrip) {
    TemporaryFolder folder;
    const std::string text = ObservationHeaderText() + "> 2011 01 15 02 26 43.0000000  1  1\n" +
                             "G05" + Field("24437298.394") + Field("128418870.741", '1') + "\n" +
                             "> 2011 01 15 02 26 44.0000000  4  1\n" +
                             testing::Line("G    2 L1C C1C", "SYS / # / OBS TYPES") +
                             "> 2011 01 15 02 26 45.0000000  0  1\n" + "G05" +
                             Field("128418871.741") + Field("24437299.394") + "\n";
    const std::string obs = Write(folder, "flags.obs", text);
    const std::string gnr = folder.File("flags.gnr");
    const Outcome from = RunGnRecord(folder, "from-rinex " + obs + " --out " + gnr);
    ASSERT_EQ(from.code, 0) << from.err;
    EXPECT_NE(from.out.find("kept: 2 epochs"), std::string::npos) << from.out;
    const std::string back = folder.File("back.obs");
    const Outcome to = RunGnRecord(folder, "to-rinex " + gnr + " --obs " + back);
    ASSERT_EQ(to.code, 0) << to.err;
    const std::string written = ReadText(back);
    EXPECT_NE(written.find("> 2011 01 15 02 26 43.0000000  1  1\n"
                           "G05  24437298.394   128418870.7411 \n"),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("> 2011 01 15 02 26 45.0000000  0  1\n"
                           "G05  24437299.394   128418871.741  \n"),
              std::string::npos)
        << written;
}

// A record file without epochs gives no observation file: with ephemerides and --nav only the
// navigation file (exit 0, saying so); with nothing to write exit 1 and every output untouched.
TEST(RinexCommands, ToRinexOfAFileWithoutEpochs) {
    TemporaryFolder folder;
    const std::string noEpochs = Write(folder, "empty.obs", ObservationHeaderText());
    const std::string nav = Write(folder, "site.nav", testing::GlonassNavigationText());
    const std::string withEphemerides = folder.File("eph.gnr");
    const std::string bare = folder.File("bare.gnr");
    ASSERT_EQ(
        RunGnRecord(folder, "from-rinex " + noEpochs + " " + nav + " --out " + withEphemerides)
            .code,
        0);
    ASSERT_EQ(RunGnRecord(folder, "from-rinex " + noEpochs + " --out " + bare).code, 0);

    const std::string obs = folder.File("out.obs");
    const std::string navOut = folder.File("out.nav");
    const Outcome written =
        RunGnRecord(folder, "to-rinex " + withEphemerides + " --obs " + obs + " --nav " + navOut);
    EXPECT_EQ(written.code, 0) << written.err;
    EXPECT_NE(written.out.find("no observation file written"), std::string::npos) << written.out;
    EXPECT_NE(written.out.find("written: 0 GPS and 1 GLONASS ephemerides to " + navOut),
              std::string::npos)
        << written.out;
    EXPECT_FALSE(std::ifstream(obs).good());
    EXPECT_NE(ReadText(navOut).find("R05 2011 01 15 02 15 00"), std::string::npos);

    struct Case {
        const char* what;
        std::string records;
        bool nav;
        const char* says;
    };
    const Case cases[] = {
        {"neither epochs nor ephemerides", bare, true, "no observation epochs and no ephemerides"},
        {"ephemerides without --nav", withEphemerides, false,
         "its 1 ephemerides need a navigation file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = Write(folder, "before.obs", "earlier observations\n");
        const std::string navBefore = Write(folder, "before.nav", "earlier navigation\n");
        const Outcome nothing = RunGnRecord(folder, "to-rinex " + c.records + " --obs " + before +
                                                        (c.nav ? " --nav " + navBefore : ""));
        EXPECT_EQ(nothing.code, 1) << nothing.out << nothing.err;
        EXPECT_NE(nothing.err.find(c.says), std::string::npos) << nothing.err;
        EXPECT_EQ(ReadText(before), "earlier observations\n");
        EXPECT_EQ(ReadText(navBefore), "earlier navigation\n");
    }
}

// The observation and navigation files are both made whole before either replaces its target:
// a navigation file that cannot be written leaves the earlier observation file as it was.
TEST(RinexCommands, ToRinexReplacesBothFilesOrNeither) {
    struct stat full {};
    if (::stat("/dev/full", &full) != 0 || !S_ISCHR(full.st_mode)) {
        GTEST_SKIP() << "no /dev/full";
    }
    TemporaryFolder folder;
    const std::string obs = Write(folder, "site.obs", Observations());
    const std::string nav = Write(folder, "site.nav", testing::GlonassNavigationText());
    const std::string gnr = folder.File("site.gnr");
    ASSERT_EQ(RunGnRecord(folder, "from-rinex " + obs + " " + nav + " --out " + gnr).code, 0);
    const std::string before = Write(folder, "before.obs", "earlier observations\n");
    const Outcome failed =
        RunGnRecord(folder, "to-rinex " + gnr + " --obs " + before + " --nav /dev/full");
    EXPECT_EQ(failed.code, 3) << failed.out << failed.err;
    EXPECT_EQ(ReadText(before), "earlier observations\n");
}

// A to-rinex that fails on its input or its signal table says of each output that it was not
// written, and leaves both as they were.
TEST(RinexCommands, FailedToRinexSaysNeitherOutputWasWritten) {
    TemporaryFolder folder;
    const std::string obs = Write(folder, "site.obs", Observations());
    const std::string gnr = folder.File("site.gnr");
    ASSERT_EQ(RunGnRecord(folder, "from-rinex " + obs + " --out " + gnr).code, 0);
    const std::string damaged = Write(folder, "damaged.gnr", "not a record file");
    const std::string badTable = Write(folder, "bad-table.txt", "garbage\n");
    struct Case {
        const char* what;
        std::string arguments;
        int code;
    };
    const Case cases[] = {
        {"a missing input", folder.File("missing.gnr"), 3},
        {"a damaged input", damaged, 1},
        {"a signal table that does not parse", gnr + " --signals " + badTable, 1},
        {"a signal table that cannot be read", gnr + " --signals " + folder.File("none.txt"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = Write(folder, "before.obs", "earlier observations\n");
        const std::string navBefore = Write(folder, "before.nav", "earlier navigation\n");
        const Outcome failed = RunGnRecord(
            folder, "to-rinex " + c.arguments + " --obs " + before + " --nav " + navBefore);
        EXPECT_EQ(failed.code, c.code) << failed.out << failed.err;
        EXPECT_NE(failed.err.find(before + " not written"), std::string::npos) << failed.err;
        EXPECT_NE(failed.err.find(navBefore + " not written"), std::string::npos) << failed.err;
        EXPECT_EQ(ReadText(before), "earlier observations\n");
        EXPECT_EQ(ReadText(navBefore), "earlier navigation\n");
    }
}

}  // namespace
}  // namespace gn::rinex
