// gnrecord receivers and decode as a user runs them, and the exit codes that decode and
// from-rtcm share: what each kind of input gives, the wrong command lines, and a live input
// ended by a stop signal with everything kept. The RTCM 3 decoder stands for every protocol.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "GnDecoder/formats/rtcm/RtcmEncoder.h"
#include "GnDecoder/formats/rtcm/RtcmFramer.h"
#include "GnDecoder/gnss/EphemerisFields.h"
#include "RtcmTestSupport.h"
#include "ToolTestSupport.h"
#include "decoders/ubx/UbxFrameBuilders.h"
#include "support/LoopbackPort.h"
#include "support/LoopbackServer.h"
#include "support/UbxFrames.h"

namespace gn::test {
namespace {

Outcome RunGnRecord(const std::string& arguments) {
    return RunShell(std::string(GNRECORD_PROGRAM) + " " + arguments);
}

// The frames of three epochs of GPS and GLONASS and a GPS ephemeris.
std::vector<std::vector<unsigned char>> FrameGroups() {
    TestHost host(false);
    rtcm::RtcmEncoder encoder(rtcm::RtcmEncoder::kMsm7);
    std::vector<std::vector<unsigned char>> groups;
    for (int epoch = 0; epoch < 3; ++epoch) {
        groups.push_back(encoder.Encode(*Epoch(kSecond - 10 + epoch, Sample())));
    }
    gn::GpsEphemerisFields fields;
    fields.prn = 5;
    fields.week = static_cast<int>(kWeek);
    fields.sqrtA = 5153.7;
    fields.toe = 590400.0;
    fields.toc = 590400.0;
    KeplerData kepler = gn::ToKepler(fields);
    RawEphBlock eph(&kepler);
    groups.push_back(encoder.Encode(eph));
    return groups;
}

std::vector<unsigned char> Text(const std::string& text) {
    return {text.begin(), text.end()};
}

// The first frame of `group` with one bit of its body flipped.
std::vector<unsigned char> Flipped(std::vector<unsigned char> group) {
    group[10] ^= 0x10;
    return group;
}

TEST(DecodeCommands, ReceiversListsTheRegistryAsTextAndJson) {
    const Outcome text = RunGnRecord("receivers");
    ASSERT_EQ(text.code, 0) << text.err;
    for (const char* expected : {" 1  sim-gps-glonass-l2c", " 4  rtcm3", " 5  ubx", " 6  novatel",
                                 " 7  javad", "Dual-frequency GPS receiver"}) {
        EXPECT_NE(text.out.find(expected), std::string::npos) << expected << "\n" << text.out;
    }
    const Outcome json = RunGnRecord("receivers --json");
    ASSERT_EQ(json.code, 0) << json.err;
    const nlohmann::json list = nlohmann::json::parse(json.out);
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), 7U);
    const char* kNames[] = {"sim-gps-glonass-l2c",
                            "sim-gps-dual",
                            "sim-gps-single",
                            "rtcm3",
                            "ubx",
                            "novatel",
                            "javad"};
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].size(), 4U) << list[i];
        EXPECT_EQ(list[i].at("id"), static_cast<int>(i) + 1);
        EXPECT_EQ(list[i].at("name"), kNames[i]);
        EXPECT_FALSE(list[i].at("title").get<std::string>().empty());
        EXPECT_FALSE(list[i].at("description").get<std::string>().empty());
    }
}

// decode --receiver rtcm3 and from-rtcm give the same record file, and decode reports its
// counts by reason.
TEST(DecodeCommands, DecodeWritesTheRecordsFromRtcmWrites) {
    const auto groups = FrameGroups();
    const std::string input =
        WriteBytes("decode-same.rtcm3", Concatenate({groups[0], groups[1], groups[2], groups[3]}));
    const std::string decoded = TempPath("decode-same.gnr");
    const std::string converted = TempPath("decode-same-rtcm.gnr");
    const Outcome decode = RunGnRecord("decode " + input + " --receiver rtcm3 --out " + decoded +
                                       " --time 2012/10/13");
    ASSERT_EQ(decode.code, 0) << decode.err;
    const Outcome from =
        RunGnRecord("from-rtcm " + input + " --out " + converted + " --time 2012/10/13");
    ASSERT_EQ(from.code, 0) << from.err;
    EXPECT_EQ(Slurp(decoded), Slurp(converted));
    for (const char* expected : {"-> ", "4 records", "decoded: RawEphBlock 1, RawObsBlock 3",
                                 "damaged: none", "not stored (no record format): none"}) {
        EXPECT_NE(decode.out.find(expected), std::string::npos) << expected << "\n" << decode.out;
    }
}

