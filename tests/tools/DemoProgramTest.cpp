// The demo program as a user runs it: an output it cannot write is reported with its reason
// before anything is simulated, a failed run leaves an earlier file as it was, and a run
// stopped by SIGTERM keeps its records under a name that says so.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "GnDecoder/formats/rtcm/RtcmFramer.h"
#include "ToolTestSupport.h"

namespace {

using gn::test::Outcome;
using gn::test::RunShell;
using gn::test::Slurp;
using gn::test::TempPath;

const std::string kDemo = GNDECODER_DEMO_PROGRAM;
const std::string kTool = GNRECORD_PROGRAM;

TEST(DemoProgram, CommandLine) {
    struct Case {
        std::string arguments;
        int code;
        std::string inOut;
        std::string inErr;
    };
    const Case cases[] = {
        {"--version", 0, "gndecoder-demo 1.", ""},
        {"--help", 0, "143 (SIGTERM)", ""},
        {"--duration 10 --out /nonexistent/folder/demo.gnr", 1, "",
         "cannot write /nonexistent/folder/demo.gnr: No such file or directory"},
        {"--duration 10 --out " + ::testing::TempDir(), 1, "", "Is a directory"},
        {"--receiver 9", 2, "", "no receiver 9"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = RunShell(kDemo + " " + c.arguments);
        EXPECT_EQ(outcome.code, c.code) << c.arguments << "\n" << outcome.err;
        EXPECT_NE(outcome.out.find(c.inOut), std::string::npos) << c.arguments << outcome.out;
        EXPECT_NE(outcome.err.find(c.inErr), std::string::npos) << c.arguments << outcome.err;
        EXPECT_EQ(outcome.out.find("epochs,"), std::string::npos) << c.arguments;
    }
}

// Every exit code the program has is in its help; 5 when it can publish.
TEST(DemoProgram, HelpNamesEveryExitCode) {
    const Outcome help = RunShell(kDemo + " --help");
    ASSERT_EQ(help.code, 0);
    std::vector<std::string> codes = {
        "0 the read-back matched", "1 it did not", "2 a wrong command line",
        "3 an unexpected failure", "130 (SIGINT)", "143 (SIGTERM)"};
    if (help.out.find("--publish") != std::string::npos) {
        codes.push_back("5 with --publish: the NATS server cannot be reached");
        // A port where no server listens.
        const Outcome unreachable = RunShell(kDemo + " --publish nats://127.0.0.1:1 --duration 1");
        EXPECT_EQ(unreachable.code, 5) << unreachable.err;
    }
    for (const std::string& code : codes) {
        EXPECT_NE(help.out.find(code), std::string::npos) << code << "\n" << help.out;
    }
}

#ifdef GNDECODER_DEMO_WITH_DIALOG
TEST(DemoProgram, DialogWithoutADisplayIsAClearError) {
    const Outcome outcome = RunShell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                     kDemo + " --choose-receiver");
    EXPECT_EQ(outcome.code, 2);
    EXPECT_NE(outcome.err.find("--choose-receiver needs a display"), std::string::npos)
        << outcome.err;
}
#endif

// A file-size limit (its signal ignored) makes a write fail part way: the run stops, says
// why, and the earlier file is as it was.
TEST(DemoProgram, FailedRunKeepsTheEarlierFile) {
    const std::string out = TempPath("demo_earlier.gnr");
    std::ofstream(out) << "an earlier run";
    const Outcome outcome =
        RunShell("trap '' XFSZ; ulimit -f 64; " + kDemo + " --duration 1h --out " + out);
    EXPECT_EQ(outcome.code, 1);
    EXPECT_NE(outcome.err.find("cannot write " + out + ": File too large"), std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.out.find("is left as it was"), std::string::npos) << outcome.out;
    EXPECT_EQ(Slurp(out), "an earlier run");
    std::remove(out.c_str());
}

// Records on standard output (a pipe or a file) hold records only: the summary goes to
// standard error, and a device or pipe is not read back.
TEST(DemoProgram, RecordsOnStandardOutputHoldNothingElse) {
    const std::string file = TempPath("demo_stdout.gnr");
    const struct {
        std::string command;
        std::string checked;
    } kCases[] = {
        {kDemo + " --duration 3 --out /dev/stdout | " + kTool + " check -", "-"},
        {kDemo + " --duration 3 --out /dev/stdout > " + file, file},
    };
    for (const auto& c : kCases) {
        const Outcome outcome = RunShell(c.command);
        EXPECT_EQ(outcome.code, 0) << c.command << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find("read-back: not run (/dev/stdout is standard output or a"),
                  std::string::npos)
            << outcome.err;
        if (c.checked != "-") {
            const Outcome checked = RunShell(kTool + " check " + c.checked);
            EXPECT_EQ(checked.code, 0) << checked.out << checked.err;
        } else {
            EXPECT_NE(outcome.out.find("all valid"), std::string::npos) << outcome.out;
        }
    }
    const Outcome discarded = RunShell(kDemo + " --duration 3 --out /dev/null");
    EXPECT_EQ(discarded.code, 0) << discarded.err;
    EXPECT_NE(discarded.out.find("read-back: not run (/dev/null is standard output or a"),
              std::string::npos)
        << discarded.out;
    std::remove(file.c_str());
}

