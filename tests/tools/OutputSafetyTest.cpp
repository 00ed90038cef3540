// Every program that writes files, as a user runs it: a command line that names an input as
// its output (whatever the spelling) is refused with exit 2 and the input left whole; a run
// that fails (a missing, damaged or undatable input) leaves an earlier output as it was; a run
// that succeeds replaces it; every number of a command line is range-checked (exit 2).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ToolTestSupport.h"

namespace gn::test {
namespace {

const std::string kGnRecord = GNRECORD_PROGRAM;
const std::string kDemo = GNDECODER_DEMO_PROGRAM;
constexpr const char* kEarlier = "an earlier output";

// Record files and streams made once by the programs themselves.
class OutputSafety : public ::testing::Test {
protected:
    // The order matters: the stream, the cut copy and both links are all made from the record
    // file, so that one comes first.
    static void SetUpTestSuite() {
        // GPS only: its RTCM 3 stream carries no date (no GLONASS ephemeris).
        records_ = TempPath("safety.gnr");
        ASSERT_EQ(RunShell(kDemo + " --duration 20 --receiver 2 --out " + records_).code, 0);
        undatable_ = TempPath("safety.rtcm3");
        ASSERT_EQ(RunShell(kGnRecord + " to-rtcm " + records_ + " --out " + undatable_).code, 0);
        damaged_ = TempPath("safety-cut.gnr");
        // 1000 bytes end inside the first record, which is why the tests expect the fault of this
        // copy at offset 0.
        ASSERT_EQ(RunShell("head -c 1000 " + records_ + " > " + damaged_).code, 0);
        // The two links give the record file other names: the hard link is a second directory
        // entry for the same file, the symbolic link a path that leads to it. Names left from an
        // earlier run are unlinked first, because link and symlink fail when the name exists.
        hardLink_ = TempPath("safety-hard.gnr");
        symbolicLink_ = TempPath("safety-symbolic.gnr");
        ::unlink(hardLink_.c_str());
        ::unlink(symbolicLink_.c_str());
        ASSERT_EQ(::link(records_.c_str(), hardLink_.c_str()), 0);
        ASSERT_EQ(::symlink(records_.c_str(), symbolicLink_.c_str()), 0);
    }
    static void TearDownTestSuite() {
        // Removing the symbolic link deletes the link itself and not the file it points to, so the
        // order of the paths does not matter.
        for (const std::string& path : {records_, undatable_, damaged_, hardLink_, symbolicLink_}) {
            std::remove(path.c_str());
        }
    }

