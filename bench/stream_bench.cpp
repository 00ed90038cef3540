// stream_bench: the transport's cost beside raw libnats JetStream publishing of the same
// payloads, and the publish-to-callback latency of a network of stations at 1 Hz.
//
// Starts its own nats-server (JetStream, file store in a temporary folder) on a free loopback
// port. Usage: stream_bench [--messages N] [--stations N] [--seconds S]
// Exit code 1 when the cost exceeds 1.2 times raw publishing or the 99th percentile of the
// latency reaches 50 ms.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <nats.h>

#include "stream/NatsServer.h"
#include "stream/StreamTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using gn::test::MakeEpoch;
using gn::test::RecordOf;

// The cost may equal its limit and still pass (<=), while the 99th percentile must stay strictly
// below its own (<).
constexpr double kCostLimit = 1.2;
constexpr double kLatencyLimitMs = 50.0;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Raw libnats: the same payloads, subjects and message ids, published asynchronously and
// waited for.
double PublishRaw(jsCtx* js, const std::vector<std::vector<unsigned char>>& records,
                  const std::vector<std::string>& subjects, const std::vector<std::string>& ids) {
    // The records, subjects and ids are made by the caller, so the clock covers only handing them
    // to libnats and waiting for the acknowledgements.
    const auto start = Clock::now();
    for (std::size_t i = 0; i < records.size(); ++i) {
        jsPubOptions options;
        jsPubOptions_Init(&options);
        // JetStream drops a message whose id it has seen within its duplicate window, so an id
        // used twice would make a run look cheaper than it is.
        options.MsgId = ids[i].c_str();
        js_PublishAsync(js, subjects[i].c_str(), records[i].data(),
                        static_cast<int>(records[i].size()), &options);
    }
    jsPubOptions wait;
    jsPubOptions_Init(&wait);
    // In milliseconds, so 60 s, the same bound that PublishBlocks gives to Flush.
    wait.MaxWait = 60000;
    // Inside the timed span on purpose: without the wait, the figure would cover only the queueing
    // of messages and not their storage by the server.
    js_PublishAsyncComplete(js, &wait);
    return Seconds(Clock::now() - start);
}

// The transport: each block stored into its record and published by the publisher.
double PublishBlocks(gn::stream::Publisher& publisher, const std::vector<RawObsBlock*>& blocks,
                     const std::string& station) {
    const auto start = Clock::now();
    for (RawObsBlock* block : blocks) {
        publisher.Publish(station, *block);
    }
    // The counterpart of js_PublishAsyncComplete in PublishRaw; both sides must wait for their
    // pending messages or the ratio compares different work.
    publisher.Flush(60000);
    return Seconds(Clock::now() - start);
}

