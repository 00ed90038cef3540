// The demo host's consumers.
//
// Recorder stores every block that has a byte format into the record file, records back to
// back, and notes for each the class it was, where it went and a fingerprint of its values as
// read through the block's interface. NavigationStore keeps a clone of the latest block of each
// kind and source (the newest ephemeris of each satellite, the newest solution, ...) the way a
// navigation module would, and counts every block it is offered per registry name.
// EpochMonitor reads the epochs and the tracking status through their interfaces.
//
// Thread-safety: each consumer runs on one thread; read the results after Notifier::Close.

#ifndef GNDECODER_EXAMPLES_DEMO_CONSUMERS_H_
#define GNDECODER_EXAMPLES_DEMO_CONSUMERS_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "BlockCodecs.h"
#include "GnDecoder/GnDecoder.h"
#include "Notifier.h"

namespace gn::demo {

struct StoredRecord {
    std::uint64_t offset;
    std::uint32_t length;
    RecordClass recordClass;
    std::uint64_t fingerprint;
};

class Recorder : public Consumer {
public:
    // Appends records to `file`, already open. After the first failed write it writes no more.
    explicit Recorder(RecordFileWriter& file) : file_(file) {}

    void Receive(NotifyData* block) override;

    const std::vector<StoredRecord>& Records() const { return records_; }
    std::uint64_t Bytes() const { return bytes_; }
    // Blocks with a byte format whose Serialize did not store a whole record.
    long StoreFailures() const { return storeFailures_; }
    // Safe to ask from any thread while the recorder runs.
    bool WriteFailed() const { return writeFailed_.load(); }
    // The first write error, with its reason; read after Notifier::Close.
    const std::string& WriteError() const { return writeError_; }

private:
    RecordFileWriter& file_;
    std::vector<unsigned char> buffer_;
    std::vector<StoredRecord> records_;
    std::uint64_t bytes_ = 0;
    long storeFailures_ = 0;
    std::atomic<bool> writeFailed_ = false;
    std::string writeError_;
};

class NavigationStore : public Consumer {
public:
    NavigationStore() = default;
    NavigationStore(const NavigationStore&) = delete;
    NavigationStore& operator=(const NavigationStore&) = delete;
    // Releases whatever is still kept.
    ~NavigationStore() override;

    void Receive(NotifyData* block) override;
    // Releases every kept clone.
    void Finish() override;

    // Blocks offered, per registry name.
    const std::map<std::string, long>& Received() const { return received_; }
    // Clones kept at most at once.
    std::size_t PeakKept() const { return peakKept_; }

private:
    void ReleaseAll();

    std::map<std::string, long> received_;
    std::map<std::string, NotifyData*> kept_;
    std::size_t peakKept_ = 0;
};

// Reads every observation epoch through ARawObsBlock and its compact ObsData view, and every
// tracking status through ASatEpochBlock, the way a monitoring display would.
class EpochMonitor : public Consumer {
public:
    struct Figures {
        long epochs = 0;
        int fewestSatellites = 0;
        int mostSatellites = 0;
        double meanSatellites = 0.0;
        double meanSnr = 0.0;   // first frequency, dB-Hz
        double meanPdop = 0.0;  // over the tracking epochs that give a PDOP
        long pdopEpochs = 0;
        long l2cEpochs = 0;  // satellite epochs whose second frequency came from L2C
    };

    void Receive(NotifyData* block) override;

    Figures Result() const;

private:
    long epochs_ = 0;
    long satelliteEpochs_ = 0;
    int fewest_ = 0;
    int most_ = 0;
    double snrSum_ = 0.0;
    long pdopEpochs_ = 0;
    double pdopSum_ = 0.0;
    long l2c_ = 0;
};

}  // namespace gn::demo

#endif  // GNDECODER_EXAMPLES_DEMO_CONSUMERS_H_
