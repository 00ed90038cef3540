// gnrecord publish and subscribe, and gndecoder-demo --publish, run as a user would against a
// server the test starts.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "GnDecoder/records/RecordBytes.h"
#include "GnDecoder/status/StationInfoBlock.h"
#include "NatsServer.h"
#include "StreamTestSupport.h"

namespace gn::test {
namespace {

struct Outcome {
    int code = -1;
    std::string output;  // standard output and error together
};

Outcome RunProgram(const std::string& command) {
    Outcome outcome;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return outcome;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        outcome.output.append(buffer, got);
    }
    const int status = pclose(pipe);
    outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// A program started in the background with its output in a file, stopped by its process id.
class Child {
public:
    Child(const std::vector<std::string>& arguments, const std::filesystem::path& log) {
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Running() {
        int status = 0;
        if (pid_ <= 0 || waitpid(pid_, &status, WNOHANG) == 0) {
            return pid_ > 0;
        }
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
        return false;
    }
    void Signal(int signal) const {
        if (pid_ > 0) {
            kill(pid_, signal);
        }
    }
    // The exit code, waiting at most `limit` (then killed: -1).
    int Wait(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (Running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (Running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return -1;
        }
        return code_;
    }

private:
    pid_t pid_ = -1;
    int code_ = -1;
};

std::vector<unsigned char> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The records of a record file, each as its bytes.
std::vector<std::vector<unsigned char>> RecordsOf(const std::filesystem::path& path) {
    std::vector<std::vector<unsigned char>> records;
    RecordFileReader reader(path.string());
    while (std::optional<RecordFileRecord> record = reader.Next()) {
        records.emplace_back(record->bytes.begin(), record->bytes.end());
    }
    EXPECT_FALSE(reader.Fault()) << path;
    return records;
}

std::string ReadText(const std::filesystem::path& path) {
    const std::vector<unsigned char> bytes = ReadAll(path);
    return {bytes.begin(), bytes.end()};
}

// The size of the temporary output beside `target` (0 while there is none).
std::uintmax_t PartialSize(const std::filesystem::path& target) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), error)) {
        if (entry.path().filename().string().rfind(target.filename().string() + ".partial-", 0) ==
            0) {
            return entry.file_size(error);
        }
    }
    return 0;
}

class StreamProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (NatsServerProgram().empty()) {
            GTEST_SKIP() << "nats-server is not installed";
        }
        server_ = std::make_unique<NatsServer>(folder_.Path(), "programs");
        std::string error;
        ASSERT_TRUE(server_->Start(error)) << error;
    }

    // A record file of `epochs` observation epochs with an ephemeris after every tenth.
    std::filesystem::path WriteRecords(const std::string& name, int epochs) {
        std::filesystem::path path = folder_.Path() / name;
        RecordFileWriter writer;
        EXPECT_TRUE(writer.Open(path.string())) << writer.Error();
        for (int t = 0; t < epochs; ++t) {
            RawObsBlock* epoch = MakeEpoch(8, t);
            EXPECT_TRUE(writer.Write(*epoch));
            epoch->Delete();
            if (t % 10 == 9) {
                RawEphBlock* eph = MakeEphemeris(t / 10 + 1, 1);
                EXPECT_TRUE(writer.Write(*eph));
                eph->Delete();
            }
        }
        EXPECT_TRUE(writer.Commit()) << writer.Error();
        return path;
    }

    TempFolder folder_;
    std::unique_ptr<NatsServer> server_;
};

