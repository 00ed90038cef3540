// The transport against real nats-server processes: whole runs, server and consumer failures,
// a cluster, shared durable consumers, damaged records, credentials and TLS.

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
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

// What a subscriber received: per subject the records in order, and every message id seen.
struct Received {
    // Guards the map and the total while handlers run. The tests read bySubject without it, which
    // holds only because they do so after the last poll of that subscriber has returned.
    std::mutex mutex;
    std::map<std::string, std::vector<std::vector<unsigned char>>> bySubject;
    std::size_t total = 0;

    // The handler captures this, so the Received object must outlive every poll that uses it. It
    // returns true for each record, which lets the subscriber acknowledge it; a false would bring
    // the record back, as ARecordTheHandlerRefusesComesBack shows.
    stream::Subscriber::Handler Handler() {
        return [this](const Delivery& delivery) {
            std::lock_guard lock(mutex);
            bySubject[std::string(delivery.subject)].emplace_back(delivery.record.begin(),
                                                                  delivery.record.end());
            ++total;
            return true;
        };
    }
    std::size_t Total() {
        std::lock_guard lock(mutex);
        return total;
    }
};

// Polls until `count` messages were received or `limit` passed; returns those received.
std::size_t PollUntil(stream::Subscriber& subscriber, const stream::Subscriber::Handler& handler,
                      std::size_t count, std::chrono::seconds limit) {
    // The deadline is looked at only between polls, so a call may run past the limit by the length
    // of one poll.
    const auto deadline = Clock::now() + limit;
    std::size_t received = 0;
    for (int round = 0; round < 100000 && received < count && Clock::now() < deadline; ++round) {
        // The 1000 is not cut down to what is still missing, so the sum can pass count; callers
        // compare with equality and would notice a surplus. Rejected messages are part of Poll's
        // result as well: DamagedRecordsAreTerminatedAndCountedBetweenGoodOnes reaches 10 with
        // only 4 records handed to its handler.
        const int got = subscriber.Poll(handler, 1000, 200);
        // A negative result must not reach the cast: as std::size_t it would become a huge number
        // and end the loop as if everything had arrived. Zero or negative results just lead to
        // another round until the deadline.
        if (got > 0) {
            received += static_cast<std::size_t>(got);
        }
    }
    return received;
}