    static std::string records_;
    static std::string undatable_;
    static std::string damaged_;
    static std::string hardLink_;
    static std::string symbolicLink_;
};

std::string OutputSafety::records_;
std::string OutputSafety::undatable_;
std::string OutputSafety::damaged_;
std::string OutputSafety::hardLink_;
std::string OutputSafety::symbolicLink_;

// "./name" for a path in the temporary folder, run from that folder.
std::string Here(const std::string& path) {
    // "/tmp/a.gnr" becomes "./a.gnr". The result names the same file only for a command wrapped in
    // InFolder.
    return "./" + path.substr(path.rfind('/') + 1);
}

std::string InFolder(const std::string& command) {
    // The && keeps the program from running in the wrong folder when cd fails.
    return "cd " + ::testing::TempDir() + " && " + command;
}

TEST_F(OutputSafety, AnInputNamedAsTheOutputIsRefused) {
    // Both inputs are read before the cases run and compared after each one, so the case that
    // altered an input is the one reported.
    const std::string recordsBefore = Slurp(records_);
    const std::string streamBefore = Slurp(undatable_);
    const std::string obs = TempPath("safety.obs");
    // Removed up front, so that finding the file at the end can only mean that a refused command
    // created it.
    std::remove(obs.c_str());
    struct Case {
        std::string command;
        std::string inErr;
    };
    // The cases name one file in different ways: a relative path, a symbolic link, a hard link and
    // the identical path. In the --obs and --nav case the shared file does not exist yet, so two
    // outputs must be matched without a file to look at. The --signals case names an observation
    // file that is missing and still wants exit 2, so the clash has to be found before the missing
    // input is reported.
    const Case cases[] = {
        {InFolder(kGnRecord + " plot " + records_ + " --out " + Here(records_)),
         "is the same file as the input"},
        {kGnRecord + " plot " + symbolicLink_ + " --out " + records_, "is the same file"},
        {kGnRecord + " to-rtcm " + records_ + " --out " + hardLink_, "is the same file"},
        {kGnRecord + " from-rtcm " + undatable_ + " --out " + undatable_ + " --time 2026/01/08",
         "is the same file"},
        {kGnRecord + " to-rinex " + records_ + " --obs " + symbolicLink_, "is the same file"},
        {kGnRecord + " from-rinex " + records_ + " --out " + hardLink_, "is the same file"},
        {kGnRecord + " from-rinex " + obs + " --signals " + records_ + " --out " + records_,
         "--out " + records_ + " is the same file as --signals"},
        {InFolder(kGnRecord + " to-rinex " + records_ + " --obs " + obs + " --nav " + Here(obs)),
         "--nav " + Here(obs) + " is the same file as --obs " + obs},
        {kDemo + " --rtcm " + undatable_ + " --out " + undatable_, "is the same file as --rtcm"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = RunShell(c.command);
        EXPECT_EQ(outcome.code, 2) << c.command << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(c.inErr), std::string::npos) << c.command << "\n" << outcome.err;
        EXPECT_EQ(Slurp(records_), recordsBefore) << c.command;
        EXPECT_EQ(Slurp(undatable_), streamBefore) << c.command;
    }
    // access returns 0 for an existing file, so a non-zero result means that it is absent.
    EXPECT_NE(::access(obs.c_str(), F_OK), 0) << "no observation file for a refused line";
}

TEST_F(OutputSafety, AFailedRunLeavesAnEarlierOutputAsItWas) {
    const std::string target = TempPath("safety-target");
    struct Case {
        std::string arguments;  // the target follows
        int code;
        std::string inErr;
    };
    // The record tool exits with 3 when an input cannot be read and with 1 when its content is
    // unusable, while the demo program exits with 1 for both. Every entry ends in --out because
    // the loop appends the target.
    const Case cases[] = {
        {kGnRecord + " plot /nonexistent.gnr --out", 3, "No such file"},
        {kGnRecord + " plot " + damaged_ + " --out", 1, "bad record at offset 0"},
        {kGnRecord + " to-rtcm /nonexistent.gnr --out", 3, "No such file"},
        {kGnRecord + " to-rtcm " + damaged_ + " --out", 1, "bad record at offset 0"},
        {kGnRecord + " from-rtcm /nonexistent.rtcm3 --out", 3, "No such file"},
        {kGnRecord + " from-rtcm " + undatable_ + " --out", 1, "no epoch could be dated"},
        {kDemo + " --rtcm " + undatable_ + " --out", 1, "no epoch could be dated"},
        {kDemo + " --rtcm /nonexistent.rtcm3 --out", 1, "No such file"},
        // An input that fails before a byte is read, and one without a single RTCM 3 frame.
        {kGnRecord + " from-rtcm " + ::testing::TempDir() + " --out", 3, "Is a directory"},
        {kGnRecord + " from-rtcm " + records_ + " --out", 1, "no RTCM 3 frame found"},
        {kDemo + " --rtcm " + records_ + " --out", 1, "no RTCM 3 frame found"},
        {kGnRecord + " from-rinex /nonexistent.obs --out", 3, "No such file"},
        {kGnRecord + " from-rinex " + records_ + " --out", 1, "RINEX VERSION / TYPE"},
    };
    for (const Case& c : cases) {
        // The earlier output is written afresh for each case, so damage done by one command cannot
        // carry over to the next. The temporary stream closes at the end of the statement, before
        // the program starts.
        std::ofstream(target) << kEarlier;
        const Outcome outcome = RunShell(c.arguments + " " + target);
        EXPECT_EQ(outcome.code, c.code) << c.arguments << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(c.inErr), std::string::npos) << c.arguments << "\n"
                                                                << outcome.err;
        EXPECT_EQ(Slurp(target), kEarlier) << c.arguments;
        // Only the record tool has to say that the target was not written; the demo program's
        // lines are left out of this check.
        if (c.arguments.rfind(kGnRecord, 0) == 0) {
            EXPECT_NE(outcome.err.find(target + " not written"), std::string::npos)
                << c.arguments << "\n"
                << outcome.err;
        }
    }
    // The same commands on good input replace it.
    const std::string good[] = {
        kGnRecord + " plot " + records_ + " --out",
        kGnRecord + " to-rtcm " + records_ + " --out",
        kGnRecord + " from-rtcm " + undatable_ + " --time 2026/01/08 --out",
    };
    // The stream that could not be dated above succeeds here because --time supplies the date.
    for (const std::string& arguments : good) {
        std::ofstream(target) << kEarlier;
        std::string command = arguments;
        command += " " + target;
        const Outcome outcome = RunShell(command);
        EXPECT_EQ(outcome.code, 0) << arguments << "\n" << outcome.err;
        // Shows that the earlier text is gone, but does not check what replaced it.
        EXPECT_NE(Slurp(target), kEarlier) << arguments;
    }
    std::remove(target.c_str());
}

// The permission bits of `path`, or -1 when it cannot be looked at.
int ModeOf(const std::string& path) {
    // The word struct is needed because a function of the same name hides the type.
    struct stat status {};
    // The mask drops the file-type bits and keeps the permission, set-id and sticky bits, so the
    // result can be compared with a plain octal mode. No real mode equals -1.
    return ::stat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
}

TEST_F(OutputSafety, ANewOutputGetsWhatTheUmaskLeavesAndAReplacedOneKeepsItsMode) {
    const std::string target = TempPath("safety-mode");
    const std::string obs = TempPath("safety-mode.obs");
    // Each command writes the file named last on its line.
    const std::string commands[] = {
        kGnRecord + " plot " + records_ + " --out " + target,
        kGnRecord + " to-rtcm " + records_ + " --out " + target,
        kGnRecord + " from-rtcm " + undatable_ + " --time 2026/01/08 --out " + target,
        kGnRecord + " to-rinex " + records_ + " --obs " + obs + " --nav " + target,
        kDemo + " --duration 5 --out " + target,
    };
    // Each command runs twice: first with no target, to see the mode of a new file, then over the
    // existing target, to see that its mode survives.
    for (const std::string& command : commands) {
        std::remove(target.c_str());
        // The umask is set in the shell that starts the command, so it holds for that run alone
        // and the test process keeps its own.
        Outcome outcome = RunShell("umask 077 && " + command);
        EXPECT_EQ(outcome.code, 0) << command << "\n" << outcome.err;
        // A file asked for with 0666 loses the bits of 077 and ends up as 0600.
        EXPECT_EQ(ModeOf(target), 0600) << "a new file under umask 077: " << command;
        // 0640 is a mode that neither umask would give a new file: 077 leaves 0600 and 022 leaves
        // 0644. If the second run made a new file without copying the mode, the check below would
        // see it.
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        outcome = RunShell("umask 022 && " + command);
        EXPECT_EQ(outcome.code, 0) << command << "\n" << outcome.err;
        EXPECT_EQ(ModeOf(target), 0640) << "a replaced file keeps its mode: " << command;
    }
    std::remove(target.c_str());
    std::remove(obs.c_str());
}

// A folder named as a RINEX output is refused and stays a folder (devices and pipes are
// written directly: the writers' own tests).
TEST_F(OutputSafety, AFolderNamedAsARinexOutputIsLeftInItsPlace) {
    const std::string folder = TempPath("safety-folder");
    const std::string obs = TempPath("safety-folder.obs");
    ::rmdir(folder.c_str());
    // mkdir fails on an existing name, hence the rmdir before it, which clears an empty folder
    // left by an earlier run.
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // The folder is tried in both output positions. In the second, --obs names an ordinary path,
    // so the refusal has to come from --nav.
    for (const std::string& options : {"--obs " + folder, "--obs " + obs + " --nav " + folder}) {
        const Outcome outcome = RunShell(kGnRecord + " to-rinex " + records_ + " " + options);
        EXPECT_EQ(outcome.code, 3) << options << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(folder + ": is a folder"), std::string::npos) << options << "\n"
                                                                                 << outcome.err;
        struct stat status {};
        // lstat does not follow links, so a symbolic link put in the folder's place would not pass
        // as a folder.
        ASSERT_EQ(::lstat(folder.c_str(), &status), 0) << options;
        EXPECT_TRUE(S_ISDIR(status.st_mode)) << folder << " was replaced";
    }
    ::rmdir(folder.c_str());
    std::remove(obs.c_str());
}