// A whole RTCM 3 frame of message 4094 (proprietary), which neither command reads.
std::vector<unsigned char> ProprietaryFrame() {
    std::vector<unsigned char> frame = {0xD3, 0x00, 0x02, 0xFF, 0xE0};
    const std::uint32_t crc = rtcm::Crc24q(frame);
    for (const int shift : {16, 8, 0}) {
        frame.push_back(static_cast<unsigned char>(crc >> shift));
    }
    return frame;
}

// The exit codes both commands share, for each kind of input.
TEST(DecodeCommands, DecodeAndFromRtcmExitAlikeForEachKindOfInput) {
    const auto groups = FrameGroups();
    const std::vector<unsigned char> cut(groups[3].begin(), groups[3].begin() + 20);
    struct Case {
        const char* name;
        std::vector<unsigned char> stream;
        int code;
        const char* inErr;  // expected on standard error ("" for nothing in particular)
        bool kept;          // whether the record file was written
    };
    const Case cases[] = {
        {"whole frames", Concatenate({groups[0], groups[1], groups[3]}), 0, "", true},
        {"NMEA and comment lines between frames",
         Concatenate({Text("# a log\n$GPGGA,1*00\r\n"), groups[0], Text("$GPRMC,2*00\r\n"),
                      groups[1], Text("#\n")}),
         0, "", true},
        {"a cut frame at the very end", Concatenate({groups[0], groups[1], cut}), 0, "", true},
        {"a bad checksum inside", Concatenate({groups[0], Flipped(groups[1]), groups[2]}), 1,
         "inside the input were damaged", true},
        {"a frame cut short by the next", Concatenate({groups[0], cut, groups[2]}), 1,
         "inside the input were damaged", true},
        {"no frame at all", Text("$GPGGA,1*00\r\nhello\n"), 1,
         "no RTCM 3 frame found: nothing decoded", false},
        {"whole frames of no message read", Concatenate({ProprietaryFrame(), ProprietaryFrame()}),
         1, "2 RTCM 3 frames, none with a message this decoder reads: nothing decoded", false},
    };
    for (const Case& item : cases) {
        for (const char* command : {"decode", "from-rtcm"}) {
            SCOPED_TRACE(std::string(item.name) + ", " + command);
            const std::string input = WriteBytes("decode-kinds.rtcm3", item.stream);
            const std::string gnr = TempPath("decode-kinds.gnr");
            std::remove(gnr.c_str());
            const std::string receiver =
                command == std::string("decode") ? " --receiver rtcm3" : "";
            const Outcome outcome = RunGnRecord(std::string(command) + " " + input + receiver +
                                                " --out " + gnr + " --time 2012/10/13");
            EXPECT_EQ(outcome.code, item.code) << outcome.err << outcome.out;
            EXPECT_NE(outcome.err.find(item.inErr), std::string::npos) << outcome.err;
            EXPECT_EQ(!Slurp(gnr).empty(), item.kept);
        }
    }
}

