#include "Demo.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "Consumers.h"
#include "Notifier.h"

namespace gn::demo {
namespace {

constexpr std::size_t kQueueCapacity = 256;
constexpr long kDefaultDuration = 3600;

using gn::RecordFileReader;
using gn::RecordFileRecord;

bool ShowProgress(const DemoOptions& options) {
    return options.progress || options.durationSeconds > kDefaultDuration;
}

bool StopRequested(const DemoOptions& options) {
    return options.stopSignal != nullptr && options.stopSignal->load() != 0;
}

// Compares a record read back from the file with what was stored: the same place and class,
// the same values read back, the same bytes when stored again.
std::string CheckRecord(const StoredRecord& stored, const RecordFileRecord& record) {
    if (record.offset != stored.offset || record.bytes.size() != stored.length) {
        return "the file holds a " + std::to_string(record.bytes.size()) + "-byte record at " +
               std::to_string(record.offset);
    }
    if (record.measure.recordClass != stored.recordClass) {
        return "the file holds a " + std::string(RecordClassName(record.measure.recordClass)) +
               " record there";
    }
    std::string refusal;
    BlockPtr block(LoadRecordBlock(record, &refusal));
    if (!block) {
        return refusal;
    }
    if (Fingerprint(*block) != stored.fingerprint) {
        return "its values differ from the stored block's";
    }
    const int size = block->BinarySize();
    if (size < static_cast<int>(record.bytes.size())) {
        return "its size is below the bytes it was stored in";
    }
    std::vector<unsigned char> again;
    if (!StoreRecordBytes(*block, again) ||
        !std::equal(record.bytes.begin(), record.bytes.end(), again.begin(), again.end())) {
        return "stored again it gives other bytes";
    }
    return {};
}

Verification ReadBack(const DemoOptions& options, const std::vector<StoredRecord>& records,
                      std::ostream& progress) {
    const std::string& path = options.out;
    const bool showProgress = ShowProgress(options);
    Verification verification;
    RecordFileReader reader(path);
    if (!reader.IsOpen()) {
        verification.firstProblem = "cannot read " + reader.Error();
        return verification;
    }
    const std::size_t step = std::max<std::size_t>(1, (records.size() + 9) / 10);
    for (const StoredRecord& stored : records) {
        if (StopRequested(options)) {
            verification.firstProblem = "stopped after " + std::to_string(verification.records) +
                                        " of " + std::to_string(records.size()) + " records";
            return verification;
        }
        const std::optional<RecordFileRecord> record = reader.Next();
        std::string problem;
        if (!record) {
            problem = reader.Fault() ? reader.Fault()->reason : "the file ends early";
        } else {
            problem = CheckRecord(stored, *record);
        }
        ++verification.records;
        if (!problem.empty()) {
            ++verification.mismatches;
            if (verification.firstProblem.empty()) {
                verification.firstProblem = std::string(RecordClassName(stored.recordClass)) +
                                            " record at offset " + std::to_string(stored.offset) +
                                            ": " + problem;
            }
        }
        if (!record) {
            break;
        }
        const auto done = static_cast<std::size_t>(verification.records);
        if (showProgress && (done % step == 0 || done == records.size())) {
            progress << "read back " << done << " of " << records.size() << " records ("
                     << done * 100 / records.size() << "%)\n";
        }
    }
    if (verification.firstProblem.empty() && reader.Next()) {
        verification.firstProblem = "the file holds more than the records written";
    }
    return verification;
}

// Decodes the whole run through the notifier into the consumers.
// Stops early, after a whole epoch, when a signal asks for it or the file takes no more.
void Decode(const DemoOptions& options, const ReceiverSettings& settings, Notifier& notifier,
            const Recorder& recorder, DemoSummary& summary, std::ostream& progress) {
    SimulatedReceiver receiver(settings);
    const bool showProgress = ShowProgress(options);
    // Every tenth of the run, and at least every simulated hour.
    const long step = std::clamp(options.durationSeconds / 10, 1L, 3600L);
    for (long epoch = 0; epoch < options.durationSeconds; ++epoch) {
        if (StopRequested(options) || recorder.WriteFailed()) {
            return;
        }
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
        RecordFileWriter file;
        if (!file.Open(options.out)) {
            summary.writeFailed = true;
            summary.writeError = file.Error();
            summary.verification.firstProblem = "nothing written";
            summary.allReleased = host->AllReleased();
            return summary;
        }
        Recorder recorder(file);
        NavigationStore navigation;
        EpochMonitor monitor;
        const auto start = std::chrono::steady_clock::now();
        {
            Notifier notifier({&recorder, &navigation, &monitor}, kQueueCapacity);
            if (options.source) {
                summary.receiver = options.sourceName;
                const long epochs = options.source(
                    [&](NotifyData* block) {
                        ++summary.blocks;
                        notifier.Publish(block);
                    },
                    [&] { return StopRequested(options) || recorder.WriteFailed(); }, progress);
                summary.sourceFailed = epochs < 0;
                summary.epochs = std::max(epochs, 0L);
            } else {
                Decode(options, settings, notifier, recorder, summary, progress);
            }
            notifier.Close();
        }
        summary.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        summary.blocksPerKind = navigation.Received();
        summary.monitor = monitor.Result();
        summary.records = static_cast<long>(recorder.Records().size());
        summary.bytes = recorder.Bytes();
        summary.storeFailures = recorder.StoreFailures();
        summary.writeFailed = recorder.WriteFailed();
        summary.writeError = recorder.WriteError();
        summary.stoppedBy = options.stopSignal != nullptr ? options.stopSignal->load() : 0;
        if (summary.writeFailed || summary.sourceFailed) {
            file.Discard();  // a failed run leaves an earlier file as it was
        } else if (summary.stoppedBy != 0) {
            summary.keptAs = options.out + kPartialSuffix;
            if (!file.KeepAs(summary.keptAs)) {
                summary.keptAs.clear();
                summary.writeFailed = true;
                summary.writeError = file.Error();
            }
        } else if (!file.Commit()) {
            summary.writeFailed = true;
            summary.writeError = file.Error();
        }
        // A device or pipe (/dev/null, /dev/stdout) cannot give back what went to it.
        summary.readBackSkipped =
            !options.readBack || !std::filesystem::is_regular_file(options.out);
        if (!summary.writeFailed && !summary.sourceFailed && summary.stoppedBy == 0 &&
            !summary.readBackSkipped) {
            summary.verification = ReadBack(options, recorder.Records(), progress);
            summary.stoppedBy = options.stopSignal != nullptr ? options.stopSignal->load() : 0;
        }
    }
    summary.instances = host->Counts();
    summary.allReleased = host->AllReleased();
    return summary;
}

std::string SignalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        default:
            return "signal " + std::to_string(signal);
    }
}