// Publishes the same blocks both ways and compares the best times. Returns 0 when the ratio is
// within kCostLimit and the publisher counted no failure, otherwise 1.
int Cost(gn::stream::Connection& connection, const std::string& url, int messages) {
    std::vector<RawObsBlock*> blocks;
    blocks.reserve(static_cast<std::size_t>(messages));
    for (int t = 0; t < messages; ++t) {
        // The first argument cycles through 0 to 99 while the second keeps rising: message 250 is
        // MakeEpoch(50, 250). All blocks exist before any timing starts.
        blocks.push_back(MakeEpoch(t % 100, t));
    }
    natsConnection* raw = nullptr;
    jsCtx* js = nullptr;
    jsOptions jsOpts;
    jsOptions_Init(&jsOpts);
    // Bounds the publishes awaiting acknowledgement. It has to be set before
    // natsConnection_JetStream, which takes the options when it creates the context.
    jsOpts.PublishAsync.MaxPending = 4096;
    if (natsConnection_ConnectTo(&raw, url.c_str()) != NATS_OK ||
        natsConnection_JetStream(&js, raw, &jsOpts) != NATS_OK) {
        std::fprintf(stderr, "stream_bench: raw connection failed\n");
        return 1;
    }
    gn::stream::PublisherOptions options;
    options.network = "bench";
    options.navigationBucket = "";
    gn::stream::Publisher publisher(connection, options);

    // Alternating runs on fresh stations (fresh message ids); the best of each counts.
    double bestRaw = 1e9;
    // Starts above any plausible run time, so the first round replaces it.
    double bestTransport = 1e9;
    // An even number, so that each side goes first equally often, here three times.
    constexpr int kRounds = 6;
    for (int round = 0; round < kRounds; ++round) {
        const std::string rawStation = "RAW" + std::to_string(round);
        std::vector<std::vector<unsigned char>> records;
        std::vector<std::string> subjects, ids;
        for (RawObsBlock* block : blocks) {
            // Stored ahead of the clock: the raw side publishes finished bytes, while the
            // transport's time includes storing each block into its record.
            records.push_back(RecordOf(*block));
            subjects.push_back("gn.bench." + rawStation + ".obs");
            char id[80];
            // The time goes in as whole milliseconds: station RAW0, week 1710, second 5.25 gives
            // "RAW0.obs.1710.5250". The round number in the station keeps ids of different rounds
            // apart.
            std::snprintf(id, sizeof id, "%s.obs.%d.%.0f", rawStation.c_str(), block->Week(),
                          block->Sec() * 1000.0);
            ids.emplace_back(id);
        }
        const std::string station = "GN" + std::to_string(round);
        // Each goes first in every other round, so that neither profits from the order.
        if (round % 2 == 0) {
            bestRaw = std::min(bestRaw, PublishRaw(js, records, subjects, ids));
            bestTransport = std::min(bestTransport, PublishBlocks(publisher, blocks, station));
        } else {
            bestTransport = std::min(bestTransport, PublishBlocks(publisher, blocks, station));
            bestRaw = std::min(bestRaw, PublishRaw(js, records, subjects, ids));
        }
    }
    const gn::stream::PublisherCounts counts = publisher.Counts();
    // With a best raw time of 0.50 s, a transport time of 0.55 s gives 1.10 and passes; 0.65 s
    // gives 1.30 and fails.
    const double ratio = bestTransport / bestRaw;
    std::printf("publish %d epochs (%zu-byte records), best of %d:\n", messages,
                RecordOf(*blocks[0]).size(), kRounds);
    std::printf("  raw libnats JetStream  %8.3f s  %9.0f msg/s\n", bestRaw, messages / bestRaw);
    std::printf("  GnDecoder::Stream      %8.3f s  %9.0f msg/s  (blocks stored into records)\n",
                bestTransport, messages / bestTransport);
    std::printf("  cost ratio %.2f (limit %.1f), %llu failures\n", ratio, kCostLimit,
                static_cast<unsigned long long>(counts.failed));
    for (RawObsBlock* block : blocks) {
        block->Delete();
    }
    // The context was made from the connection, so it goes first.
    jsCtx_Destroy(js);
    natsConnection_Destroy(raw);
    return ratio <= kCostLimit && counts.failed == 0 ? 0 : 1;
}