TEST_F(OutputSafety, EveryNumberIsRangeChecked) {
    // The subscribe command is not present in every build. Its help exits with 0 only where it
    // exists, and the cases marked needsStream are skipped elsewhere.
    const bool withStream = RunShell(kGnRecord + " subscribe --help").code == 0;
    struct Case {
        std::string command;
        std::string inErr;
        bool needsStream;
    };
    const std::string subscribe =
        kGnRecord + " subscribe nats://127.0.0.1:9 --out " + TempPath("safety-subscribed.gnr");
    // The values fail in different ways. 99999999999999999999 is above the largest 64-bit integer,
    // about 1.8e19, and 1e400 is above the largest double, about 1.8e308. 5y has trailing text,
    // and 2.5 and 90.5 are not whole. For --msm even 4.0 and 1e1 are refused, so a number that
    // merely equals an allowed value is not enough.
    const Case cases[] = {
        {subscribe + " --count -5", "--count: wants a whole number from 1", true},
        {subscribe + " --count 99999999999999999999", "--count: wants", true},
        {subscribe + " --count 2.5", "--count: wants", true},
        {subscribe + " --idle 1e400", "--idle: wants seconds", true},
        {subscribe + " --idle 0", "--idle: wants", true},
        {subscribe + " --duration -1", "--duration: wants", true},
        {subscribe + " --duration 5y", "--duration: wants", true},
        {kGnRecord + " to-rtcm " + records_ + " --out - --msm 5", "--msm", false},
        {kGnRecord + " to-rtcm " + records_ + " --out - --msm 1e1", "--msm", false},
        {kGnRecord + " to-rtcm " + records_ + " --out - --msm x", "--msm: wants 4 or 7", false},
        {kGnRecord + " to-rtcm " + records_ + " --out - --msm 4.0", "--msm: wants 4 or 7", false},
        {kGnRecord + " to-rtcm " + records_ + " --out - --msm 6", "--msm: wants 4 or 7", false},
        {kDemo + " --seed -1", "--seed: wants a whole number from 0", false},
        {kDemo + " --seed 99999999999999999999", "--seed: wants", false},
        {kDemo + " --receiver 9", "--receiver: no receiver 9", false},
        {kDemo + " --receiver 1.5", "--receiver: wants a whole number from 1 to 3", false},
        {kDemo + " --duration 1e400", "--duration: wants", false},
        {kDemo + " --duration 0", "--duration: wants", false},
        {kDemo + " --duration 90.5", "--duration: whole seconds", false},
        {kDemo + " --publish nats://127.0.0.1:9 --stations 0", "--stations: wants", true},
    };
    for (const Case& c : cases) {
        if (c.needsStream && !withStream) {
            continue;
        }
        // In the temporary folder: a line wrongly accepted writes its demo.gnr there.
        const Outcome outcome = RunShell(InFolder(c.command + " </dev/null"));
        // Exit 2 is the code for a wrong command line, so a value that got through and failed
        // later with another code would still fail the test.
        EXPECT_EQ(outcome.code, 2) << c.command << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(c.inErr), std::string::npos) << c.command << "\n" << outcome.err;
    }
}

}  // namespace
}  // namespace gn::test
