// The transport when parts fail: a cluster node killed, a consumer killed while it holds
// records, wrong credentials, and a client without TLS against a server that demands it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <nats.h>

#include "NatsServer.h"
#include "StreamTestSupport.h"

namespace gn::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using stream::Delivery;

#ifndef STUCK_CONSUMER_PROGRAM
#error "STUCK_CONSUMER_PROGRAM must name the helper program"
#endif

void SkipWithoutServer() {
    if (NatsServerProgram().empty()) {
        GTEST_SKIP() << "nats-server is not installed";
    }
}

// The name of the server that leads the stream now, asked of the server at `url`.
std::string StreamLeader(const std::string& url) {
    natsConnection* raw = nullptr;
    jsCtx* js = nullptr;
    std::string leader;
    if (natsConnection_ConnectTo(&raw, url.c_str()) == NATS_OK &&
        natsConnection_JetStream(&js, raw, nullptr) == NATS_OK) {
        jsStreamInfo* info = nullptr;
        if (js_GetStreamInfo(&info, js, "GN", nullptr, nullptr) == NATS_OK) {
            if (info->Cluster != nullptr && info->Cluster->Leader != nullptr) {
                leader = info->Cluster->Leader;
            }
            jsStreamInfo_Destroy(info);
        }
    }
    jsCtx_Destroy(js);
    natsConnection_Destroy(raw);
    return leader;
}

