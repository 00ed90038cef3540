// gnrecord publish and subscribe, and gndecoder-demo --publish, run as a user would against a
// server the test starts.

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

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

std::vector<unsigned char> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

}  // namespace
}  // namespace gn::test