// Starts the demo with its standard error on a pipe; the pid, or -1.
pid_t StartDemo(const std::string& out, const std::string& summary, int& errorPipe) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, summary.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::string program = kDemo;
    std::string duration = "--duration=2d";
    std::string target = "--out=" + out;
    char* argv[] = {program.data(), duration.data(), target.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    errorPipe = pipeEnds[0];
    return pid;
}

// Reads the pipe until `text` has come or the pipe ends; what was read.
std::string ReadUntil(int fd, const std::string& text) {
    std::string seen;
    char buffer[256];
    while (seen.find(text) == std::string::npos) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        seen.append(buffer, static_cast<std::size_t>(got));
    }
    return seen;
}

TEST(DemoProgram, StoppedRunIsRecognisable) {
    const std::string out = TempPath("demo_stopped.gnr");
    const std::string summary = TempPath("demo_stopped.txt");
    std::ofstream(out) << "an earlier run";
    int errorPipe = -1;
    const pid_t pid = StartDemo(out, summary, errorPipe);
    ASSERT_GT(pid, 0);
    const std::string progress = ReadUntil(errorPipe, "decoded");
    ASSERT_NE(progress.find("decoded"), std::string::npos) << progress;
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ReadUntil(errorPipe, "\x01");  // to the end
    ::close(errorPipe);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    const std::string text = Slurp(summary);
    EXPECT_NE(text.find("stopped by SIGTERM after"), std::string::npos) << text;
    EXPECT_NE(text.find("kept in " + out + ".partial"), std::string::npos) << text;
    EXPECT_EQ(Slurp(out), "an earlier run");
    // What was kept is whole records only.
    const Outcome check = RunShell(kTool + " check " + out + ".partial");
    EXPECT_EQ(check.code, 0) << check.err;
    EXPECT_NE(check.out.find("all valid"), std::string::npos) << check.out;
    std::remove(out.c_str());
    std::remove((out + ".partial").c_str());
    std::remove(summary.c_str());
}

// A wrong --rtcm URL is a wrong command line, said before anything runs.
TEST(DemoProgram, WrongRtcmUrlIsAWrongCommandLine) {
    const struct {
        const char* url;
        const char* reason;
    } kCases[] = {
        {"ntrip://host", "no mount point"},
        {"ntrip://user:secret@host:0/MOUNT", "port"},
        {"http://host:2101/MOUNT", "wants ntrip://"},
    };
    for (const auto& c : kCases) {
        const Outcome outcome = RunShell(kDemo + " --rtcm " + c.url);
        EXPECT_EQ(outcome.code, 2) << c.url << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(c.reason), std::string::npos) << c.url << outcome.err;
        EXPECT_EQ(outcome.err.find("secret"), std::string::npos) << outcome.err;
    }
}

