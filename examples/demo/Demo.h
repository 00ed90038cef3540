// The demo host's whole run: a simulated receiver decoded into blocks, consumers on their own
// threads, the record file, its read-back, and the counts of the host's instance registry.
//
// Thread-safety: one run at a time per process (the host is the process's application object).

#ifndef GNDECODER_EXAMPLES_DEMO_DEMO_H_
#define GNDECODER_EXAMPLES_DEMO_DEMO_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include "Consumers.h"
#include "DemoHost.h"
#include "SimulatedReceiver.h"

namespace gn::demo {

// Blocks from elsewhere instead of the simulated receiver (such as an RTCM 3 stream): hands
// every block to `publish`, ends early once `stop` returns true (a signal, or a file that takes
// no more), and returns the number of epochs, or -1 when the source failed (its reason written
// to `progress`).
using BlockSource = std::function<long(const std::function<void(NotifyData*)>& publish,
                                       const std::function<bool()>& stop, std::ostream& progress)>;

struct DemoOptions {
    long durationSeconds = 3600;  // one epoch per second
    std::string out = "demo.gnr";
    std::uint64_t seed = 1;
    int receiver = kReceiverProfiles[0].id;
    bool progress = false;  // progress lines on `progress`; on anyway for runs above an hour
    // Set (to the signal's number) by the host's signal handler to stop the run early; the
    // records written so far are kept in `out` + kPartialSuffix.
    const std::atomic<int>* stopSignal = nullptr;
    bool serialRegistry = false;  // SerialDemoHost instead of the concurrent DemoHost
    BlockSource source;           // when set, replaces the simulated receiver
    std::string sourceName;       // shown as the receiver
    bool readBack = true;         // false where `out` is standard output, read by another
};

// The name a stopped run's file is kept under, after the name it would have had.
inline constexpr const char* kPartialSuffix = ".partial";

struct Verification {
    long records = 0;  // records read back
    long mismatches = 0;
    std::string firstProblem;

    bool Passed() const { return mismatches == 0 && firstProblem.empty(); }
};

struct DemoSummary {
    std::string receiver;
    long epochs = 0;
    EpochMonitor::Figures monitor;
    std::map<std::string, long> blocksPerKind;  // per registry name, as the consumers saw them
    long blocks = 0;
    long records = 0;
    std::uint64_t bytes = 0;
    long storeFailures = 0;
    bool writeFailed = false;
    bool sourceFailed = false;  // the --rtcm source could not be read or dated
    std::string writeError;     // the first write error, with its reason
    int stoppedBy = 0;          // the signal that stopped the run early; 0 for a whole run
    std::string keptAs;         // where a stopped run's records are; empty otherwise
    double seconds = 0.0;       // wall time of the decoding and recording
    std::map<std::string, InstanceCount> instances;
    bool allReleased = false;
    Verification verification;
    bool readBackSkipped = false;  // the output is a device or pipe: nothing to read back

    bool Succeeded() const {
        return stoppedBy == 0 && verification.Passed() && allReleased && storeFailures == 0 &&
               !writeFailed && !sourceFailed;
    }
};

// Runs the demo; progress lines go to `progress`. The record file is opened (beside `out`)
// before anything is simulated, and renamed over `out` only when the run is whole (every
// record written, the source read and dated), so a failed or stopped run never destroys an
// earlier file.
DemoSummary RunDemo(const DemoOptions& options, std::ostream& progress);

// "SIGINT", "SIGTERM" or "signal N".
std::string SignalName(int signal);

void PrintSummary(const DemoSummary& summary, const std::string& out, std::ostream& stream);

}  // namespace gn::demo

#endif  // GNDECODER_EXAMPLES_DEMO_DEMO_H_