void PrintSummary(const DemoSummary& summary, const std::string& out, std::ostream& stream) {
    char line[160];
    stream << "receiver: " << summary.receiver << "\n";
    std::snprintf(line, sizeof line, "%ld epochs, %ld blocks in %.2f s (%.0f blocks/s)\n",
                  summary.epochs, summary.blocks, summary.seconds,
                  summary.seconds > 0.0 ? summary.blocks / summary.seconds : 0.0);
    stream << line;
    const EpochMonitor::Figures& monitor = summary.monitor;
    char pdop[40] = "no PDOP given";
    if (monitor.pdopEpochs > 0) {
        std::snprintf(pdop, sizeof pdop, "mean PDOP %.2f", monitor.meanPdop);
    }
    std::snprintf(line, sizeof line,
                  "%d to %d satellites per epoch (mean %.1f), mean signal-to-noise %.1f dB-Hz, "
                  "%s, %ld satellite epochs on L2C\n",
                  monitor.fewestSatellites, monitor.mostSatellites, monitor.meanSatellites,
                  monitor.meanSnr, pdop, monitor.l2cEpochs);
    stream << line << "\nblocks per kind:\n";
    for (const auto& [name, count] : summary.blocksPerKind) {
        std::snprintf(line, sizeof line, "  %-26s %8ld\n", name.c_str(), count);
        stream << line;
    }
    const std::string& file = summary.keptAs.empty() ? out : summary.keptAs;
    if (!summary.writeFailed && !summary.sourceFailed) {
        std::snprintf(line, sizeof line, "\n%ld records, %llu bytes written to %s (%.1f MB/s)\n",
                      summary.records, static_cast<unsigned long long>(summary.bytes), file.c_str(),
                      summary.seconds > 0.0 ? summary.bytes / 1.0e6 / summary.seconds : 0.0);
        stream << line;
    }
    if (summary.storeFailures != 0) {
        stream << summary.storeFailures << " blocks could not be stored whole\n";
    }
    if (summary.writeFailed) {
        stream << "writing " << out << " failed: " << summary.writeError << "; " << out
               << " is left as it was\n";
    } else if (summary.sourceFailed) {
        stream << "the source failed; " << out << " is left as it was\n";
    }
    if (summary.stoppedBy != 0) {
        stream << "stopped by " << SignalName(summary.stoppedBy) << " after " << summary.epochs
               << " epochs; ";
        if (summary.keptAs.empty() && !summary.writeFailed) {
            stream << "the file " << out << " is whole, its read-back was cut short\n";
        } else if (summary.keptAs.empty()) {
            stream << "no partial file kept\n";
        } else {
            stream << "the records written so far are kept in " << summary.keptAs << ", " << out
                   << " is left as it was\n";
        }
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
    if (summary.writeFailed || summary.sourceFailed || !summary.keptAs.empty()) {
        stream << "read-back: not run\n";
    } else if (summary.readBackSkipped) {
        stream << "read-back: not run (" << out << " is standard output or a device)\n";
    } else if (summary.stoppedBy != 0 && verification.mismatches == 0) {
        stream << "read-back: " << verification.firstProblem << ", every one equal to what was "
               << "stored\n";
    } else if (verification.Passed()) {
        stream << "read-back: " << verification.records
               << " records loaded, every one equal to what was stored\n";
    } else {
        stream << "read-back FAILED: " << verification.mismatches << " of " << verification.records
               << " records differ; first: " << verification.firstProblem << "\n";
    }
}

}  // namespace gn::demo