TEST_F(StreamProgramTest, GnRecordPublishesAFileAndSubscribesItBackByteForByte) {
    const std::filesystem::path in = WriteRecords("in.gnr", 50);
    // Credentials in the URL are accepted by this open server and must never be shown.
    const std::string url = "nats://gn:top-secret@" + server_->Url().substr(7);
    const std::string gnrecord = GNRECORD_PROGRAM;

    Outcome published = RunProgram(gnrecord + " publish " + in.string() + " " + url +
                                   " --station PROG --network net");
    EXPECT_EQ(published.code, 0) << published.output;
    EXPECT_NE(published.output.find("55 records"), std::string::npos) << published.output;
    EXPECT_EQ(published.output.find("top-secret"), std::string::npos) << published.output;

    // Published again: stored once.
    Outcome again = RunProgram(gnrecord + " publish " + in.string() + " " + url +
                               " --station PROG --network net");
    EXPECT_EQ(again.code, 0) << again.output;
    EXPECT_NE(again.output.find("(55 already stored)"), std::string::npos) << again.output;

    const std::filesystem::path out = folder_.Path() / "out.gnr";
    Outcome subscribed =
        RunProgram(gnrecord + " subscribe " + url + " --filter 'gn.net.PROG.>' --out " +
                   out.string() + " --count 55");
    EXPECT_EQ(subscribed.code, 0) << subscribed.output;
    EXPECT_EQ(subscribed.output.find("top-secret"), std::string::npos) << subscribed.output;
    EXPECT_EQ(ReadAll(out), ReadAll(in));

    // Without --count: everything the filter holds, until the stream is quiet.
    const std::filesystem::path epochsOnly = folder_.Path() / "obs.gnr";
    Outcome quiet = RunProgram(gnrecord + " subscribe " + url + " --filter gn.net.PROG.obs --out " +
                               epochsOnly.string() + " --idle 1");
    EXPECT_EQ(quiet.code, 0) << quiet.output;
    EXPECT_NE(quiet.output.find("50 records"), std::string::npos) << quiet.output;

    // A durable consumer keeps its place: a second run finds nothing new.
    std::string durableCommand = gnrecord;
    durableCommand.append(" subscribe ").append(url);
    durableCommand.append(" --filter 'gn.net.PROG.>' --durable prog --duration 1s --out ");
    durableCommand.append((folder_.Path() / "durable.gnr").string());
    for (const char* expected : {"55 records", "0 records"}) {
        Outcome durable = RunProgram(durableCommand);
        EXPECT_EQ(durable.code, 0) << durable.output;
        EXPECT_NE(durable.output.find(expected), std::string::npos) << durable.output;
    }
}

TEST_F(StreamProgramTest, GnRecordPublishesWhatPrecedesADamagedRecordAndSaysWhere) {
    const std::filesystem::path path = WriteRecords("damaged.gnr", 20);
    {
        std::ofstream append(path, std::ios::binary | std::ios::app);
        append << "garbage after the good records";
    }
    Outcome published = RunProgram(std::string(GNRECORD_PROGRAM) + " publish " + path.string() +
                                   " " + server_->Url() + " --station DAMG");
    EXPECT_EQ(published.code, 1) << published.output;
    EXPECT_NE(published.output.find("22 records"), std::string::npos) << published.output;
    EXPECT_NE(published.output.find("offset"), std::string::npos) << published.output;

    // No server there: a clear error, without the password.
    Outcome refused = RunProgram(std::string(GNRECORD_PROGRAM) + " publish " + path.string() +
                                 " nats://gn:top-secret@127.0.0.1:1 --station DAMG");
    EXPECT_EQ(refused.code, 5) << refused.output;
    EXPECT_NE(refused.output.find("nats://gn:***@127.0.0.1:1"), std::string::npos)
        << refused.output;
    EXPECT_EQ(refused.output.find("top-secret"), std::string::npos) << refused.output;

    Outcome wrongDuration = RunProgram(std::string(GNRECORD_PROGRAM) + " subscribe " +
                                       server_->Url() + " --out x.gnr --duration soon");
    EXPECT_EQ(wrongDuration.code, 2) << wrongDuration.output;
}