// Sends one epoch per station and second on one connection while a thread receives them on the
// other. Returns 0 only when every slot of sent has its latency and the 99th percentile is below
// the limit.
int Latency(gn::stream::Connection& publishing, gn::stream::Connection& consuming, int stations,
            int seconds) {
    // Publish times per station and second, read by the consumer.
    std::vector<std::atomic<std::int64_t>> sent(static_cast<std::size_t>(stations) * seconds);
    // Needs no lock: once the consumer thread runs, it alone touches the vector, until join hands
    // it back to this thread.
    std::vector<double> latencies;
    latencies.reserve(sent.size());
    std::atomic<bool> done{false};

    gn::stream::SubscriberOptions subscriberOptions;
    // The ">" matches all remaining subject tokens, so the raw records that Cost left under
    // "gn.bench." on the same server are not delivered here.
    subscriberOptions.filter = "gn.live.>";
    gn::stream::Subscriber subscriber(consuming, subscriberOptions);
    if (!subscriber.Ok()) {
        std::fprintf(stderr, "stream_bench: %s\n", subscriber.Error().c_str());
        return 1;
    }
    std::thread consumer([&] {
        // Ends the loop when a record never arrives, which the count alone would not: with 20
        // seconds of publishing the thread gives up after 50.
        const auto deadline = Clock::now() + std::chrono::seconds(seconds + 30);
        while (latencies.size() < sent.size() && Clock::now() < deadline) {
            subscriber.Poll(
                [&](const gn::stream::Delivery& d) {
                    // Read first, so that finding the slot below does not add to the latency.
                    const auto now = Clock::now().time_since_epoch().count();
                    // Undoes the naming below: "S17" without its first character is 17.
                    const int station = std::atoi(std::string(d.station.substr(1)).c_str());
                    // The epoch's own time tells which second it was sent in, since the publishing
                    // loop writes kFirstSecond + second into it.
                    const int second = static_cast<int>(
                        dynamic_cast<ARawObsBlock&>(*d.block).Sec() - gn::test::kFirstSecond);
                    // One row of seconds per station: with 20 seconds, station 2 at second 5 is
                    // slot 45. The publishing loop must use the same formula.
                    const std::int64_t at =
                        sent[static_cast<std::size_t>(station) * seconds + second].load();
                    // Takes the clock's ticks as nanoseconds: a difference of 12,500,000 becomes
                    // 12.5 ms.
                    latencies.push_back(static_cast<double>(now - at) / 1e6);
                    return true;
                },
                1000, 20);
        }
        done = true;
    });

    gn::stream::PublisherOptions options;
    options.network = "live";
    options.navigationBucket = "";
    gn::stream::Publisher publisher(publishing, options);
    std::vector<RawObsBlock*> epochs;  // made ahead: the decoders' work is not measured here
    std::vector<std::string> names;
    epochs.reserve(static_cast<std::size_t>(stations));
    names.reserve(static_cast<std::size_t>(stations));
    for (int s = 0; s < stations; ++s) {
        epochs.push_back(MakeEpoch(s, 0));
        names.push_back("S" + std::to_string(s));
    }
    // Station s publishes at s/stations of every second, as a network of free-running receivers.
    const auto start = Clock::now();
    for (int second = 0; second < seconds; ++second) {
        for (int s = 0; s < stations; ++s) {
            // Counted from start and not from the previous send, so a late wake-up does not shift
            // later ones. With 1000 stations, station 250 in second 3 is due at 3.25 s.
            const auto due =
                start + std::chrono::microseconds(1000000LL * second + 1000000LL * s / stations);
            std::this_thread::sleep_until(due);
            RawObsBlock* epoch = epochs[static_cast<std::size_t>(s)];
            // One block per station is reused throughout, so only its time changes between sends.
            epoch->SecWrite(gn::test::kFirstSecond + second);
            // Must be stored before Publish, because the consumer may receive the record and read
            // this slot before Publish returns.
            sent[static_cast<std::size_t>(s) * seconds + second] =
                Clock::now().time_since_epoch().count();
            publisher.Publish(names[static_cast<std::size_t>(s)], *epoch);
        }
    }
    publisher.Flush(30000);
    // Has to come before any use of latencies here, as the thread may still be adding to it.
    consumer.join();
    for (RawObsBlock* epoch : epochs) {
        epoch->Delete();
    }
    // The percentile and maximum below need at least one element: size() - 1 would wrap around and
    // back() would be undefined.
    if (latencies.empty()) {
        std::printf("latency: nothing received\n");
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    // Picks from the sorted values by rank: of 20000, 0.99 takes index 19800. The min keeps the
    // index inside the vector when q is close to 1.
    const auto at = [&](double q) {
        return latencies[std::min(
            latencies.size() - 1,
            static_cast<std::size_t>(q * static_cast<double>(latencies.size())))];
    };
    std::printf("%d stations at 1 Hz for %d s: %zu of %zu records received\n", stations, seconds,
                latencies.size(), sent.size());
    std::printf(
        "  publish-to-callback latency: p50 %.2f ms, p99 %.2f ms, max %.2f ms (p99 "
        "limit %.0f ms)\n",
        at(0.50), at(0.99), latencies.back(), kLatencyLimitMs);
    return at(0.99) < kLatencyLimitMs && latencies.size() == sent.size() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    int messages = 50000;
    int stations = 1000;
    int seconds = 20;
    // Takes names and values in pairs; a last name without a value is not looked at, and an
    // unknown name is skipped with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        // Text that is not a number gives 0, which the range check below turns into the usage
        // message.
        const int value = std::atoi(argv[i + 1]);
        if (name == "--messages") {
            messages = value;
        } else if (name == "--stations") {
            stations = value;
        } else if (name == "--seconds") {
            seconds = value;
        }
    }
    if (messages < 1 || stations < 1 || seconds < 1) {
        std::fprintf(stderr, "usage: stream_bench [--messages N] [--stations N] [--seconds S]\n");
        return 2;
    }
    // Declared before the server, so it is destroyed after it and the server's folder outlasts the
    // server object.
    gn::test::TempFolder folder;
    gn::test::NatsServer server(folder.Path(), "bench");
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "stream_bench: %s\n", error.c_str());
        return 1;
    }
    auto publishing = gn::test::Connect(server.Url(), error);
    // Tried only when the first connection succeeded, so the check below needs to test consuming
    // alone before it uses publishing.
    auto consuming = publishing ? gn::test::Connect(server.Url(), error) : nullptr;
    if (!consuming || !publishing->EnsureStream({}, error)) {
        std::fprintf(stderr, "stream_bench: %s\n", error.c_str());
        return 1;
    }
    // The two measurements run one after the other, so neither loads the server during the other,
    // and the second runs even when the first misses its limit.
    const int cost = Cost(*publishing, server.Url(), messages);
    const int latency = Latency(*publishing, *consuming, stations, seconds);
    return cost != 0 || latency != 0 ? 1 : 0;
}
