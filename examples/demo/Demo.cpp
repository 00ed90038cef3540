#include "Demo.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "Consumers.h"
#include "Notifier.h"

namespace gn::demo {
namespace {

constexpr std::size_t kQueueCapacity = 256;
constexpr long kDefaultDuration = 3600;

struct BlockDeleter {
    void operator()(NotifyData* block) const {
        if (block != nullptr) {
            block->Delete();
        }
    }
};
using BlockPtr = std::unique_ptr<NotifyData, BlockDeleter>;

// Loads one stored record into a fresh block and compares it with what was stored: the whole
// record consumed, the same bytes when stored again, the same values read back.
std::string CheckRecord(const StoredRecord& record, std::vector<unsigned char>& bytes) {
    BlockPtr block(NewEmptyBlock(record.recordClass));
    if (!block) {
        return "no block class to load it into";
    }
    SOArchive in(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kLoad);
    if (block->Serialize(in) != 1) {
        return "the library refuses it";
    }
    if (in.cursor - in.buffer != static_cast<std::ptrdiff_t>(bytes.size())) {
        return "the library reads " + std::to_string(in.cursor - in.buffer) + " of its bytes";
    }
    if (Fingerprint(*block) != record.fingerprint) {
        return "its values differ from the stored block's";
    }
    const int size = block->BinarySize();
    if (size < in.cursor - in.buffer) {
        return "its size is below the bytes it was stored in";
    }
    std::vector<unsigned char> again(static_cast<std::size_t>(size), 0);
    SOArchive out(again.data(), size, SOArchive::kStore);
    if (block->Serialize(out) != 1 || out.cursor - out.buffer != in.cursor - in.buffer ||
        !std::equal(bytes.begin(), bytes.end(), again.begin())) {
        return "stored again it gives other bytes";
    }
    return {};
}

Verification ReadBack(const std::string& path, const std::vector<StoredRecord>& records) {
    Verification verification;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        verification.firstProblem = "cannot open " + path;
        return verification;
    }
    std::vector<unsigned char> bytes;
    for (const StoredRecord& record : records) {
        bytes.assign(record.length, 0);
        file.read(reinterpret_cast<char*>(bytes.data()), record.length);
        std::string problem = file ? CheckRecord(record, bytes) : "the file ends early";
        ++verification.records;
        if (!problem.empty()) {
            ++verification.mismatches;
            if (verification.firstProblem.empty()) {
                verification.firstProblem = std::string(Name(record.recordClass)) +
                                            " record at offset " + std::to_string(record.offset) +
                                            ": " + problem;
            }
        }
    }
    if (file.peek() != std::char_traits<char>::eof()) {
        verification.firstProblem = "the file holds more than the records written";
    }
    return verification;
}

// Decodes the whole run through the notifier into the consumers.
void Decode(const DemoOptions& options, const ReceiverSettings& settings, Notifier& notifier,
            DemoSummary& summary, std::ostream& progress) {
    SimulatedReceiver receiver(settings);
    const bool showProgress = options.progress || options.durationSeconds > kDefaultDuration;
    const long step = std::max(1L, options.durationSeconds / 10);
    for (long epoch = 0; epoch < options.durationSeconds; ++epoch) {
        receiver.DecodeEpoch(epoch, [&](NotifyData* block) {
            ++summary.blocks;
            notifier.Publish(block);
        });
        ++summary.epochs;
        if (showProgress && (epoch + 1) % step == 0) {
            progress << "decoded " << epoch + 1 << " of " << options.durationSeconds << " epochs ("
                     << (epoch + 1) * 100 / options.durationSeconds << "%)\n";
        }
    }
}

}  // namespace