// Every epoch undated: both commands say to give --time and leave an earlier file as it was.
TEST(DecodeCommands, UndatedEpochsAskForTheDate) {
    const auto groups = FrameGroups();
    const std::string input =
        WriteBytes("decode-undated.rtcm3", Concatenate({groups[0], groups[1]}));
    const std::string earlier = WriteBytes("decode-undated.gnr", {0x01, 0x02});
    for (const std::string command : {"decode --receiver rtcm3", "from-rtcm"}) {
        SCOPED_TRACE(command);
        const Outcome outcome = RunGnRecord(command + " " + input + " --out " + earlier);
        EXPECT_EQ(outcome.code, 1) << outcome.err;
        EXPECT_NE(outcome.err.find("no epoch could be dated: give --time"), std::string::npos)
            << outcome.err;
        EXPECT_EQ(Slurp(earlier), std::string("\x01\x02"));
        // The report names no file as written.
        EXPECT_EQ(outcome.out.find(" -> "), std::string::npos) << outcome.out;
        EXPECT_NE(outcome.out.find(earlier + " not written"), std::string::npos) << outcome.out;
    }
}

TEST(DecodeCommands, WrongCommandLinesAndFailingFilesHaveTheirExitCodes) {
    const auto groups = FrameGroups();
    const std::string input = WriteBytes("decode-errors.rtcm3", groups[0]);
    const std::string gnr = TempPath("decode-errors.gnr");
    const std::string missing = TempPath("decode-errors-missing");
    const std::string out = " --out " + gnr;
    struct Case {
        std::string arguments;
        int code;
        std::string inErr;
    };
    const Case cases[] = {
        {"decode " + input + out, 2, "--receiver is required"},
        {"decode " + input + " --receiver" + out, 2, "is required"},
        {"decode " + input + " --receiver UBX" + out, 2, "no receiver type \"UBX\""},
        {"decode " + input + " --receiver 4" + out, 2, "no receiver type \"4\""},
        {"decode " + input + " --receiver sim-gps-dual" + out, 2, "a simulated receiver"},
        {"decode " + input + " --receiver rtcm3", 2, "--out is required"},
        {"decode --receiver rtcm3" + out, 2, "input is required"},
        {"decode " + input + " --receiver rtcm3" + out + " --time 2012/13/45", 2,
         "--time wants a date"},
        {"decode " + input + " --receiver rtcm3" + out + " --reconnect", 2,
         "--reconnect is for a live input"},
        {"decode tcp://host --receiver rtcm3" + out, 2, "tcp://"},
        {"decode serial:///dev/ttyS0?baud=12345 --receiver rtcm3" + out, 2, "12345"},
        {"decode http://host/x --receiver rtcm3" + out, 2, "http://"},
        {"decode " + input + " --receiver rtcm3 --out " + input, 2, "same file"},
        {"decode " + missing + " --receiver rtcm3" + out, 3, missing},
        {"decode " + input + " --receiver rtcm3 --out " + missing + "/x.gnr --time 2012/10/13", 3,
         missing},
        // Port 1 on loopback: nothing listens there.
        {"decode tcp://127.0.0.1:1 --receiver rtcm3" + out, 3, "cannot connect"},
        {"decode --help", 0, ""},
        {"receivers --help", 0, ""},
        {"receivers --xml", 2, "--xml"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.arguments);
        const Outcome outcome = RunGnRecord(item.arguments);
        EXPECT_EQ(outcome.code, item.code) << outcome.err;
        EXPECT_NE(outcome.err.find(item.inErr), std::string::npos) << outcome.err;
    }
}

// A receiver type whose decoder this build does not hold is listed as such, and decoding with it
// is a wrong command line.
TEST(DecodeCommands, ATypeNotInThisBuildIsAWrongCommandLine) {
    const std::string input = WriteBytes("decode-unbuilt.bin", {0x01});
    const Outcome listing = RunGnRecord("receivers");
    ASSERT_EQ(listing.code, 0);
    for (const std::string name : {"ubx", "novatel", "javad"}) {
        SCOPED_TRACE(name);
        const std::size_t line = listing.out.find("  " + name + " ");
        ASSERT_NE(line, std::string::npos) << listing.out;
        const std::string row = listing.out.substr(line, listing.out.find('\n', line) - line);
        const bool built = row.find("(not in this build)") == std::string::npos;
        const Outcome outcome = RunGnRecord("decode " + input + " --receiver " + name + " --out " +
                                            TempPath("decode-unbuilt.gnr"));
        if (built) {
            EXPECT_NE(outcome.code, 2) << outcome.err;
        } else {
            EXPECT_EQ(outcome.code, 2) << outcome.err;
            EXPECT_NE(outcome.err.find("its decoder is not in this build"), std::string::npos)
                << outcome.err;
        }
    }
}