// --input and --receiver: the simulated receivers by number or name, a decoder's type only
// with an input, and what does not go together, each a wrong command line said before anything
// runs.
TEST(DemoProgram, InputAndReceiverGoTogether) {
    const std::string file = TempPath("demo_input.rtcm3");
    std::ofstream(file) << "no frame";
    const struct {
        std::string arguments;
        const char* reason;
    } kCases[] = {
        {"--receiver ubx", "--receiver ubx decodes a stream: give --input SOURCE"},
        {"--receiver rtcm3", "give --input SOURCE"},
        {"--receiver nmea --input " + file, "no receiver nmea"},
        {"--receiver 0", "no receiver 0"},
        {"--input " + file, "--input needs --receiver to name the stream's receiver type"},
        {"--receiver 2 --input " + file, "not a simulated receiver"},
        {"--receiver sim-gps-dual --input " + file, "not a simulated receiver"},
        {"--receiver rtcm3 --input " + file + " --rtcm " + file, "--input or --rtcm, not both"},
        {"--receiver rtcm3 --input tcp://host", "--input: "},
        {"--receiver rtcm3 --input " + file + " --time 2012/13/45", "--time: not a date"},
        {"--time 2012/10/14", "--time is for --input"},
        {"--receiver rtcm3 --input " + file + " --out " + file, "same file"},
    };
    for (const auto& c : kCases) {
        const Outcome outcome = RunShell(kDemo + " " + c.arguments);
        EXPECT_EQ(outcome.code, 2) << c.arguments << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(c.reason), std::string::npos) << c.arguments << outcome.err;
    }
    // A stream without a frame of its type: nothing decoded, said so, exit 1.
    const Outcome empty = RunShell(kDemo + " --receiver rtcm3 --input " + file + " --out " +
                                   TempPath("demo_input.gnr"));
    EXPECT_EQ(empty.code, 1) << empty.err;
    EXPECT_NE(empty.err.find("no RTCM 3 frame found: nothing decoded"), std::string::npos)
        << empty.err;
    // Whole frames, none with a message the decoder reads (RTCM 3 message 4094, proprietary):
    // nothing decoded, said so, exit 1, an earlier output left as it was.
    std::string proprietary = {'\xD3', '\x00', '\x02', '\xFF', '\xE0'};
    const std::uint32_t crc = gn::rtcm::Crc24q(
        std::span(reinterpret_cast<const unsigned char*>(proprietary.data()), proprietary.size()));
    for (const int shift : {16, 8, 0}) {
        proprietary += static_cast<char>(crc >> shift);
    }
    const std::string unread = TempPath("demo_unread.rtcm3");
    std::ofstream(unread, std::ios::binary) << proprietary << proprietary;
    const std::string earlier = TempPath("demo_unread.gnr");
    for (const std::string source :
         {"--receiver rtcm3 --time 2012/10/14 --input ", "--rtcm-time 2012/10/14 --rtcm "}) {
        std::ofstream(earlier) << "an earlier run";
        const Outcome nothing = RunShell(kDemo + " " + source + unread + " --out " + earlier);
        EXPECT_EQ(nothing.code, 1) << source << nothing.err;
        EXPECT_NE(nothing.err.find("2 RTCM 3 frames, none with a message this decoder reads"),
                  std::string::npos)
            << nothing.err;
        EXPECT_EQ(Slurp(earlier), "an earlier run") << source;
    }
    std::remove(unread.c_str());
    std::remove(earlier.c_str());
    // A receiver that never knew the time (RXM-RAWX of week 0): no epoch, and --time cannot
    // mend it.
    std::string rawx = {'\x02', '\x15', '\x10', '\x00'};
    rawx += std::string(16, '\0');
    rawx[4 + 11] = 0;  // no measurements
    unsigned char a = 0;
    unsigned char b = 0;
    for (const char byte : rawx) {
        a = static_cast<unsigned char>(a + static_cast<unsigned char>(byte));
        b = static_cast<unsigned char>(b + a);
    }
    const std::string weekZero = TempPath("demo_week_zero.ubx");
    std::ofstream(weekZero, std::ios::binary)
        << "\xB5\x62" << rawx << static_cast<char>(a) << static_cast<char>(b);
    const Outcome unknown = RunShell(kDemo + " --receiver ubx --input " + weekZero + " --out " +
                                     TempPath("demo_input.gnr"));
    EXPECT_EQ(unknown.code, 1) << unknown.err;
    EXPECT_NE(unknown.err.find("did not know the time"), std::string::npos) << unknown.err;
    std::remove(weekZero.c_str());
    // The simulated receivers keep their numbers and take their registry names.
    for (const char* receiver : {"3", "sim-gps-single"}) {
        const Outcome simulated = RunShell(kDemo + " --duration 2 --receiver " + receiver +
                                           " --out " + TempPath("demo_simulated.gnr"));
        EXPECT_EQ(simulated.code, 0) << receiver << simulated.err;
        EXPECT_NE(simulated.out.find("Single-frequency GPS receiver"), std::string::npos)
            << simulated.out;
    }
    std::remove(file.c_str());
}