class StreamServerTest : public ::testing::Test {
protected:
    // A skip or a failed ASSERT here keeps the test body from running, so the bodies may
    // dereference server_ and connection_ without checking them. Each test has its own fixture
    // object and so starts its own server with its own stream.
    void SetUp() override {
        if (NatsServerProgram().empty()) {
            GTEST_SKIP() << "nats-server is not installed";
        }
        server_ = std::make_unique<NatsServer>(folder_.Path(), "single");
        std::string error;
        ASSERT_TRUE(server_->Start(error)) << error;
        connection_ = Connect(server_->Url(), error);
        ASSERT_NE(connection_, nullptr) << error;
        ASSERT_TRUE(connection_->EnsureStream({}, error)) << error;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // connection closes while the server object still exists, and the folder given to the server
    // goes last.
    TempFolder folder_;
    std::unique_ptr<NatsServer> server_;
    std::unique_ptr<stream::Connection> connection_;
};

TEST_F(StreamServerTest, OneHourOfTenStationsArrivesWholeAndInOrder) {
    constexpr int kStations = 10;
    constexpr int kSeconds = 3600;
    constexpr int kEphemerisEvery = 900;
    std::map<std::string, std::vector<std::vector<unsigned char>>> expected;
    {
        // One publisher serves all ten station threads at once. Each subject is fed by a single
        // thread, so its publishing order is well defined and can be compared record by record
        // later.
        stream::Publisher publisher(*connection_, {.network = "net"});
        ASSERT_EQ(publisher.Error(), "");
        std::vector<std::thread> stations;
        stations.reserve(kStations);
        std::mutex expectedMutex;
        for (int s = 0; s < kStations; ++s) {
            stations.emplace_back([&, s] {
                std::vector<std::vector<unsigned char>> epochs, ephemerides;
                for (int t = 0; t < kSeconds; ++t) {
                    // True at t = 0, 900, 1800 and 2700, giving issues 0 to 3. Station 3 always
                    // sends satellite 3 % 4 + 1 = 4, so its four ephemerides replace one another
                    // in the navigation store.
                    if (t % kEphemerisEvery == 0) {
                        RawEphBlock* eph = MakeEphemeris(s % 4 + 1, t / kEphemerisEvery);
                        ephemerides.push_back(RecordOf(*eph));
                        publisher.Publish(StationName(s), *eph);
                        eph->Delete();
                    }
                    RawObsBlock* epoch = MakeEpoch(s, t);
                    epochs.push_back(RecordOf(*epoch));
                    publisher.Publish(StationName(s), *epoch);
                    epoch->Delete();
                }
                // Each thread fills its own vectors without a lock; only the insertion into the
                // shared map needs one. Both keys contain the station name, so no thread
                // overwrites another's entry.
                std::lock_guard lock(expectedMutex);
                expected["gn.net." + StationName(s) + ".obs"] = std::move(epochs);
                expected["gn.net." + StationName(s) + ".eph"] = std::move(ephemerides);
            });
        }
        for (std::thread& station : stations) {
            station.join();
        }
        // Publishing does not wait for the server, so the counts below are final only after the
        // flush has succeeded.
        ASSERT_TRUE(publisher.Flush(30000));
        const stream::PublisherCounts counts = publisher.Counts();
        EXPECT_EQ(counts.failed, 0u);
        EXPECT_EQ(counts.duplicates, 0u);
    }
    // 10 * (3600 + 4) = 36040 records, observations and ephemerides together.
    const std::size_t total = kStations * (kSeconds + kSeconds / kEphemerisEvery);

    stream::Subscriber subscriber(*connection_, {});
    ASSERT_TRUE(subscriber.Ok()) << subscriber.Error();
    Received received;
    EXPECT_EQ(PollUntil(subscriber, received.Handler(), total, 60s), total);
    EXPECT_EQ(subscriber.Counts().rejected, 0u);
    ASSERT_EQ(received.bySubject.size(), expected.size());
    for (const auto& [subject, records] : expected) {
        // A missing subject gets an empty entry here and then fails the size comparison. Order is
        // compared within a subject only; nothing is said about the order between subjects.
        const auto& got = received.bySubject[subject];
        ASSERT_EQ(got.size(), records.size()) << subject;
        for (std::size_t i = 0; i < records.size(); ++i) {
            ASSERT_EQ(got[i], records[i]) << subject << " record " << i;
        }
    }

    // A consumer that starts late finds the newest ephemeris of every station's satellite.
    stream::NavigationStore navigation(*connection_);
    ASSERT_TRUE(navigation.Ok()) << navigation.Error();
    std::map<std::string, int> issues;
    // Each station sent one satellite, so the store holds ten entries although 40 ephemerides were
    // published. The int2 read here is the issue number that MakeEphemeris wrote.
    EXPECT_EQ(navigation.ForEach([&](std::string_view key, NotifyData& block) {
        issues[std::string(key)] = dynamic_cast<ARawEphBlock&>(block).GetKepler()->int2;
    }),
              kStations);
    EXPECT_EQ(issues["net.ST3.eph.4"], kSeconds / kEphemerisEvery - 1);
}

TEST_F(StreamServerTest, ServerKilledAndRestartedLosesNothingAndStoresNothingTwice) {
    constexpr int kEpochs = 3000;
    std::vector<std::vector<unsigned char>> expected;
    stream::Publisher publisher(*connection_, {.network = "net", .ackWaitMs = 2000});
    for (int t = 0; t < kEpochs; ++t) {
        // The server is down from t = 1000 until its restart at t = 1500, so 500 epochs are
        // published with nobody to take them, besides those still unacknowledged at the kill.
        if (t == kEpochs / 3) {
            server_->Kill();  // with publishes in flight
        }
        if (t == kEpochs / 2) {
            std::string error;
            // Neither EnsureStream nor Connect is called again: the stream and the first records
            // must survive in the server's storage, and the existing connection must find the
            // restarted server by itself.
            ASSERT_TRUE(server_->Start(error)) << error;
        }
        RawObsBlock* epoch = MakeEpoch(1, t);
        expected.push_back(RecordOf(*epoch));
        // The result is deliberately left alone, since publishes may fail while the server is
        // down. RetryFailures below collects those failures and publishes them again.
        publisher.Publish("KILL", *epoch);
        epoch->Delete();
    }
    // Whatever was not acknowledged is published again under its message id.
    ASSERT_TRUE(RetryFailures(publisher, 10));

    stream::Subscriber subscriber(*connection_, {});
    ASSERT_TRUE(subscriber.Ok()) << subscriber.Error();
    Received received;
    EXPECT_EQ(PollUntil(subscriber, received.Handler(), kEpochs, 60s), std::size_t{kEpochs});
    // Nothing more: every record is stored once.
    EXPECT_EQ(subscriber.Poll(received.Handler(), 10, 500), 0);
    // A record published again after the restart is stored after those that followed it: the
    // same records, each once, not necessarily in publishing order.
    std::vector<std::vector<unsigned char>> got = received.bySubject["gn.net.KILL.obs"];
    // MakeEpoch gives every t different bytes, so equal sorted lists mean that each record arrived
    // exactly once. EXPECT_TRUE is used on the comparison so that a failure prints a count instead
    // of record bytes.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(got == expected) << got.size() << " records received";
}

TEST_F(StreamServerTest, TwoSubscribersOnOneDurableShareTheRecords) {
    constexpr int kEpochs = 2000;
    {
        stream::Publisher publisher(*connection_, {.network = "net"});
        for (int t = 0; t < kEpochs; ++t) {
            RawObsBlock* epoch = MakeEpoch(2, t);
            publisher.Publish("SHARE", *epoch);
            epoch->Delete();
        }
        ASSERT_TRUE(publisher.Flush(10000));
    }
    std::string error;
    auto other = Connect(server_->Url(), error);
    ASSERT_NE(other, nullptr) << error;
    // Both subscribers get the same filter and durable name and therefore draw from one consumer.
    // The small batch, and polls of 50, leave enough of the 2000 records for both to get a share.
    const stream::SubscriberOptions options{
        .filter = "gn.net.SHARE.obs", .durable = "share", .batch = 50};
    stream::Subscriber first(*connection_, options);
    stream::Subscriber second(*other, options);
    ASSERT_TRUE(first.Ok()) << first.Error();
    ASSERT_TRUE(second.Ok()) << second.Error();

    std::mutex mutex;
    std::map<double, int> handledBy;  // epoch second -> subscriber
    // Atomic because the loop in run reads it without the mutex, from both threads.
    std::atomic<int> total{0};
    auto handler = [&](int which) {
        // The inner lambda copies which, a parameter that is gone once handler(which) returns. The
        // captured locals are shared by both threads and live until after the joins.
        return [&, which](const Delivery& delivery) {
            std::lock_guard lock(mutex);
            const double second = dynamic_cast<ARawObsBlock&>(*delivery.block).Sec();
            // The epochs lie one second apart, so the second identifies a record: t = 7 gives
            // 345607. emplace reports false when either subscriber has already handled it. The
            // total still rises then, and the size check after the joins fails.
            EXPECT_TRUE(handledBy.emplace(second, which).second) << "twice: " << second;
            ++total;
            return true;
        };
    };
    auto run = [&](stream::Subscriber& subscriber, int which) {
        const auto deadline = Clock::now() + 60s;
        // The total counts both threads' records, so a subscriber that finds nothing keeps polling
        // until the other one has finished the rest or the 60 seconds are over.
        for (int round = 0; round < 100000 && total < kEpochs && Clock::now() < deadline; ++round) {
            subscriber.Poll(handler(which), 50, 100);
        }
    };
    std::thread a(run, std::ref(first), 1);
    std::thread b(run, std::ref(second), 2);
    a.join();
    b.join();
    ASSERT_EQ(handledBy.size(), std::size_t{kEpochs});
    std::map<int, int> perSubscriber;
    for (const auto& entry : handledBy) {
        ++perSubscriber[entry.second];
    }
    EXPECT_GT(perSubscriber[1], 0);
    EXPECT_GT(perSubscriber[2], 0);
    // Zero redeliveries shows that the split came from sharing, not from records that timed out at
    // one subscriber and moved to the other.
    EXPECT_EQ(first.Counts().redelivered + second.Counts().redelivered, 0u);
}

TEST_F(StreamServerTest, DamagedRecordsAreTerminatedAndCountedBetweenGoodOnes) {
    std::vector<std::vector<unsigned char>> good;
    for (int t = 0; t < 4; ++t) {
        RawObsBlock* epoch = MakeEpoch(3, t);
        good.push_back(RecordOf(*epoch));
        epoch->Delete();
    }
    RawEphBlock* eph = MakeEphemeris(5, 1);
    const std::vector<unsigned char> ephemeris = RecordOf(*eph);
    eph->Delete();
    const std::vector<unsigned char> truncated(good[0].begin(),
                                               good[0].begin() + good[0].size() / 2);
    const std::string garbage = "certainly not a record";
    // A complete valid record with one byte added: it must be rejected too, so a record has to
    // fill its message exactly.
    std::vector<unsigned char> extended = good[1];
    extended.push_back(0);

    struct Message {
        std::string subject;
        std::vector<unsigned char> bytes;
        bool good;
    };
    // Four good messages stand among six bad ones, so a good record still has to arrive after each
    // kind of damage. The good ones keep the order of the vector good, which the comparison of
    // delivered relies on.
    const std::vector<Message> messages = {
        {"gn.net.BAD.obs", good[0], true},
        {"gn.net.BAD.obs", {garbage.begin(), garbage.end()}, false},
        {"gn.net.BAD.obs", good[1], true},
        {"gn.net.BAD.obs", truncated, false},
        {"gn.net.BAD.obs", {}, false},
        {"gn.net.BAD.obs", good[2], true},
        {"gn.net.BAD.obs", extended, false},
        {"gn.net.BAD.obs", ephemeris, false},  // a record of another kind than its subject's
        {"gn.net.BAD", good[3], false},        // not gn.<network>.<station>.<kind>
        {"gn.net.BAD.obs", good[3], true},
    };
    // The plain NATS client is used here because a Publisher serializes blocks itself and could
    // not be made to send these bytes.
    jsCtx* js = nullptr;
    natsConnection* raw = nullptr;
    ASSERT_EQ(natsConnection_ConnectTo(&raw, server_->Url().c_str()), NATS_OK);
    ASSERT_EQ(natsConnection_JetStream(&js, raw, nullptr), NATS_OK);
    for (const Message& message : messages) {
        // js_Publish waits for the server's answer, so each message is stored before the next is
        // sent and the stream has the order of the list.
        ASSERT_EQ(js_Publish(nullptr, js, message.subject.c_str(), message.bytes.data(),
                             static_cast<int>(message.bytes.size()), nullptr, nullptr),
                  NATS_OK);
    }

    std::vector<std::vector<unsigned char>> delivered;
    // The short acknowledgement wait means that a bad record left unanswered would soon be due for
    // redelivery instead of staying unnoticed.
    stream::Subscriber subscriber(*connection_, {.durable = "damaged", .ackWaitMs = 500});
    ASSERT_TRUE(subscriber.Ok()) << subscriber.Error();
    const auto handler = [&](const Delivery& d) {
        delivered.emplace_back(d.record.begin(), d.record.end());
        return true;
    };
    // All ten messages count here, the six rejected ones included; the handler sees only the four
    // good ones.
    EXPECT_EQ(PollUntil(subscriber, handler, messages.size(), 20s), messages.size());
    EXPECT_EQ(delivered, good);
    const std::vector<stream::Rejection> rejections = subscriber.TakeRejections();
    ASSERT_EQ(rejections.size(), 6u);
    EXPECT_EQ(subscriber.Counts().rejected, 6u);
    for (const stream::Rejection& rejection : rejections) {
        EXPECT_FALSE(rejection.reason.empty());
        EXPECT_FALSE(rejection.subject.empty());
        EXPECT_GT(rejection.streamSequence, 0u);
    }
    EXPECT_EQ(rejections[1].subject, "gn.net.BAD.obs");

    // Terminated, not pending: the server will not hand them out again.
    // Acknowledgements and terminations are sent without waiting: give the server a bounded
    // time to apply them.
    ASSERT_TRUE(connection_->Flush(5000));
    jsConsumerInfo* info = nullptr;
    // Waits at most about five seconds, 100 rounds of 50 ms. Each round frees the previous answer
    // before asking again, so the last one is still valid for the checks below and is freed once
    // after them.
    for (int round = 0; round < 100; ++round) {
        if (info != nullptr) {
            jsConsumerInfo_Destroy(info);
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_EQ(js_GetConsumerInfo(&info, js, "GN", "damaged", nullptr, nullptr), NATS_OK);
        if (info->NumAckPending == 0) {
            break;
        }
    }
    EXPECT_EQ(info->NumAckPending, 0);
    EXPECT_EQ(info->NumRedelivered, 0);
    // NumPending counts records not yet delivered and NumAckPending those delivered but
    // unanswered; both must be zero for the consumer to be done with all ten.
    EXPECT_EQ(info->NumPending, 0u);
    jsConsumerInfo_Destroy(info);
    jsCtx_Destroy(js);
    natsConnection_Destroy(raw);
}

TEST_F(StreamServerTest, UnstoredPublishesAreReportedNeverDropped) {
    // The stream keeps one network only: nobody stores the others' records.
    std::string error;
    // SetUp has already created the stream with default options; this second call narrows its
    // subjects. The server belongs to this test alone, so no other test is affected.
    ASSERT_TRUE(connection_->EnsureStream({.subjects = "gn.net.>"}, error)) << error;
    // Declared before the publisher, whose callback refers to it, so that it is destroyed after
    // the publisher.
    std::atomic<int> reported{0};
    stream::Publisher publisher(*connection_,
                                {.network = "elsewhere",
                                 .ackWaitMs = 1000,
                                 .navigationBucket = "",
                                 .onFailure = [&](const stream::PublishFailure&) { ++reported; }});
    std::vector<std::vector<unsigned char>> records;
    for (int t = 0; t < 5; ++t) {
        RawObsBlock* epoch = MakeEpoch(4, t);
        records.push_back(RecordOf(*epoch));
        publisher.Publish("LOST", *epoch);
        epoch->Delete();
    }
    // The result is not checked, because the failures are what is wanted here; the flush only
    // gives the five publishes time to be settled before the counts are read.
    publisher.Flush(5000);
    EXPECT_EQ(publisher.Counts().failed, 5u);
    EXPECT_EQ(publisher.Counts().acknowledged, 0u);
    EXPECT_EQ(reported, 5);
    const std::vector<stream::PublishFailure> failures = publisher.TakeFailures();
    ASSERT_EQ(failures.size(), 5u);
    for (std::size_t i = 0; i < failures.size(); ++i) {
        EXPECT_EQ(failures[i].subject, "gn.elsewhere.LOST.obs");
        // A failure carries the whole record, in publishing order, together with its message id.
        // RetryFailures can therefore publish it again after the block itself has been deleted.
        EXPECT_EQ(failures[i].record, records[i]);
        EXPECT_FALSE(failures[i].reason.empty());
        EXPECT_FALSE(failures[i].messageId.empty());
    }

    // A block without a byte format and an unusable station name are failures too.
    IONOT parameters{};
    NotifyData* iono = new IonoRawBlock(&parameters);
    EXPECT_FALSE(publisher.Publish("LOST", *iono));
    iono->Delete();
    RawObsBlock* epoch = MakeEpoch(4, 9);
    EXPECT_FALSE(publisher.Publish("two words", *epoch));
    epoch->Delete();
    // Only the two new failures are returned, since the earlier TakeFailures emptied the list of
    // the first five.
    EXPECT_EQ(publisher.TakeFailures().size(), 2u);
}

// A record the handler refuses is not acknowledged: it comes back, and is counted once.
TEST_F(StreamServerTest, ARecordTheHandlerRefusesComesBack) {
    stream::Publisher publisher(*connection_, {.network = "net"});
    std::vector<std::vector<unsigned char>> published;
    for (int t = 0; t < 3; ++t) {
        RawObsBlock* epoch = MakeEpoch(4, t);
        published.push_back(RecordOf(*epoch));
        ASSERT_TRUE(publisher.Publish("REFU", *epoch));
        epoch->Delete();
    }
    ASSERT_TRUE(publisher.Flush(10000));

    stream::Subscriber subscriber(*connection_, {.filter = "gn.net.REFU.obs", .ackWaitMs = 1000});
    ASSERT_TRUE(subscriber.Ok()) << subscriber.Error();
    // Keyed by the record's bytes, which differ for each t, so the count of every record can be
    // followed through a redelivery.
    std::map<std::vector<unsigned char>, int> seen;
    bool refusedOnce = false;
    const auto handler = [&](const Delivery& delivery) {
        const std::vector<unsigned char> record(delivery.record.begin(), delivery.record.end());
        ++seen[record];
        // The flag limits the refusal to the first delivery; without it the record would be
        // refused each time it came back and the acknowledged count would stay at two.
        if (record == published[1] && !refusedOnce) {
            refusedOnce = true;
            return false;
        }
        return true;
    };
    // Three records plus one redelivery make four deliveries. The counters below split them into
    // one refused and three acknowledged, with the redelivered one among the three.
    EXPECT_EQ(PollUntil(subscriber, handler, 4, 30s), 4u);
    EXPECT_EQ(seen[published[0]], 1);
    EXPECT_EQ(seen[published[1]], 2);
    EXPECT_EQ(seen[published[2]], 1);
    const stream::SubscriberCounts counts = subscriber.Counts();
    EXPECT_EQ(counts.refused, 1u);
    EXPECT_EQ(counts.redelivered, 1u);
    EXPECT_EQ(counts.acknowledged, 3u);
    EXPECT_EQ(subscriber.Pending(), std::optional<std::uint64_t>(0));
}

// The acknowledgement follows the handler: while it runs, the server still holds the record.
TEST_F(StreamServerTest, AcknowledgementFollowsTheHandler) {
    stream::Publisher publisher(*connection_, {.network = "net"});
    RawObsBlock* epoch = MakeEpoch(5, 0);
    ASSERT_TRUE(publisher.Publish("ACKS", *epoch));
    epoch->Delete();
    ASSERT_TRUE(publisher.Flush(10000));

    std::string error;
    // The question asked inside the handler goes over a connection of its own, apart from the one
    // that is busy with the poll.
    auto observer = Connect(server_->Url(), error);
    ASSERT_NE(observer, nullptr) << error;
    stream::Subscriber subscriber(*connection_, {.filter = "gn.net.ACKS.obs", .durable = "acks"});
    ASSERT_TRUE(subscriber.Ok()) << subscriber.Error();
    // The same durable consumer seen from a second connection.
    stream::Subscriber watcher(*observer, {.filter = "gn.net.ACKS.obs", .durable = "acks"});
    ASSERT_TRUE(watcher.Ok()) << watcher.Error();
    std::optional<std::uint64_t> duringHandler;
    EXPECT_EQ(subscriber.Poll(
                  [&](const Delivery&) {
                      // The watcher never polls, so it takes no record away from the subscriber.
                      // Pending gives 1 here although the record has already been delivered: it
                      // still counts records that are unacknowledged.
                      duringHandler = watcher.Pending();
                      return true;
                  },
                  10, 5000),
              1);
    EXPECT_EQ(duringHandler, std::optional<std::uint64_t>(1));
    // The acknowledgement is sent without waiting. Flushing the subscriber's connection gets it to
    // the server before the watcher asks over the other connection.
    EXPECT_TRUE(connection_->Flush(5000));
    EXPECT_EQ(watcher.Pending(), std::optional<std::uint64_t>(0));
}

// Each epoch is its own record, whatever the spacing of the times; a true repeat is stored once
// and an epoch that repeats a time with other content is stored and counted.
TEST_F(StreamServerTest, MessageIdsTellRecordsApartByTimeAndContent) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, double>> epochs;  // station seed, second
        std::uint64_t stored;
        std::uint64_t duplicates;
        std::uint64_t sameTime;
    };
    const std::vector<Case> cases = {
        {"half a second apart", {{1, 0.0}, {1, 0.5}, {1, 1.0}, {1, 1.5}}, 4, 0, 0},
        {"a tenth of a second apart", {{1, 0.0}, {1, 0.1}, {1, 0.2}}, 3, 0, 0},
        {"same time, other content", {{1, 0.0}, {2, 0.0}}, 2, 0, 1},
        {"a true repeat", {{1, 0.0}, {1, 0.0}}, 1, 1, 0},
    };
    int round = 0;
    for (const Case& c : cases) {
        // A station name per case, IDS0 to IDS3, keeps the records apart in the stream that all
        // cases share, and the filter below selects just the current one.
        const std::string station = "IDS" + std::to_string(round++);
        stream::Publisher publisher(*connection_, {.network = "net"});
        for (const auto& [seed, second] : c.epochs) {
            RawObsBlock* epoch = MakeEpoch(seed, 0);
            // Replaces the time set by MakeEpoch, so that the seed alone decides the content.
            // Seeds 1 and 2 at second 0.0 share the time 345600.0 but differ in their values: both
            // are stored and sameTime is 1. Seed 1 twice gives identical bytes: one is stored and
            // one counted as duplicate.
            epoch->SecWrite(kFirstSecond + second);
            // A repeat is no failure: Publish returns true for it as well, and it shows up in the
            // duplicates count.
            ASSERT_TRUE(publisher.Publish(station, *epoch)) << c.name;
            epoch->Delete();
        }
        ASSERT_TRUE(publisher.Flush(10000)) << c.name;
        const stream::PublisherCounts counts = publisher.Counts();
        EXPECT_EQ(counts.duplicates, c.duplicates) << c.name;
        EXPECT_EQ(counts.sameTime, c.sameTime) << c.name;

        stream::Subscriber subscriber(*connection_, {.filter = "gn.net." + station + ".obs"});
        ASSERT_TRUE(subscriber.Ok()) << subscriber.Error();
        Received received;
        EXPECT_EQ(PollUntil(subscriber, received.Handler(), c.stored, 30s), c.stored) << c.name;
        EXPECT_EQ(subscriber.Poll(received.Handler(), 10, 300), 0) << c.name;
    }
}