pid_t SpawnGnRecord(std::vector<std::string> args, const std::string& report,
                    const std::string& errors) {
    args.insert(args.begin(), GNRECORD_PROGRAM);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Sends `signal` to the process started as `pid` and waits for it, at most about 20 s.
int StopAndWait(pid_t pid, int signal) {
    ::kill(pid, signal);
    int status = 0;
    for (int step = 0; step < 1000; ++step) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

// A TCP input that drops and comes back silent: with --reconnect, SIGINT or SIGTERM ends the
// run, exit 0, with every epoch of the first connection in the file.
TEST(DecodeCommands, AStopSignalEndsALiveInputWithEverythingKept) {
    const auto groups = FrameGroups();
    const std::vector<unsigned char> frames = Concatenate({groups[0], groups[1], groups[2]});
    const std::string expected = TempPath("decode-live-file.gnr");
    const std::string file = WriteBytes("decode-live.rtcm3", frames);
    ASSERT_EQ(
        RunGnRecord("decode " + file + " --receiver rtcm3 --out " + expected + " --time 2012/10/13")
            .code,
        0);
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const int port = FreeLoopbackPort();
        LoopbackServer server(port, {{std::string(frames.begin(), frames.end())},
                                     {"", false, std::chrono::milliseconds(30000)}});
        ASSERT_TRUE(server.Listening());
        const std::string gnr = TempPath("decode-live.gnr");
        const std::string report = TempPath("decode-live.out");
        const std::string errors = TempPath("decode-live.err");
        const pid_t pid =
            SpawnGnRecord({"decode", "tcp://127.0.0.1:" + std::to_string(port), "--receiver",
                           "rtcm3", "--reconnect", "--out", gnr, "--time", "2012/10/13"},
                          report, errors);
        ASSERT_GT(pid, 0);
        // The second connection comes once the first was read to its end.
        const bool second = server.WaitForAccepted(2);
        const int status = StopAndWait(pid, signal);
        EXPECT_TRUE(second) << server.Accepted();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << Slurp(errors);
        const std::string printed = Slurp(report);
        EXPECT_NE(printed.find(signal == SIGINT ? "stopped by SIGINT" : "stopped by SIGTERM"),
                  std::string::npos)
            << printed;
        EXPECT_NE(printed.find("gaps: 1 ("), std::string::npos) << printed;
        EXPECT_EQ(Slurp(gnr), Slurp(expected));
        for (const std::string& path : {gnr, report, errors}) {
            std::remove(path.c_str());
        }
    }
}

// Navigation bits that fail their own checks inside whole frames (a GPS subframe whose parity
// fails, a GLONASS string whose Hamming code fails) are the radio link's errors, routine as a
// satellite sets: skipped and counted, and the run still succeeds.
TEST(DecodeCommands, NavigationBitsFailingTheirOwnChecksAreSkippedNotDamage) {
    const ubx::RawxMeasurement g5{.pr = 2.1e7, .cp = 1.1e8, .svId = 5, .lockMs = 5000, .cno = 45};
    Bytes stream = ubx::Rawx(100.0, 2100, {g5});
    ubx::Append(stream, ubx::Sfrbx(0, 5, 0, std::vector<std::uint32_t>(10, 0x12345678U)));
    ubx::Append(stream, ubx::Sfrbx(6, 4, 7 + 1, {0x0A123456U, 0x789ABCDEU, 0x0F0F0000U, 0}));
    ubx::Append(stream, ubx::Rawx(101.0, 2100, {g5}));
    const std::string input = WriteBytes("decode-navigation-bits.ubx", stream);
    const Outcome outcome = RunGnRecord("decode " + input + " --receiver ubx --out " +
                                        TempPath("decode-navigation-bits.gnr"));
    EXPECT_EQ(outcome.code, 0) << outcome.err << outcome.out;
    for (const char* expected : {"GPS subframe with a parity error 1",
                                 "GLONASS string with a Hamming error 1", "damaged: none\n"}) {
        EXPECT_NE(outcome.out.find(expected), std::string::npos) << expected << "\n" << outcome.out;
    }
}

// --- The receivers' logs: the exit codes on each real log and on damaged copies ------------

// Every position where `pattern` begins in `bytes`.
std::vector<std::size_t> Occurrences(const Bytes& bytes, const std::string& text) {
    const Bytes pattern(text.begin(), text.end());
    std::vector<std::size_t> found;
    auto at = bytes.begin();
    while ((at = std::search(at, bytes.end(), pattern.begin(), pattern.end())) != bytes.end()) {
        found.push_back(static_cast<std::size_t>(at - bytes.begin()));
        ++at;
    }
    return found;
}

std::uint32_t NovatelCrc(const Bytes& bytes, std::size_t from, std::size_t to) {
    std::uint32_t crc = 0;
    for (std::size_t i = from; i < to; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1U) != 0 ? (crc >> 1) ^ 0xEDB88320U : crc >> 1;
        }
    }
    return crc;
}

