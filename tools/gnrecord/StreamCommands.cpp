#include "StreamCommands.h"

#include <chrono>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <GnDecoder/GnDecoder.h>
#include <GnDecoder/GnDecoderStream.h>
#include <CLI/CLI.hpp>

#include "Numbers.h"

namespace gn::record {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kShownProblems = 10;
constexpr std::chrono::seconds kServerPatience{30};
// The range of --duration and --idle: a millisecond to a leap year.
constexpr double kShortestWait = 0.001;
constexpr double kLongestWait = 366.0 * 86400.0;

struct StreamCommandLine {
    std::string file;
    std::string url;
    std::string station;
    std::string network = "net";
    std::string stream = "GN";
    std::string caFile;
    std::string filter = "gn.>";
    std::string out;
    std::string durable;
    std::uint64_t count = 0;  // 0: no --count
    double duration = 0.0;    // 0: no --duration
    double idle = 2.0;
};

std::unique_ptr<stream::Connection> Connect(const StreamCommandLine& line, std::ostream& err) {
    stream::ConnectionOptions options;
    options.url = line.url;
    options.caFile = line.caFile;
    options.name = "gnrecord";
    std::string error;
    auto connection = stream::Connection::Open(options, error);
    if (!connection) {
        err << "gnrecord: " << error << "\n";
        return nullptr;
    }
    stream::StreamSettings settings;
    settings.name = line.stream;
    if (!connection->EnsureStream(settings, error)) {
        err << "gnrecord: " << error << "\n";
        return nullptr;
    }
    return connection;
}

int RunPublish(const StreamCommandLine& line, std::ostream& out, std::ostream& err) {
    RecordFileReader reader(line.file);
    if (!reader.IsOpen()) {
        err << "gnrecord: " << reader.Error() << "\n";
        return kExitIo;
    }
    auto connection = Connect(line, err);
    if (!connection) {
        return kExitServer;
    }
    stream::PublisherOptions options;
    options.network = line.network;
    stream::Publisher publisher(*connection, options);
    if (!publisher.Error().empty()) {
        err << "gnrecord: " << publisher.Error() << "\n";
    }
    std::uint64_t records = 0;
    while (std::optional<RecordFileRecord> record = reader.Next()) {
        publisher.PublishRecord(line.station, record->bytes);
        ++records;
    }
    const std::vector<stream::PublishFailure> failures = publisher.FlushAndRetry(10000, 3);
    const stream::PublisherCounts counts = publisher.Counts();
    out << records << " records from " << line.file << " published to gn." << line.network << "."
        << line.station << ".* on " << connection->Url() << " (" << counts.duplicates
        << " already stored)\n";
    int code = kExitOk;
    if (!failures.empty()) {
        err << "gnrecord: " << failures.size() << " records not stored, for instance:\n";
        for (std::size_t i = 0; i < failures.size() && i < kShownProblems; ++i) {
            err << "  " << failures[i].subject << " " << failures[i].messageId << ": "
                << failures[i].reason << "\n";
        }
        code = kExitDamaged;
    }
    if (const std::optional<RecordFileFault>& fault = reader.Fault()) {
        err << "gnrecord: " << line.file << " at offset " << fault->offset << ": " << fault->reason
            << "\n";
        code = kExitDamaged;
    }
    return code;
}

int RunSubscribe(const StreamCommandLine& line, std::ostream& out, std::ostream& err) {
    RecordFileWriter writer;
    if (!writer.Open(line.out)) {
        err << "gnrecord: " << writer.Error() << "\n";
        return kExitIo;
    }
    auto connection = Connect(line, err);
    if (!connection) {
        return kExitServer;
    }
    stream::SubscriberOptions options;
    options.stream = line.stream;
    options.filter = line.filter;
    options.durable = line.durable;
    int shown = 0;
    options.onRejection = [&](const stream::Rejection& rejection) {
        if (shown++ < kShownProblems) {
            err << "gnrecord: rejected " << rejection.subject << " (stream sequence "
                << rejection.streamSequence << "): " << rejection.reason << "\n";
        }
    };
    stream::Subscriber subscriber(*connection, options);
    if (!subscriber.Ok()) {
        err << "gnrecord: " << subscriber.Error() << "\n";
        return kExitServer;
    }

    bool writeFailed = false;
    std::uint64_t written = 0;
    const auto handler = [&](const stream::Delivery& delivery) {
        if (writeFailed || !writer.WriteBytes(delivery.record)) {
            writeFailed = true;
            return false;  // delivered again to the next consumer
        }
        ++written;
        return true;
    };
    const auto start = Clock::now();
    auto lastMessage = start;
    bool failing = false;
    auto failingSince = start;
    bool serverLost = false;
    const auto limit = std::chrono::duration<double>(line.duration);
    const auto idle = std::chrono::duration<double>(line.idle);
    while (!writeFailed) {
        const auto now = Clock::now();
        if (line.count > 0 && written >= line.count) {
            break;
        }
        if (line.duration > 0.0 ? now - start >= limit
                                : line.count == 0 && now - lastMessage >= idle) {
            break;
        }
        int wanted = 1000;
        if (line.count > 0) {
            wanted = static_cast<int>(std::min<std::uint64_t>(1000, line.count - written));
        }
        const int got = subscriber.Poll(handler, wanted, 200);
        if (got < 0) {
            // The client reconnects by itself (a server restarting, a cluster failing over);
            // give up only when the server stays away.
            if (!failing) {
                failing = true;
                failingSince = Clock::now();
                err << "gnrecord: " << subscriber.Error() << "; waiting for the server\n";
            } else if (Clock::now() - failingSince >= kServerPatience) {
                err << "gnrecord: " << subscriber.Error() << "\n";
                serverLost = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
        }
        failing = false;
        if (got > 0) {
            lastMessage = Clock::now();
        }
    }
    if (writeFailed || !writer.Commit()) {
        err << "gnrecord: " << writer.Error() << "\n";
        return kExitIo;
    }
    const stream::SubscriberCounts counts = subscriber.Counts();
    if (serverLost) {
        out << written << " records written to " << line.out << " before the server was lost\n";
        return kExitServer;
    }
    out << written << " records from " << line.filter << " on " << connection->Url()
        << " written to " << line.out << " (" << counts.redelivered << " delivered again, "
        << counts.rejected << " rejected)\n";
    return counts.rejected > 0 ? kExitDamaged : kExitOk;
}

}  // namespace

void RegisterStreamCommands(CommandTable& table) {
    auto line = std::make_shared<StreamCommandLine>();
    const char* urlHelp =
        "NATS server URL(s), comma separated; nats://user:password@host:port or tls://";
    CLI::App* publish =
        table.Add("publish", "Publishes every record of a file to gn.<network>.<station>.<kind>",
                  [line] { return RunPublish(*line, std::cout, std::cerr); });
    publish->add_option("file", line->file, "the record file")->required();
    publish->add_option("url", line->url, urlHelp)->required();
    publish->add_option("--station", line->station, "the station's name")->required();
    publish->add_option("--network", line->network, "the network's name")->capture_default_str();

    CLI::App* subscribe =
        table.Add("subscribe", "Writes the records of a subject filter into a record file",
                  [line] { return RunSubscribe(*line, std::cout, std::cerr); });
    subscribe->add_option("url", line->url, urlHelp)->required();
    subscribe->add_option("--filter", line->filter, "subjects, such as gn.net.ZIMM.obs")
        ->capture_default_str();
    subscribe->add_option("-o,--out", line->out, "the record file to write")->required();
    subscribe->add_option("--durable", line->durable,
                          "a durable consumer that keeps its place (default: read the stream "
                          "from its first record)");
    CLI::Option* count = AddWholeOption<std::uint64_t>(*subscribe, "--count", line->count, 1,
                                                       std::numeric_limits<std::uint64_t>::max(),
                                                       "stop after this many records");
    AddSecondsOption(*subscribe, "--duration", line->duration, kShortestWait, kLongestWait,
                     "stop after this long")
        ->excludes(count);
    AddSecondsOption(*subscribe, "--idle", line->idle, kShortestWait, kLongestWait,
                     "without --count or --duration: stop after this long without a record")
        ->default_str(NumberText(line->idle));
    for (CLI::App* command : {publish, subscribe}) {
        command->add_option("--stream", line->stream, "the JetStream stream")
            ->capture_default_str();
        command->add_option("--ca", line->caFile, "CA file (PEM) that verifies the server (TLS)");
        command->footer(
            "Exit codes: 0 done; 1 some records were refused or not stored; 2 a wrong command "
            "line; 3 a file that cannot be read or written; 5 the server could not be reached, "
            "refused the credentials or has no usable stream.");
    }
}

}  // namespace gn::record