// A delivery names the station that published the record, for every station of a network.
TEST_F(StreamServerTest, ADeliveryNamesThePublishingStation) {
    const std::vector<std::string> stations = {"ZIMM", "WTZR", "a-b_9"};
    std::map<std::vector<unsigned char>, std::string> publishedBy;
    {
        stream::Publisher publisher(*connection_, {.network = "who"});
        for (std::size_t s = 0; s < stations.size(); ++s) {
            for (int t = 0; t < 5; ++t) {
                // Seeds 10 to 12 and the five times give 15 different records, so the bytes alone
                // tell which station published a delivery.
                RawObsBlock* epoch = MakeEpoch(static_cast<int>(s) + 10, t);
                publishedBy[RecordOf(*epoch)] = stations[s];
                ASSERT_TRUE(publisher.Publish(stations[s], *epoch));
                epoch->Delete();
            }
        }
        ASSERT_TRUE(publisher.Flush(10000));
    }
    stream::Subscriber subscriber(*connection_, {.filter = "gn.who.>"});
    ASSERT_TRUE(subscriber.Ok()) << subscriber.Error();
    std::size_t checked = 0;
    const auto handler = [&](const Delivery& delivery) {
        const std::vector<unsigned char> record(delivery.record.begin(), delivery.record.end());
        // A record that was never published would look up an empty name here, which matches none
        // of the stations.
        EXPECT_EQ(std::string(delivery.station), publishedBy[record]);
        EXPECT_EQ(std::string(delivery.kind), "obs");
        ++checked;
        return true;
    };
    EXPECT_EQ(PollUntil(subscriber, handler, publishedBy.size(), 30s), publishedBy.size());
    // Poll's result also includes rejected messages, so the handler's own count is needed to show
    // that every record was really handed over.
    EXPECT_EQ(checked, publishedBy.size());
}