// --receiver chooses the simulator by number or registry name; a name that is no receiver is a
// wrong command line that lists what --receiver takes.
TEST(DemoProgram, ReceiverChoosesTheSimulatorOrNamesTheReceivers) {
    const struct {
        const char* receiver;
        const char* shown;
    } kSimulated[] = {
        {"1", "receiver: Dual-frequency GPS and GLONASS receiver with L2C"},
        {"2", "receiver: Dual-frequency GPS receiver"},
        {"3", "receiver: Single-frequency GPS receiver"},
        {"sim-gps-glonass-l2c", "receiver: Dual-frequency GPS and GLONASS receiver with L2C"},
        {"sim-gps-dual", "receiver: Dual-frequency GPS receiver"},
    };
    for (const auto& c : kSimulated) {
        const Outcome outcome = RunShell(kDemo + " --duration 2 --receiver " + c.receiver +
                                         " --out " + TempPath("demo_receiver.gnr"));
        EXPECT_EQ(outcome.code, 0) << c.receiver << "\n" << outcome.err;
        EXPECT_NE(outcome.out.find(c.shown), std::string::npos) << c.receiver << "\n"
                                                                << outcome.out;
    }
    const std::string names =
        ": 1 to 3 or sim-gps-glonass-l2c, sim-gps-dual, sim-gps-single (the simulator); with "
        "--input rtcm3, ubx, novatel, javad\n";
    for (const char* receiver : {"nmea", "UBX", "0", "ubx2", "ublox --input /dev/null"}) {
        const Outcome outcome = RunShell(kDemo + " --receiver " + receiver);
        EXPECT_EQ(outcome.code, 2) << receiver << "\n" << outcome.err;
        const std::string name = std::string(receiver).substr(0, std::string(receiver).find(' '));
        EXPECT_NE(outcome.err.find("--receiver: no receiver " + name + names), std::string::npos)
            << receiver << "\n"
            << outcome.err;
        EXPECT_EQ(outcome.out.find("epochs,"), std::string::npos) << receiver;
    }
}

// The receiver log `name`: one of the repository's, else of rtklib's test data; empty when it is
// not there.
std::string ReceiverLog(const std::string& name) {
    std::vector<std::string> folders = {std::string(GNDECODER_SOURCE_DIR) +
                                        "/tests/data/receiver-logs"};
    if (const char* data = std::getenv("GNDECODER_RTKLIB_DATA")) {
        folders.push_back(std::string(data));
        folders.push_back(std::string(data) + "/rcvraw");
    }
    folders.push_back(std::string(GNDECODER_SOURCE_DIR) + "/build/rtklib-data/rcvraw");
    for (const std::string& folder : folders) {
        if (std::ifstream(folder + "/" + name)) {
            return folder + "/" + name;
        }
    }
    return "";
}

// A real RTCM 3 log through --input: every epoch decoded, recorded, read back and written as
// RINEX.
TEST(DemoProgram, DecodesARealLogThroughInput) {
    const std::string log = ReceiverLog("GMSD7_20121014.rtcm3");
    if (log.empty()) {
        GTEST_SKIP() << "no GMSD7_20121014.rtcm3 (scripts/fetch-rtklib-data.sh)";
    }
    const std::string out = TempPath("demo_real.gnr");
    const std::string rinex = TempPath("demo_real_rinex");
    const Outcome outcome = RunShell(kDemo + " --receiver rtcm3 --input " + log +
                                     " --time 2012/10/14 --out " + out + " --rinex " + rinex);
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    for (const char* expected : {"receiver: RTCM 3 stream", "RawObsBlock                     257",
                                 "every one equal to what was stored", "RINEX: 4 files"}) {
        EXPECT_NE(outcome.out.find(expected), std::string::npos) << expected << "\n" << outcome.out;
    }
    // The log ends where the recording stopped: its last frame is cut, and counted.
    EXPECT_NE(outcome.err.find("damaged: cut frame 1;"), std::string::npos) << outcome.err;
}