TEST_F(StreamProgramTest, DemoPublishesANetworkOfStations) {
    Outcome demo = RunProgram(std::string(DEMO_PROGRAM) + " --publish " + server_->Url() +
                              " --stations 3 --duration 10m --network demo");
    EXPECT_EQ(demo.code, 0) << demo.output;
    EXPECT_NE(demo.output.find("3 stations"), std::string::npos) << demo.output;
    EXPECT_NE(demo.output.find(" 0 not stored"), std::string::npos) << demo.output;

    std::string error;
    auto connection = Connect(server_->Url(), error);
    ASSERT_NE(connection, nullptr) << error;
    stream::SubscriberOptions options;
    options.filter = "gn.demo.STA002.obs";
    stream::Subscriber subscriber(*connection, options);
    int epochs = 0;
    for (int round = 0; round < 100 && epochs < 600; ++round) {
        const int got = subscriber.Poll([](const stream::Delivery&) { return true; }, 600, 500);
        if (got <= 0) {
            break;
        }
        epochs += got;
    }
    EXPECT_EQ(epochs, 600);  // one epoch per second of the ten minutes
}

// A real receiver log through --input is published as the one station STA001: every record
// that gnrecord decode stores of it, each epoch once; more stations than one, or a log without
// a frame of its type, are refused.
TEST_F(StreamProgramTest, DemoPublishesADecodedStream) {
    const std::string log =
        std::string(GNDECODER_SOURCE_DIR) + "/tests/data/receiver-logs/ublox-neo-m8t.log";
    const std::string demo = std::string(DEMO_PROGRAM) + " --publish " + server_->Url() +
                             " --network real --receiver ubx --input ";
    const Outcome published = RunProgram(demo + log);
    EXPECT_EQ(published.code, 0) << published.output;
    for (const char* expected :
         {"1 station, STA001, decoded from u-blox UBX stream ", "39 records for gn.real.STA001",
          "39 published (0 already stored), 0 not stored"}) {
        EXPECT_NE(published.output.find(expected), std::string::npos) << expected << "\n"
                                                                      << published.output;
    }

    std::string error;
    auto connection = Connect(server_->Url(), error);
    ASSERT_NE(connection, nullptr) << error;
    stream::SubscriberOptions options;
    options.filter = "gn.real.STA001.obs";
    stream::Subscriber subscriber(*connection, options);
    int epochs = 0;
    for (int round = 0; round < 100 && epochs < 40; ++round) {
        const int got = subscriber.Poll([](const stream::Delivery&) { return true; }, 100, 500);
        if (got <= 0) {
            break;
        }
        epochs += got;
    }
    EXPECT_EQ(epochs, 39);

    const Outcome stations = RunProgram(demo + log + " --stations 3");
    EXPECT_EQ(stations.code, 2) << stations.output;
    EXPECT_NE(stations.output.find("--stations is for the simulator"), std::string::npos)
        << stations.output;
    const std::filesystem::path text = folder_.Path() / "text.ubx";
    std::ofstream(text) << "no frame\n";
    const Outcome empty = RunProgram(demo + text.string());
    EXPECT_EQ(empty.code, 1) << empty.output;
    EXPECT_NE(empty.output.find("no u-blox UBX frame found: nothing decoded"), std::string::npos)
        << empty.output;
}

// The records of `in` published by gnrecord as station KILL; the input's records.
std::vector<std::vector<unsigned char>> PublishAs(const std::filesystem::path& in,
                                                  const std::string& url,
                                                  const std::string& station) {
    const Outcome published = RunProgram(std::string(GNRECORD_PROGRAM) + " publish " + in.string() +
                                         " " + url + " --station " + station);
    EXPECT_EQ(published.code, 0) << published.output;
    return RecordsOf(in);
}