// A real log and how its frames look: where they begin, how long they are, where their length
// field is, and a copy of the log no epoch of which can be dated.
struct ReceiverLog {
    const char* receiver;
    const char* file;
    bool rtklib;        // in rtklib's data, else in the project's test data
    std::string start;  // what each frame (GREIS: each epoch's first message) begins with
    std::size_t lying;  // the frame, counted from the last, whose length is made to lie
    std::function<std::size_t(const Bytes&, std::size_t)> length;  // of the frame at an offset
    std::function<void(Bytes&, std::size_t)> lie;  // sets the frame's length beyond the data
    std::function<Bytes(const Bytes&)> undated;
    const char* undatedError;
    const char* undatedReason;  // under which the report counts what could not be dated
    const char* dating;         // the --time that dates the undated copy ("" where none can)
};

std::size_t UbxLength(const Bytes& bytes, std::size_t at) {
    return 8 + (bytes[at + 4] | static_cast<std::size_t>(bytes[at + 5]) << 8);
}

std::size_t NovatelLength(const Bytes& bytes, std::size_t at) {
    return bytes[at + 3] + (bytes[at + 8] | static_cast<std::size_t>(bytes[at + 9]) << 8) + 4;
}

std::size_t GreisLength(const Bytes& bytes, std::size_t at) {
    return 5 + std::stoul(std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at + 2),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(at + 5)),
                          nullptr, 16);
}

// The log's frames again, each RXM-RAW and RXM-RAWX of week 0: the receiver knew no time.
Bytes UbxOfWeekZero(const Bytes& log) {
    Bytes stream;
    for (UbxFrame frame : UbxFrames(log)) {
        if (frame.messageClass == 0x02 && (frame.id == 0x10 || frame.id == 0x15)) {
            const std::size_t week = frame.id == 0x10 ? 4 : 8;
            frame.payload[week] = 0;
            frame.payload[week + 1] = 0;
        }
        const Bytes whole = ubx::Frame(frame.messageClass, frame.id, frame.payload);
        stream.insert(stream.end(), whole.begin(), whole.end());
    }
    return stream;
}

// The log with every whole frame's time status UNKNOWN and its week 0.
Bytes NovatelOfUnknownTime(const Bytes& log) {
    Bytes stream = log;
    for (const std::size_t at : Occurrences(log, std::string("\xAA\x44\x12", 3))) {
        const std::size_t length = NovatelLength(log, at);
        if (at + length > log.size() ||
            NovatelCrc(log, at, at + length - 4) !=
                (log[at + length - 4] | log[at + length - 3] << 8 | log[at + length - 2] << 16 |
                 static_cast<std::uint32_t>(log[at + length - 1]) << 24)) {
            continue;
        }
        stream[at + 13] = 20;  // UNKNOWN
        stream[at + 14] = 0;
        stream[at + 15] = 0;
        const std::uint32_t crc = NovatelCrc(stream, at, at + length - 4);
        for (std::size_t k = 0; k < 4; ++k) {
            stream[at + length - 4 + k] = static_cast<unsigned char>(crc >> (8 * k));
        }
    }
    return stream;
}