// Each receiver type's real log through --input, dated by the log itself: every epoch decoded,
// recorded, read back and written as RINEX whose header describes no simulated station (the
// demo does not know the receiver, its antenna, its position or the leap seconds of the log's
// date: a 2008 log had 14, not the simulated 18). The summary's PDOP is the mean of those the
// receiver gave: none for a log without them (SATVIS carries none), not a mean of zeros.
TEST(DemoProgram, DecodesEachReceiverTypesRealLog) {
    const struct {
        const char* log;
        const char* receiver;
        const char* title;
        const char* epochs;
        const char* rinexFiles;
        const char* pdop;
        bool inRepository;
    } kCases[] = {
        {"ubx_20080526.ubx", "ubx", "u-blox UBX", "RawObsBlock                     242", "4 files",
         "no PDOP given", false},
        {"oemv_200911218.gps", "novatel", "NovAtel OEM4 to OEM7 binary",
         "RawObsBlock                      46", "2 files", "no PDOP given", false},
        {"javad_20110115.jps", "javad", "Javad GREIS", "RawObsBlock                     130",
         "2 files", "no PDOP given", false},
        {"ublox-neo-m8t.log", "ubx", "u-blox UBX", "RawObsBlock                      39", "2 files",
         "mean PDOP 1.69", true},
    };
    for (const auto& c : kCases) {
        const std::string log = ReceiverLog(c.log);
        if (log.empty()) {
            ASSERT_FALSE(c.inRepository) << c.log << " is missing from tests/data/receiver-logs";
            std::printf("skipped %s: not found (scripts/fetch-rtklib-data.sh)\n", c.log);
            continue;
        }
        const std::string out = TempPath("demo_log.gnr");
        const std::string rinex = TempPath(std::string("demo_log_rinex_") + c.receiver);
        std::filesystem::remove_all(rinex);
        const Outcome outcome = RunShell(kDemo + " --receiver " + c.receiver + " --input " + log +
                                         " --out " + out + " --rinex " + rinex);
        ASSERT_EQ(outcome.code, 0) << c.log << "\n" << outcome.err;
        for (const std::string& expected :
             {std::string("receiver: ") + c.title + " stream " + log, std::string(c.epochs),
              std::string("every one equal to what was stored"), std::string(c.pdop),
              std::string("every block released"), std::string("RINEX: ") + c.rinexFiles}) {
            EXPECT_NE(outcome.out.find(expected), std::string::npos)
                << c.log << ": " << expected << "\n"
                << outcome.out;
        }
        EXPECT_NE(outcome.err.find("damaged: cut frame 1;"), std::string::npos) << outcome.err;
        int observationFiles = 0;
        for (const auto& entry : std::filesystem::directory_iterator(rinex)) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.rfind("DEMO00XXX_R_", 0), 0U) << c.log << ": " << name;
            if (name.find("_MO.rnx") == std::string::npos) {
                continue;
            }
            ++observationFiles;
            const std::string text = Slurp(entry.path().string());
            const std::string header = text.substr(0, text.find("END OF HEADER"));
            EXPECT_EQ(header.find("SIMULATED"), std::string::npos) << c.log << "\n" << header;
            EXPECT_EQ(header.find("LEAP SECONDS"), std::string::npos) << c.log << "\n" << header;
            EXPECT_NE(header.find("        0.0000        0.0000        0.0000                  "
                                  "APPROX POSITION XYZ"),
                      std::string::npos)
                << c.log << "\n"
                << header;
        }
        EXPECT_GE(observationFiles, 1) << c.log;
        std::filesystem::remove_all(rinex);
        std::remove(out.c_str());
    }
}

}  // namespace