TEST(StreamCluster, ThreeReplicasSurviveOneNodeKilled) {
    SkipWithoutServer();
    TempFolder folder;
    std::vector<int> clusterPorts;
    clusterPorts.reserve(3);
    for (int i = 0; i < 3; ++i) {
        clusterPorts.push_back(FreeLoopbackPort());
    }
    std::vector<std::unique_ptr<NatsServer>> nodes;
    for (int i = 0; i < 3; ++i) {
        nodes.push_back(std::make_unique<NatsServer>(folder.Path(), "n" + std::to_string(i)));
        nodes.back()->SetCluster(clusterPorts[i], clusterPorts);
    }
    std::string error;
    for (auto& node : nodes) {
        ASSERT_TRUE(node->Start(error)) << error;
    }
    {
        auto setup =
            Connect(nodes[0]->Url() + "," + nodes[1]->Url() + "," + nodes[2]->Url(), error, 3000);
        ASSERT_NE(setup, nullptr) << error;
        ASSERT_TRUE(setup->EnsureStream({.replicas = 3}, error)) << error;
    }
    // The node killed holds a replica and the publisher's connection; the stream's leader
    // stays up (nats-server 2.9 may leave a new leader unresponsive after its predecessor was
    // killed mid-write).
    const std::string leader = StreamLeader(nodes[0]->Url());
    ASSERT_FALSE(leader.empty());
    int victim = 0;
    while (victim < 2 && "n" + std::to_string(victim) == leader) {
        ++victim;
    }
    const int others[2] = {(victim + 1) % 3, (victim + 2) % 3};
    auto publishing = Connect(
        nodes[victim]->Url() + "," + nodes[others[0]]->Url() + "," + nodes[others[1]]->Url(), error,
        3000);
    ASSERT_NE(publishing, nullptr) << error;
    auto consuming = Connect(nodes[others[0]]->Url() + "," + nodes[others[1]]->Url(), error, 3000);
    ASSERT_NE(consuming, nullptr) << error;

    constexpr int kEpochs = 2000;
    stream::Subscriber subscriber(*consuming, {.durable = "cluster"});
    ASSERT_TRUE(subscriber.Ok()) << subscriber.Error();
    std::map<double, std::set<std::uint64_t>> stored;  // epoch second -> stream sequences
    std::vector<std::vector<unsigned char>> received;
    const auto handler = [&](const Delivery& d) {
        const double second = dynamic_cast<ARawObsBlock&>(*d.block).Sec();
        if (stored[second].insert(d.streamSequence).second) {
            received.emplace_back(d.record.begin(), d.record.end());
        }
        return true;
    };
    std::vector<std::vector<unsigned char>> expected;
    {
        stream::Publisher publisher(*publishing,
                                    {.network = "net", .ackWaitMs = 3000, .navigationBucket = ""});
        for (int t = 0; t < kEpochs; ++t) {
            if (t == kEpochs / 2) {
                nodes[victim]->Kill();
            }
            RawObsBlock* epoch = MakeEpoch(5, t);
            expected.push_back(RecordOf(*epoch));
            publisher.Publish("CLUS", *epoch);
            epoch->Delete();
            if (t % 100 == 0) {
                subscriber.Poll(handler, 200, 1);  // consuming goes on meanwhile
            }
        }
        EXPECT_TRUE(RetryFailures(publisher, 10));
    }
    const auto deadline = Clock::now() + 60s;
    for (int round = 0; round < 10000 && stored.size() < kEpochs && Clock::now() < deadline;
         ++round) {
        subscriber.Poll(handler, 1000, 200);
    }
    // Every epoch arrived, each stored once (a delivery may repeat after the fail-over).
    ASSERT_EQ(stored.size(), std::size_t{kEpochs});
    for (const auto& [second, sequences] : stored) {
        EXPECT_EQ(sequences.size(), 1u) << "epoch " << second << " stored more than once";
    }
    std::sort(received.begin(), received.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(received, expected);
}

// Starts the stuck consumer with its output on a pipe.
struct Child {
    pid_t pid = -1;
    int output = -1;
};

Child StartStuckConsumer(const std::string& url, const std::string& durable,
                         const std::string& filter, int ackWaitMs) {
    int pipeEnds[2];
    Child child;
    if (pipe(pipeEnds) != 0) {
        return child;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<std::string> arguments = {STUCK_CONSUMER_PROGRAM, url, durable, filter,
                                          std::to_string(ackWaitMs)};
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    if (posix_spawn(&child.pid, STUCK_CONSUMER_PROGRAM, &actions, nullptr, argv.data(), environ) !=
        0) {
        child.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    child.output = pipeEnds[0];
    return child;
}

// The first line the child prints, waiting at most `limit`.
std::string FirstLine(int fd, std::chrono::milliseconds limit) {
    std::string line;
    const auto deadline = Clock::now() + limit;
    for (int round = 0; round < 10000 && Clock::now() < deadline; ++round) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) {
            continue;
        }
        char c = 0;
        if (read(fd, &c, 1) != 1) {
            break;
        }
        if (c == '\n') {
            return line;
        }
        line += c;
    }
    return line;
}

TEST(StreamConsumer, RecordsOfAConsumerKilledBeforeAcknowledgingGoToTheSurvivor) {
    SkipWithoutServer();
    TempFolder folder;
    NatsServer server(folder.Path(), "single");
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    auto connection = Connect(server.Url(), error);
    ASSERT_NE(connection, nullptr) << error;
    ASSERT_TRUE(connection->EnsureStream({}, error)) << error;
    constexpr int kEpochs = 200;
    {
        stream::Publisher publisher(*connection, {.network = "net", .navigationBucket = ""});
        for (int t = 0; t < kEpochs; ++t) {
            RawObsBlock* epoch = MakeEpoch(6, t);
            publisher.Publish("VICT", *epoch);
            epoch->Delete();
        }
        ASSERT_TRUE(publisher.Flush(10000));
    }
    // The consumer's records come back one second after it stops acknowledging.
    constexpr int kAckWaitMs = 1000;
    Child victim = StartStuckConsumer(server.Url(), "work", "gn.net.VICT.obs", kAckWaitMs);
    ASSERT_GT(victim.pid, 0);
    const std::string line = FirstLine(victim.output, 20s);
    kill(victim.pid, SIGKILL);
    waitpid(victim.pid, nullptr, 0);
    close(victim.output);
    ASSERT_EQ(line.rfind("holding ", 0), 0u) << "the stuck consumer said: " << line;
    const std::uint64_t held = std::stoull(line.substr(8));

    stream::Subscriber survivor(
        *connection, {.filter = "gn.net.VICT.obs", .durable = "work", .ackWaitMs = kAckWaitMs});
    ASSERT_TRUE(survivor.Ok()) << survivor.Error();
    std::map<std::uint64_t, int> deliveries;
    const auto deadline = Clock::now() + 30s;
    for (int round = 0; round < 10000 && deliveries.size() < kEpochs && Clock::now() < deadline;
         ++round) {
        survivor.Poll(
            [&](const Delivery& d) {
                deliveries[d.streamSequence] = d.deliveries;
                return true;
            },
            100, 200);
    }
    EXPECT_EQ(deliveries.size(), std::size_t{kEpochs});
    ASSERT_TRUE(deliveries.count(held));
    EXPECT_GE(deliveries[held], 2) << "the held record came back as a redelivery";
    EXPECT_GE(survivor.Counts().redelivered, 1u);
}

TEST(StreamSecurity, WrongCredentialsAreRefusedClearlyWithoutShowingThePassword) {
    SkipWithoutServer();
    TempFolder folder;
    NatsServer server(folder.Path(), "auth",
                      "authorization {\n  user: gnuser\n  password: \"right-secret\"\n}\n");
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    const std::string hostPort = server.Url().substr(7);

    struct Case {
        const char* name;
        std::string url;
        std::string user;
        std::string password;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"wrong password in the URL", "nats://gnuser:wrong-secret@" + hostPort, "", "", false},
        {"wrong password in the options", server.Url(), "gnuser", "wrong-secret", false},
        {"no credentials", server.Url(), "", "", false},
        {"right password in the URL", "nats://gnuser:right-secret@" + hostPort, "", "", true},
        {"right password in the options", server.Url(), "gnuser", "right-secret", true},
    };
    for (const Case& c : cases) {
        stream::ConnectionOptions options;
        options.url = c.url;
        options.user = c.user;
        options.password = c.password;
        error.clear();
        auto connection = stream::Connection::Open(options, error);
        EXPECT_EQ(connection != nullptr, c.accepted) << c.name << ": " << error;
        if (!c.accepted) {
            EXPECT_NE(error.find("refused the credentials"), std::string::npos)
                << c.name << ": " << error;
            EXPECT_EQ(error.find("secret"), std::string::npos) << c.name << ": " << error;
        } else if (connection) {
            EXPECT_EQ(connection->Url().find("secret"), std::string::npos);
        }
    }
}