// The log without its receiver-date messages: times of day alone.
Bytes GreisWithoutDates(const Bytes& log) {
    Bytes stream;
    std::size_t from = 0;
    for (const std::size_t at : Occurrences(log, "RD006")) {
        stream.insert(stream.end(), log.begin() + static_cast<std::ptrdiff_t>(from),
                      log.begin() + static_cast<std::ptrdiff_t>(at));
        from = at + GreisLength(log, at);
    }
    stream.insert(stream.end(), log.begin() + static_cast<std::ptrdiff_t>(from), log.end());
    return stream;
}

const std::vector<ReceiverLog>& ReceiverLogs() {
    static const std::vector<ReceiverLog> logs = {
        {"ubx", "ubx_20080526.ubx", true, "\xB5\x62", 5, UbxLength,
         [](Bytes& b, std::size_t at) { b[at + 4] = b[at + 5] = 0xFF; }, UbxOfWeekZero,
         "did not know the time", "unknown time", ""},
        {"ubx", "ublox-neo-m8t.log", false, "\xB5\x62", 5, UbxLength,
         [](Bytes& b, std::size_t at) { b[at + 4] = b[at + 5] = 0xFF; }, UbxOfWeekZero,
         "did not know the time", "unknown time", ""},
        {"novatel", "oemv_200911218.gps", true, "\xAA\x44\x12", 5, NovatelLength,
         [](Bytes& b, std::size_t at) { b[at + 8] = b[at + 9] = 0xFF; }, NovatelOfUnknownTime,
         "did not know the time", "unknown time", ""},
        {"javad", "javad_20110115.jps", true, "~~005", 1, GreisLength,
         [](Bytes& b, std::size_t at) { b[at + 2] = b[at + 3] = b[at + 4] = 'F'; },
         GreisWithoutDates, "give --time", "no time reference", "2011/01/15"},
    };
    return logs;
}

std::optional<Bytes> ReadLog(const ReceiverLog& log) {
    namespace fs = std::filesystem;
    std::vector<fs::path> candidates;
    if (!log.rtklib) {
        candidates.push_back(fs::path(GNDECODER_SOURCE_DIR) / "tests/data/receiver-logs" /
                             log.file);
    } else if (const char* given = std::getenv("GNDECODER_RTKLIB_DATA")) {
        candidates.push_back(fs::path(given) / "rcvraw" / log.file);
        candidates.push_back(fs::path(given) / log.file);
    }
    candidates.push_back(fs::path(GNDECODER_SOURCE_DIR) / "build/rtklib-data/rcvraw" / log.file);
    for (const fs::path& path : candidates) {
        if (fs::exists(path)) {
            const std::string text = Slurp(path.string());
            return Bytes(text.begin(), text.end());
        }
    }
    return std::nullopt;
}