DemoSummary RunDemo(const DemoOptions& options, std::ostream& progress) {
    DemoSummary summary;
    const ReceiverProfile* profile = FindReceiverProfile(options.receiver);
    ReceiverSettings settings;
    if (profile != nullptr) {
        settings.profile = *profile;
    }
    settings.seed = options.seed;
    summary.receiver = std::string(settings.profile.name);

    std::unique_ptr<DemoApp> host;
    if (options.serialRegistry) {
        host = std::make_unique<SerialDemoHost>();
    } else {
        host = std::make_unique<DemoHost>();
    }
    {
        std::ofstream file(options.out, std::ios::binary | std::ios::trunc);
        Recorder recorder(file);
        NavigationStore navigation;
        EpochMonitor monitor;
        if (!file) {
            summary.writeFailed = true;
        }
        const auto start = std::chrono::steady_clock::now();
        {
            Notifier notifier({&recorder, &navigation, &monitor}, kQueueCapacity);
            Decode(options, settings, notifier, summary, progress);
            notifier.Close();
        }
        summary.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        file.close();
        summary.blocksPerKind = navigation.Received();
        summary.monitor = monitor.Result();
        summary.records = static_cast<long>(recorder.Records().size());
        summary.bytes = recorder.Bytes();
        summary.storeFailures = recorder.StoreFailures();
        summary.writeFailed = summary.writeFailed || recorder.WriteFailed() || !file;
        summary.verification = ReadBack(options.out, recorder.Records());
    }
    summary.instances = host->Counts();
    summary.allReleased = host->AllReleased();
    return summary;
}

void PrintSummary(const DemoSummary& summary, const std::string& out, std::ostream& stream) {
    char line[160];
    stream << "receiver: " << summary.receiver << "\n";
    std::snprintf(line, sizeof line, "%ld epochs, %ld blocks in %.2f s (%.0f blocks/s)\n",
                  summary.epochs, summary.blocks, summary.seconds,
                  summary.seconds > 0.0 ? summary.blocks / summary.seconds : 0.0);
    stream << line;
    const EpochMonitor::Figures& monitor = summary.monitor;
    std::snprintf(line, sizeof line,
                  "%d to %d satellites per epoch (mean %.1f), mean signal-to-noise %.1f dB-Hz, "
                  "mean PDOP %.2f, %ld satellite epochs on L2C\n",
                  monitor.fewestSatellites, monitor.mostSatellites, monitor.meanSatellites,
                  monitor.meanSnr, monitor.meanPdop, monitor.l2cEpochs);
    stream << line << "\nblocks per kind:\n";
    for (const auto& [name, count] : summary.blocksPerKind) {
        std::snprintf(line, sizeof line, "  %-26s %8ld\n", name.c_str(), count);
        stream << line;
    }
    std::snprintf(line, sizeof line, "\n%ld records, %llu bytes written to %s (%.1f MB/s)\n",
                  summary.records, static_cast<unsigned long long>(summary.bytes), out.c_str(),
                  summary.seconds > 0.0 ? summary.bytes / 1.0e6 / summary.seconds : 0.0);
    stream << line;
    if (summary.storeFailures != 0) {
        stream << summary.storeFailures << " blocks could not be stored whole\n";
    }
    if (summary.writeFailed) {
        stream << "writing " << out << " failed\n";
    }
    std::snprintf(line, sizeof line, "\n%-26s %10s %8s %8s\n", "live instances", "created", "peak",
                  "final");
    stream << line;
    for (const auto& [name, count] : summary.instances) {
        std::snprintf(line, sizeof line, "  %-24s %10lld %8lld %8lld\n", name.c_str(),
                      count.created, count.peak, count.live);
        stream << line;
    }
    stream << (summary.allReleased ? "every block released\n" : "blocks still alive\n");
    const Verification& verification = summary.verification;
    if (verification.Passed()) {
        stream << "read-back: " << verification.records
               << " records loaded, every one equal to what was stored\n";
    } else {
        stream << "read-back FAILED: " << verification.mismatches << " of " << verification.records
               << " records differ; first: " << verification.firstProblem << "\n";
    }
}

}  // namespace gn::demo