// Makes a CA and a server certificate for `names` (127.0.0.1 and localhost unless told)
// signed by it; false if openssl failed.
bool MakeCertificates(const std::filesystem::path& folder, const std::string& prefix,
                      const std::string& names = "IP:127.0.0.1,DNS:localhost") {
    const std::string f = folder.string() + "/" + prefix;
    const std::string commands =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=gn-test-ca -keyout " + f +
        "ca.key -out " + f + "ca.pem && " +
        "openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " + f +
        "server.key -out " + f + "server.csr && " + "printf 'subjectAltName=" + names + "\\n' > " +
        f + "ext.cnf && " + "openssl x509 -req -in " + f + "server.csr -CA " + f +
        "ca.pem -CAkey " + f + "ca.key -CAcreateserial -days 2 -extfile " + f + "ext.cnf -out " +
        f + "server.pem";
    return std::system(("(" + commands + ") >/dev/null 2>&1").c_str()) == 0;
}

TEST(StreamSecurity, TlsOnlyServerRefusesPlainClientsAndVerifiesItsCertificate) {
    SkipWithoutServer();
    TempFolder folder;
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "openssl is not installed";
    }
    ASSERT_TRUE(MakeCertificates(folder.Path(), "a-"));
    ASSERT_TRUE(MakeCertificates(folder.Path(), "b-"));  // a CA that did not sign the server's
    const std::string p = folder.Path().string() + "/a-";
    NatsServer server(
        folder.Path(), "tls",
        "tls {\n  cert_file: \"" + p + "server.pem\"\n  key_file: \"" + p + "server.key\"\n}\n");
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;

    stream::ConnectionOptions plain;
    plain.url = server.Url();
    EXPECT_EQ(stream::Connection::Open(plain, error), nullptr);
    EXPECT_NE(error.find("TLS"), std::string::npos) << error;

    stream::ConnectionOptions foreign = plain;
    foreign.caFile = folder.Path().string() + "/b-ca.pem";
    error.clear();
    EXPECT_EQ(stream::Connection::Open(foreign, error), nullptr);
    EXPECT_NE(error.find("TLS"), std::string::npos) << error;

    stream::ConnectionOptions verified = plain;
    verified.caFile = p + "ca.pem";
    error.clear();
    auto connection = stream::Connection::Open(verified, error);
    ASSERT_NE(connection, nullptr) << error;
    ASSERT_TRUE(connection->EnsureStream({}, error)) << error;
    stream::Publisher publisher(*connection, {.network = "net"});
    RawObsBlock* epoch = MakeEpoch(7, 0);
    const std::vector<unsigned char> record = RecordOf(*epoch);
    EXPECT_TRUE(publisher.Publish("TLS", *epoch));
    epoch->Delete();
    ASSERT_TRUE(publisher.Flush(5000));
    stream::Subscriber subscriber(*connection, {});
    std::vector<unsigned char> received;
    EXPECT_EQ(subscriber.Poll(
                  [&](const Delivery& d) {
                      received.assign(d.record.begin(), d.record.end());
                      return true;
                  },
                  1, 5000),
              1);
    EXPECT_EQ(received, record);
}

// A certificate that a trusted CA signed for another host is refused: the server's name is
// checked, not only its chain.
TEST(StreamSecurity, CertificateForAnotherHostIsRefused) {
    SkipWithoutServer();
    TempFolder folder;
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "openssl is not installed";
    }
    ASSERT_TRUE(MakeCertificates(folder.Path(), "o-", "DNS:other.example"));
    const std::string p = folder.Path().string() + "/o-";
    NatsServer server(
        folder.Path(), "tls",
        "tls {\n  cert_file: \"" + p + "server.pem\"\n  key_file: \"" + p + "server.key\"\n}\n");
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    stream::ConnectionOptions options;
    options.url = server.Url();
    options.caFile = p + "ca.pem";
    EXPECT_EQ(stream::Connection::Open(options, error), nullptr);
    EXPECT_NE(error.find("TLS"), std::string::npos) << error;
}

TEST(StreamUrl, PasswordsAndTokensAreMasked) {
    const struct {
        const char* url;
        const char* masked;
    } cases[] = {
        {"nats://127.0.0.1:4222", "nats://127.0.0.1:4222"},
        {"nats://gn:secret@host:4222", "nats://gn:***@host:4222"},
        {"nats://tok3n@host:4222", "nats://***@host:4222"},
        {"tls://a:b@h1:1, nats://h2:2 ,nats://c:d@h3:3",
         "tls://a:***@h1:1,nats://h2:2,nats://c:***@h3:3"},
        {"gn:pw@host", "gn:***@host"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stream::MaskedUrl(c.url), c.masked) << c.url;
    }
}

}  // namespace
}  // namespace gn::test