// Each receiver's real log (every one ends inside a frame) and copies of it: whole, a flipped
// checksum inside, garbage and other traffic between frames, a length beyond the data, no frame
// at all, no epoch that can be dated. decode exits by the rules from-rtcm shares and its report
// counts why.
TEST(DecodeCommands, ReceiverLogsAndTheirDamagedCopiesExitByTheRules) {
    const Outcome listing = RunGnRecord("receivers");
    ASSERT_EQ(listing.code, 0);
    std::string missing;
    for (const ReceiverLog& log : ReceiverLogs()) {
        const std::optional<Bytes> bytes = ReadLog(log);
        if (!bytes) {
            missing += std::string(missing.empty() ? "" : ", ") + log.file;
            continue;
        }
        const std::size_t row = listing.out.find("  " + std::string(log.receiver) + " ");
        if (listing.out.substr(row, listing.out.find('\n', row) - row).find("not in this") !=
            std::string::npos) {
            continue;
        }
        // The frames, from the last (the one the end cut) back.
        std::vector<std::size_t> starts = Occurrences(*bytes, log.start);
        ASSERT_GT(starts.size(), log.lying + 2) << log.file;
        const std::size_t cut =
            log.start == "~~005" ? Occurrences(*bytes, "\n").back() + 1 : starts.back();
        const std::size_t middle =
            *std::lower_bound(starts.begin(), starts.end(), bytes->size() / 2);
        const std::size_t lying = starts[starts.size() - 1 - log.lying];

        const Bytes whole(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(cut));
        Bytes flipped = *bytes;
        flipped[middle + log.length(*bytes, middle) - 1] ^= 0x01;  // the frame's last check byte
        Bytes garbage(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(middle));
        const std::string traffic =
            std::string("\x00\xFF\x13\x80 garbage \x01", 14) + "$GPGGA,1*00\r\n# a comment line\n";
        garbage.insert(garbage.end(), traffic.begin(), traffic.end());
        garbage.insert(garbage.end(), bytes->begin() + static_cast<std::ptrdiff_t>(middle),
                       bytes->end());
        Bytes beyond = *bytes;
        log.lie(beyond, lying);

        struct Case {
            const char* name;
            Bytes stream;
            std::string time;
            int code;
            const char* inErr;
            std::vector<const char*> inOut;
        };
        const std::vector<Case> cases = {
            {"as recorded, cut at the end", *bytes, "", 0, "", {"damaged: cut frame 1\n"}},
            {"whole frames", whole, "", 0, "", {"damaged: none\n"}},
            {"a flipped checksum inside",
             flipped,
             "",
             1,
             "inside the input were damaged",
             {"bad checksum 1", "cut frame 1"}},
            {"garbage and other traffic between frames",
             garbage,
             "",
             0,
             "",
             {"damaged: cut frame 1\n"}},
            {"a length beyond the data",
             beyond,
             "",
             1,
             "inside the input were damaged",
             {"length beyond the data 1", "cut frame 1"}},
            {"no frame at all",
             Text("$GPGGA,1*00\r\nhello\n"),
             "",
             1,
             "frame found: nothing decoded",
             {}},
            {"no epoch that can be dated",
             log.undated(*bytes),
             "",
             1,
             log.undatedError,
             {log.undatedReason}},
        };
        for (const Case& item : cases) {
            SCOPED_TRACE(std::string(log.file) + ": " + item.name);
            const std::string input = WriteBytes("decode-receiver.log", item.stream);
            const std::string gnr = TempPath("decode-receiver.gnr");
            std::remove(gnr.c_str());
            const Outcome outcome =
                RunGnRecord("decode " + input + " --receiver " + log.receiver + " --out " + gnr);
            EXPECT_EQ(outcome.code, item.code) << outcome.err << outcome.out;
            EXPECT_NE(outcome.err.find(item.inErr), std::string::npos) << outcome.err;
            for (const char* expected : item.inOut) {
                EXPECT_NE(outcome.out.find(expected), std::string::npos) << expected << "\n"
                                                                         << outcome.out;
            }
            // Records are kept wherever an epoch was dated.
            EXPECT_EQ(!Slurp(gnr).empty(),
                      item.code == 0 || item.inErr == std::string("inside the input were damaged"));
        }
        if (*log.dating != '\0') {
            // The date given dates the epochs the log could not.
            const std::string input = WriteBytes("decode-receiver.log", log.undated(*bytes));
            const Outcome dated =
                RunGnRecord("decode " + input + " --receiver " + log.receiver + " --out " +
                            TempPath("decode-receiver.gnr") + " --time " + log.dating);
            EXPECT_EQ(dated.code, 0) << log.file << dated.err;
        }
    }
    if (!missing.empty()) {
        GTEST_SKIP() << missing
                     << " not found: run scripts/fetch-rtklib-data.sh or set GNDECODER_RTKLIB_DATA";
    }
}

}  // namespace
}  // namespace gn::test
