#include "StreamPublish.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <GnDecoder/GnDecoderStream.h>
#include <CLI/CLI.hpp>

#include "DemoHost.h"
#include "Numbers.h"
#include "SimulatedReceiver.h"

namespace gn::demo {

struct StreamPublishLine {
    std::string url;
    int stations = 1;
    std::string network = "demo";
};

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitServer = 5;
constexpr int kMostStations = 10000;

std::string StationName(int index) {
    char name[16];
    std::snprintf(name, sizeof name, "STA%03d", index + 1);
    return name;
}

// Decodes one station's run and publishes every block with a byte format; the others are
// only released, as a host would after handing them to local consumers.
void RunStation(int index, const DemoOptions& options, stream::Publisher& publisher,
                std::atomic<long>& blocks) {
    ReceiverSettings settings;
    if (const ReceiverProfile* profile = FindReceiverProfile(options.receiver)) {
        settings.profile = *profile;
    }
    settings.seed = options.seed + static_cast<std::uint64_t>(index);
    settings.stationId = index + 1;
    SimulatedReceiver receiver(settings);
    const std::string station = StationName(index);
    long published = 0;
    for (long epoch = 0; epoch < options.durationSeconds; ++epoch) {
        if (options.stopSignal != nullptr && options.stopSignal->load() != 0) {
            break;  // what was published so far is still flushed
        }
        receiver.DecodeEpoch(epoch, [&](NotifyData* block) {
            if (block->BinarySize() > 0) {
                publisher.Publish(station, *block);
                ++published;
            }
            block->Delete();
        });
    }
    blocks += published;
}

// Decodes the stream that replaces the simulator (--input, --rtcm) as the one station and
// publishes every block with a byte format; false when the source failed (its reason on `err`).
bool PublishSource(const DemoOptions& options, stream::Publisher& publisher,
                   std::atomic<long>& blocks, std::ostream& err) {
    const std::string station = StationName(0);
    long published = 0;
    const long epochs = options.source(
        [&](NotifyData* block) {
            if (block->BinarySize() > 0) {
                publisher.Publish(station, *block);
                ++published;
            }
            block->Delete();
        },
        [&] { return options.stopSignal != nullptr && options.stopSignal->load() != 0; }, err);
    blocks += published;
    return epochs >= 0;
}

}  // namespace

std::shared_ptr<StreamPublishLine> AddStreamPublishOptions(CLI::App& app) {
    auto line = std::make_shared<StreamPublishLine>();
    app.add_option("--publish", line->url,
                   "publish to NATS JetStream instead of writing a file: server URL(s), "
                   "nats://user:password@host:port, comma separated (a stream of --input or "
                   "--rtcm as station STA001)");
    gn::record::AddWholeOption(app, "--stations", line->stations, 1, kMostStations,
                               "with --publish: simulated stations, one thread each")
        ->default_str(std::to_string(line->stations));
    app.add_option("--network", line->network, "with --publish: the network's name in subjects")
        ->capture_default_str();
    return line;
}

std::optional<int> RunStreamPublish(const StreamPublishLine& line, const DemoOptions& options,
                                    std::ostream& out, std::ostream& err) {
    if (line.url.empty()) {
        return std::nullopt;
    }
    if (options.source && line.stations != 1) {
        err << "gndecoder-demo: --stations is for the simulator: a decoded stream (--input, "
               "--rtcm) is published as the one station "
            << StationName(0) << "\n";
        return kExitUsage;
    }
    if (const std::string_view scheme = stream::ForeignScheme(line.url); !scheme.empty()) {
        err << "gndecoder-demo: a NATS server's URL is nats://host:port or tls://host:port, not "
            << scheme << "://\n";
        return kExitUsage;
    }
    // The network becomes a subject token: checked before anything connects.
    if (!stream::IsSubjectToken(line.network)) {
        err << "gndecoder-demo: --network '" << line.network
            << "' cannot be used: letters, digits, '-' and '_' only, at least one\n";
        return kExitUsage;
    }
    DemoHost host;
    std::string error;
    stream::ConnectionOptions connectionOptions;
    connectionOptions.url = line.url;
    connectionOptions.name = "gndecoder-demo";
    auto connection = stream::Connection::Open(connectionOptions, error);
    if (!connection || !connection->EnsureStream({}, error)) {
        err << "gndecoder-demo: " << error << "\n";
        return kExitServer;
    }
    stream::PublisherOptions publisherOptions;
    publisherOptions.network = line.network;
    stream::Publisher publisher(*connection, publisherOptions);
    if (!publisher.Error().empty()) {
        err << "gndecoder-demo: " << publisher.Error() << "\n";
    }

    const auto start = std::chrono::steady_clock::now();
    std::atomic<long> blocks{0};
    bool sourceFailed = false;
    if (options.source) {
        sourceFailed = !PublishSource(options, publisher, blocks, err);
    } else {
        std::vector<std::jthread> stations;
        stations.reserve(static_cast<std::size_t>(line.stations));
        for (int i = 0; i < line.stations; ++i) {
            stations.emplace_back([&, i] { RunStation(i, options, publisher, blocks); });
        }
    }
    const std::vector<stream::PublishFailure> failures = publisher.FlushAndRetry(10000, 3);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const stream::PublisherCounts counts = publisher.Counts();
    // Only what the server acknowledged (stored now or before) counts as published.
    const auto handed = static_cast<unsigned long long>(blocks.load());
    const unsigned long long stored = std::min<unsigned long long>(counts.acknowledged, handed);
    char text[200];
    if (options.source) {
        out << "1 station, " << StationName(0) << ", decoded from " << options.sourceName << ": ";
        std::snprintf(text, sizeof text, "%llu records for gn.%s.%s.<kind> on ", handed,
                      line.network.c_str(), StationName(0).c_str());
    } else {
        std::snprintf(text, sizeof text,
                      "%d stations, %ld s each: %llu records for gn.%s.<station>.<kind> on ",
                      line.stations, options.durationSeconds, handed, line.network.c_str());
    }
    out << text << connection->Url() << "\n";
    std::snprintf(text, sizeof text,
                  "%llu published (%llu already stored), %llu not stored, %llu newest "
                  "ephemerides kept, %.2f s (%.0f records/s)\n",
                  stored, static_cast<unsigned long long>(counts.duplicates), handed - stored,
                  static_cast<unsigned long long>(counts.navigation), seconds,
                  seconds > 0.0 ? static_cast<double>(handed) / seconds : 0.0);
    out << text;
    for (std::size_t i = 0; i < failures.size() && i < 10; ++i) {
        err << "gndecoder-demo: not stored: " << failures[i].subject << " " << failures[i].messageId
            << ": " << failures[i].reason << "\n";
    }
    const bool released = host.AllReleased();
    if (!released) {
        err << "gndecoder-demo: some blocks were not released\n";
    }
    return failures.empty() && stored == handed && released && !sourceFailed ? 0 : kExitFailed;
}

}  // namespace gn::demo