// Waits (bounded) until the subscriber has written part of its output.
bool WaitForPartialOutput(Child& child, const std::filesystem::path& out) {
    for (int i = 0; i < 3000 && child.Running(); ++i) {
        if (PartialSize(out) > 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void ExpectSameRecords(std::vector<std::vector<unsigned char>> got,
                       std::vector<std::vector<unsigned char>> expected) {
    EXPECT_EQ(got.size(), expected.size());
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(got == expected) << "the records differ";
    EXPECT_TRUE(std::adjacent_find(got.begin(), got.end()) == got.end()) << "a record twice";
}

std::vector<std::string> SubscribeArguments(const std::string& url, const std::string& filter,
                                            const std::filesystem::path& out,
                                            const std::string& durable, const std::string& idle) {
    std::vector<std::string> arguments = {GNRECORD_PROGRAM, "subscribe", url,
                                          "--filter",       filter,      "--out",
                                          out.string(),     "--idle",    idle};
    if (!durable.empty()) {
        arguments.insert(arguments.end(), {"--durable", durable});
    }
    return arguments;
}

struct ConsumerCase {
    const char* name;
    std::string durable;  // empty: an ephemeral consumer
};

void PrintTo(const ConsumerCase& c, std::ostream* os) {
    *os << c.name;
}

class SubscribeServerKilledTest : public StreamProgramTest,
                                  public ::testing::WithParamInterface<ConsumerCase> {};

// The server SIGKILLed in the middle of a subscription and restarted on its port and store:
// the subscriber waits for it, continues where its consumer was and writes every record once.
TEST_P(SubscribeServerKilledTest, WaitsForTheRestartedServerAndWritesEveryRecordOnce) {
    const auto expected = PublishAs(WriteRecords("kill-in.gnr", 20000), server_->Url(), "KILL");
    const std::filesystem::path out = folder_.Path() / "kill-out.gnr";
    const std::filesystem::path log = folder_.Path() / "kill.log";
    Child subscriber(
        SubscribeArguments(server_->Url(), "gn.net.KILL.>", out, GetParam().durable, "5"), log);
    ASSERT_TRUE(WaitForPartialOutput(subscriber, out)) << ReadText(log);
    ASSERT_TRUE(subscriber.Running()) << "the server is killed in the middle of the run";
    server_->Kill();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::string error;
    ASSERT_TRUE(server_->Start(error)) << error;

    EXPECT_EQ(subscriber.Wait(std::chrono::seconds(120)), 0) << ReadText(log);
    const std::string output = ReadText(log);
    EXPECT_NE(output.find("22000 records"), std::string::npos) << output;
    ExpectSameRecords(RecordsOf(out), expected);
}

// The server killed and not restarted: after the patience, exit 5 with what was written kept
// and how many records may be missing.
TEST_P(SubscribeServerKilledTest, GivesUpAfterThePatienceSayingWhatMayBeMissing) {
    const auto expected = PublishAs(WriteRecords("lost-in.gnr", 20000), server_->Url(), "LOST");
    const std::filesystem::path out = folder_.Path() / "lost-out.gnr";
    const std::filesystem::path log = folder_.Path() / "lost.log";
    Child subscriber(
        SubscribeArguments(server_->Url(), "gn.net.LOST.>", out, GetParam().durable, "5"), log);
    ASSERT_TRUE(WaitForPartialOutput(subscriber, out)) << ReadText(log);
    server_->Kill();

    EXPECT_EQ(subscriber.Wait(std::chrono::seconds(120)), 5) << ReadText(log);
    const std::string output = ReadText(log);
    EXPECT_NE(output.find("stayed away for 30 s"), std::string::npos) << output;
    EXPECT_NE(output.find("may be missing"), std::string::npos) << output;
    const auto written = RecordsOf(out);
    EXPECT_GT(written.size(), 0u);
    EXPECT_LT(written.size(), expected.size());
    EXPECT_NE(output.find(std::to_string(written.size()) + " records are in"), std::string::npos)
        << output;
}

INSTANTIATE_TEST_SUITE_P(Consumers, SubscribeServerKilledTest,
                         ::testing::Values(ConsumerCase{"Ephemeral", ""},
                                           ConsumerCase{"Durable", "keeper"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SignalCase {
    const char* name;
    int signal;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

class SubscribeStoppedTest : public StreamProgramTest,
                             public ::testing::WithParamInterface<SignalCase> {};

// SIGINT or SIGTERM: the records written so far are committed, the summary says so, exit 0;
// the durable consumer's next run delivers exactly the others.
TEST_P(SubscribeStoppedTest, KeepsWhatWasWrittenAndTheNextRunGetsTheRest) {
    const auto expected = PublishAs(WriteRecords("stop-in.gnr", 20000), server_->Url(), "STOP");
    const std::filesystem::path first = folder_.Path() / "first.gnr";
    const std::filesystem::path log = folder_.Path() / "stop.log";
    Child subscriber(SubscribeArguments(server_->Url(), "gn.net.STOP.>", first, "resume", "30"),
                     log);
    ASSERT_TRUE(WaitForPartialOutput(subscriber, first)) << ReadText(log);
    subscriber.Signal(GetParam().signal);
    EXPECT_EQ(subscriber.Wait(std::chrono::seconds(60)), 0) << ReadText(log);
    const std::string output = ReadText(log);
    EXPECT_NE(output.find(std::string("stopped by ") + GetParam().name), std::string::npos)
        << output;
    const auto firstRecords = RecordsOf(first);
    EXPECT_GT(firstRecords.size(), 0u);

    const std::filesystem::path second = folder_.Path() / "second.gnr";
    std::string command = std::string(GNRECORD_PROGRAM) + " subscribe " + server_->Url() +
                          " --filter 'gn.net.STOP.>' --durable resume --idle 1 --out " +
                          second.string();
    const Outcome rest = RunProgram(command);
    EXPECT_EQ(rest.code, 0) << rest.output;
    std::vector<std::vector<unsigned char>> all = firstRecords;
    const auto secondRecords = RecordsOf(second);
    all.insert(all.end(), secondRecords.begin(), secondRecords.end());
    ExpectSameRecords(all, expected);
}

INSTANTIATE_TEST_SUITE_P(Signals, SubscribeStoppedTest,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT},
                                           SignalCase{"SIGTERM", SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every name that becomes part of a subject or a request is refused before connecting (the
// URL leads nowhere: a check after connecting would exit 5).
TEST(StreamProgramNames, UnusableNamesAreAWrongCommandLine) {
    TempFolder folder;
    const std::filesystem::path file = folder.Path() / "names.gnr";
    {
        RecordFileWriter writer;
        ASSERT_TRUE(writer.Open(file.string()));
        RawObsBlock* epoch = MakeEpoch(1, 0);
        ASSERT_TRUE(writer.Write(*epoch));
        epoch->Delete();
        ASSERT_TRUE(writer.Commit());
    }
    const std::string gnrecord = GNRECORD_PROGRAM;
    const std::string publish = gnrecord + " publish " + file.string() + " nats://127.0.0.1:1 ";
    const std::string subscribe = gnrecord + " subscribe nats://127.0.0.1:1 --out " +
                                  (folder.Path() / "o.gnr").string() + " ";
    const std::string demo = std::string(DEMO_PROGRAM) + " --publish nats://127.0.0.1:1 ";
    const std::vector<std::string> commands = {
        publish + "--station A.B",
        publish + "--station '*'",
        publish + "--station '>'",
        publish + "--station ''",
        publish + "--station 'A B'",
        publish + "--station $'A\\tB'",
        publish + "--station $'A\\x01'",
        publish + "--station 'Zürich'",
        publish + "--station OK --network 'x>'",
        publish + "--station OK --network a.b",
        publish + "--station OK --stream 'G N'",
        subscribe + "--filter 'gn.a b.>'",
        subscribe + "--filter 'gn.>.obs'",
        subscribe + "--filter 'gn..obs'",
        subscribe + "--filter 'gn.x>'",
        subscribe + "--durable a.b",
        subscribe + "--durable '>'",
        subscribe + "--stream ''",
        demo + "--network 'x>'",
        demo + "--network A.B",
    };
    for (const std::string& command : commands) {
        const Outcome outcome = RunProgram("bash -c \"" + command + "\"");
        EXPECT_EQ(outcome.code, 2) << command << "\n" << outcome.output;
        EXPECT_NE(outcome.output.find("cannot be used"), std::string::npos) << command << "\n"
                                                                            << outcome.output;
    }
}

// A URL of another scheme is a wrong command line; a CA file that cannot be read is a file
// error, both before anything connects.
TEST(StreamProgramNames, ForeignUrlsAndUnreadableCaFilesAreRefusedBeforeConnecting) {
    TempFolder folder;
    const std::string out = (folder.Path() / "o.gnr").string();
    const std::string gnrecord = GNRECORD_PROGRAM;
    struct Case {
        std::string command;
        int code;
        const char* inOutput;
    };
    const Case cases[] = {
        {gnrecord + " subscribe http://127.0.0.1:1 --out " + out, 2, "not http://"},
        {gnrecord + " subscribe nats://127.0.0.1:1,ws://127.0.0.1:2 --out " + out, 2, "not ws://"},
        {std::string(DEMO_PROGRAM) + " --publish http://127.0.0.1:1", 2, "not http://"},
        {std::string(DEMO_PROGRAM) + " --publish nats://127.0.0.1:1,ws://127.0.0.1:2", 2,
         "not ws://"},
        {gnrecord + " subscribe tls://127.0.0.1:1 --ca " + (folder.Path() / "none.pem").string() +
             " --out " + out,
         3, "--ca: "},
        {gnrecord + " subscribe tls://127.0.0.1:1 --ca " + folder.Path().string() + " --out " + out,
         3, "--ca: "},
    };
    for (const Case& c : cases) {
        const Outcome outcome = RunProgram(c.command);
        EXPECT_EQ(outcome.code, c.code) << c.command << "\n" << outcome.output;
        EXPECT_NE(outcome.output.find(c.inOutput), std::string::npos) << c.command << "\n"
                                                                      << outcome.output;
    }
}

// The password from a file or the environment, with the user the URL names.
TEST(StreamProgramPasswords, PasswordFromAFileOrTheEnvironment) {
    if (NatsServerProgram().empty()) {
        GTEST_SKIP() << "nats-server is not installed";
    }
    TempFolder folder;
    NatsServer server(folder.Path(), "passwords",
                      "authorization {\n  user: gnuser\n  password: \"right-secret\"\n}\n");
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    const std::string hostPort = server.Url().substr(7);
    const std::filesystem::path records = folder.Path() / "p.gnr";
    {
        RecordFileWriter writer;
        ASSERT_TRUE(writer.Open(records.string()));
        RawObsBlock* epoch = MakeEpoch(2, 0);
        ASSERT_TRUE(writer.Write(*epoch));
        epoch->Delete();
        ASSERT_TRUE(writer.Commit());
    }
    const std::filesystem::path right = folder.Path() / "right";
    const std::filesystem::path wrong = folder.Path() / "wrong";
    std::ofstream(right) << "right-secret\n";
    std::ofstream(wrong) << "wrong-secret\n";

    struct Case {
        const char* name;
        std::string prefix;  // environment
        std::string url;
        std::string options;
        int code;
    };
    const std::string user = "nats://gnuser@" + hostPort;
    const std::vector<Case> cases = {
        {"file", "", user, "--password-file " + right.string(), 0},
        {"environment", "GN_NATS_PASSWORD=right-secret ", user, "", 0},
        {"URL before environment", "GN_NATS_PASSWORD=wrong-secret ",
         "nats://gnuser:right-secret@" + hostPort, "", 0},
        {"wrong file", "", user, "--password-file " + wrong.string(), 5},
        {"wrong environment", "GN_NATS_PASSWORD=wrong-secret ", user, "", 5},
        {"missing file", "", user, "--password-file " + (folder.Path() / "none").string(), 3},
        {"no user in the URL", "", server.Url(), "--password-file " + right.string(), 2},
        {"password twice", "", "nats://gnuser:right-secret@" + hostPort,
         "--password-file " + right.string(), 2},
    };
    for (const Case& c : cases) {
        const Outcome outcome =
            RunProgram(c.prefix + GNRECORD_PROGRAM + " publish " + records.string() + " " + c.url +
                       " --station PW " + c.options);
        EXPECT_EQ(outcome.code, c.code) << c.name << "\n" << outcome.output;
        EXPECT_EQ(outcome.output.find("secret"), std::string::npos) << c.name << outcome.output;
    }
}

// Ids carry a digest: a true repeat is stored once, an epoch repeating a time with other
// content is stored and counted; "published" counts what the server stored.
TEST_F(StreamProgramTest, PublishStoresRecordsRepeatingATimeAndCountsThem) {
    const std::filesystem::path file = folder_.Path() / "repeat.gnr";
    {
        RecordFileWriter writer;
        ASSERT_TRUE(writer.Open(file.string()));
        for (int station : {8, 9, 8}) {  // the same time; the third a true repeat of the first
            RawObsBlock* epoch = MakeEpoch(station, 0);
            ASSERT_TRUE(writer.Write(*epoch));
            epoch->Delete();
        }
        ASSERT_TRUE(writer.Commit());
    }
    const Outcome published = RunProgram(std::string(GNRECORD_PROGRAM) + " publish " +
                                         file.string() + " " + server_->Url() + " --station REP");
    EXPECT_EQ(published.code, 0) << published.output;
    EXPECT_NE(published.output.find("3 records from"), std::string::npos) << published.output;
    EXPECT_NE(published.output.find("3 published"), std::string::npos) << published.output;
    EXPECT_NE(published.output.find("(1 already stored)"), std::string::npos) << published.output;
    EXPECT_NE(published.output.find("1 repeating the time"), std::string::npos) << published.output;

    const std::filesystem::path out = folder_.Path() / "repeat-out.gnr";
    const Outcome subscribed =
        RunProgram(std::string(GNRECORD_PROGRAM) + " subscribe " + server_->Url() +
                   " --filter gn.net.REP.obs --idle 1 --out " + out.string());
    EXPECT_EQ(subscribed.code, 0) << subscribed.output;
    const auto records = RecordsOf(file);
    ExpectSameRecords(RecordsOf(out), {records[0], records[1]});
}

// A wildcard over two stations: each run of one station's records starts with a metadata
// record naming the station (its own published metadata included); the records received are
// written byte for byte, in the order they came.
TEST_F(StreamProgramTest, SubscribeOverSeveralStationsNamesEachRun) {
    const std::string gnrecord = GNRECORD_PROGRAM;
    const std::filesystem::path alps = folder_.Path() / "alps.gnr";
    {
        RecordFileWriter writer;
        ASSERT_TRUE(writer.Open(alps.string())) << writer.Error();
        StationInfoBlock metadata;
        metadata.SetReceiverType("RCV A");
        metadata.SetApproxPosition(4331297.0, 567555.0, 4633133.0);
        ASSERT_TRUE(writer.Write(metadata));
        for (int t = 0; t < 3; ++t) {
            RawObsBlock* epoch = MakeEpoch(8, t);
            ASSERT_TRUE(writer.Write(*epoch));
            epoch->Delete();
        }
        ASSERT_TRUE(writer.Commit()) << writer.Error();
    }
    const std::filesystem::path zimm = WriteRecords("zimm.gnr", 2);
    for (const auto& [file, station] : {std::pair{alps, "ALPS"}, std::pair{zimm, "ZIMM"}}) {
        const Outcome published = RunProgram(gnrecord + " publish " + file.string() + " " +
                                             server_->Url() + " --station " + station);
        ASSERT_EQ(published.code, 0) << published.output;
    }

    const std::filesystem::path out = folder_.Path() / "two-stations.gnr";
    const Outcome subscribed = RunProgram(gnrecord + " subscribe " + server_->Url() +
                                          " --filter 'gn.net.>' --idle 1 --out " + out.string());
    EXPECT_EQ(subscribed.code, 0) << subscribed.output;
    EXPECT_NE(subscribed.output.find("6 records"), std::string::npos) << subscribed.output;
    EXPECT_NE(subscribed.output.find("(2 station records)"), std::string::npos)
        << subscribed.output;

    const auto written = RecordsOf(out);
    const auto alpsRecords = RecordsOf(alps);
    const auto zimmRecords = RecordsOf(zimm);
    ASSERT_EQ(written.size(), 1 + alpsRecords.size() + 1 + zimmRecords.size());
    std::vector<std::vector<unsigned char>> received(written.begin() + 1,
                                                     written.begin() + 1 + alpsRecords.size());
    EXPECT_EQ(received, alpsRecords);
    received.assign(written.end() - static_cast<std::ptrdiff_t>(zimmRecords.size()), written.end());
    EXPECT_EQ(received, zimmRecords);

    const auto metadataAt = [&](std::size_t index) {
        std::string reason;
        NotifyData* block = NewRecordBlock(written[index], &reason);
        EXPECT_NE(block, nullptr) << reason;
        return std::unique_ptr<StationInfoBlock, void (*)(StationInfoBlock*)>(
            dynamic_cast<StationInfoBlock*>(block), [](StationInfoBlock* b) {
                if (b != nullptr) {
                    b->Delete();
                }
            });
    };
    const auto first = metadataAt(0);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->MarkerName(), "ALPS");
    EXPECT_STREQ(first->ReceiverType(), "RCV A");
    EXPECT_EQ(first->ApproxPosition()[2], 4633133.0);
    const auto second = metadataAt(1 + alpsRecords.size());
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->MarkerName(), "ZIMM");
    EXPECT_STREQ(second->ReceiverType(), "");
    EXPECT_EQ(second->Week(), kWeek);  // the time of the run's first epoch
    EXPECT_EQ(second->Sec(), kFirstSecond);

    // One station's filter: the records only, byte for byte as before.
    const std::filesystem::path one = folder_.Path() / "one-station.gnr";
    const Outcome single = RunProgram(gnrecord + " subscribe " + server_->Url() +
                                      " --filter 'gn.net.ZIMM.>' --idle 1 --out " + one.string());
    EXPECT_EQ(single.code, 0) << single.output;
    EXPECT_EQ(ReadAll(one), ReadAll(zimm));
}

// --help names the patience, the password sources and exit code 5.
TEST_F(StreamProgramTest, HelpNamesThePatienceThePasswordSourcesAndExitFive) {
    for (const char* command : {"publish", "subscribe"}) {
        const Outcome help = RunProgram(std::string(GNRECORD_PROGRAM) + " " + command + " --help");
        EXPECT_EQ(help.code, 0) << help.output;
        for (const char* expected : {"--password-file", "GN_NATS_PASSWORD", " 5 the server"}) {
            EXPECT_NE(help.output.find(expected), std::string::npos) << command << ": " << expected;
        }
    }
    const Outcome help = RunProgram(std::string(GNRECORD_PROGRAM) + " subscribe --help");
    EXPECT_NE(help.output.find("30 s"), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("stopped by SIGINT"), std::string::npos) << help.output;
}

}  // namespace
}  // namespace gn::test