TEST(StreamNames, TokensFiltersAndStreamNames) {
    struct Case {
        std::string text;
        bool token;
        bool filter;
        bool name;
    };
    // The wildcards are valid in filters only, and > only as a whole last token: gn.> passes,
    // while x> and gn.>.obs do not. Empty tokens, as in gn..obs or a leading or trailing dot, fail
    // everywhere, as do blanks, control characters and bytes outside ASCII. The @ is accepted in a
    // stream name but not in a subject.
    const std::vector<Case> cases = {
        {"ZIMM", true, true, true},
        {"a-b_9", true, true, true},
        {"A.B", false, true, false},
        {"*", false, true, false},
        {">", false, true, false},
        {"", false, false, false},
        {"A B", false, false, false},
        {"x>", false, false, false},
        {"A\tB", false, false, false},
        {std::string("A\x01", 2), false, false, false},
        {"Z\xc3\xbcrich", false, false, false},
        {"rtk@1", false, false, true},
        {"a/b", false, false, false},
        {"gn.alps.*.obs", false, true, false},
        {"gn.>", false, true, false},
        {"gn.>.obs", false, false, false},
        {"gn..obs", false, false, false},
        {"gn.", false, false, false},
        {".gn", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stream::IsSubjectToken(c.text), c.token) << "'" << c.text << "'";
        EXPECT_EQ(stream::IsSubjectFilter(c.text), c.filter) << "'" << c.text << "'";
        EXPECT_EQ(stream::IsStreamName(c.text), c.name) << "'" << c.text << "'";
    }
}

}  // namespace
}  // namespace gn::test
