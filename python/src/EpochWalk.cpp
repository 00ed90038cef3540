#include "EpochWalk.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace gn::python {
namespace {

using Batch = std::vector<BlockHolder<NotifyData>>;

// Batches of loaded blocks from the loading thread to the reading one, and the spent batches
// back, so that every block is created and released on the loading thread (the registry lock
// that creation and release take then never passes between the threads).
class BlockQueue {
public:
    static constexpr std::size_t kBatch = 32;
    static constexpr std::size_t kDepth = 4;

    // Hands `batch` over once fewer than kDepth wait; returns the spent batches to release.
    // False in `delivered` when the reading side has gone.
    std::deque<Batch> Push(Batch batch, bool& delivered) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return cancelled_ || full_.size() < kDepth; });
        delivered = !cancelled_;
        if (delivered) {
            full_.push_back(std::move(batch));
            changed_.notify_all();
        }
        return std::exchange(spent_, {});
    }

    // The next batch; nullopt once the loader has finished and everything was taken.
    std::optional<Batch> Pop() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return finished_ || !full_.empty(); });
        if (full_.empty()) {
            return std::nullopt;
        }
        Batch batch = std::move(full_.front());
        full_.pop_front();
        changed_.notify_all();
        return batch;
    }

    void GiveBack(Batch batch) {
        std::lock_guard lock(mutex_);
        spent_.push_back(std::move(batch));
    }

    void Finish() {
        std::lock_guard lock(mutex_);
        finished_ = true;
        changed_.notify_all();
    }

    // The reading side stops: the loader gives up, and what waits goes to the caller.
    std::deque<Batch> Cancel() {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        changed_.notify_all();
        std::deque<Batch> left = std::exchange(full_, {});
        for (Batch& batch : spent_) {
            left.push_back(std::move(batch));
        }
        spent_.clear();
        return left;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> full_;
    std::deque<Batch> spent_;
    bool finished_ = false;
    bool cancelled_ = false;
};

struct EpochKey {
    int station;
    int week;
    double seconds;

    bool operator==(const EpochKey&) const = default;
};

// The bytes of the plain observation record last handed on, to recognise its quality-
// processed copy by its observation part.
class LastPlainEpoch {
public:
    void Keep(const RecordFileRecord& record) {
        bytes_.assign(record.bytes.begin(), record.bytes.end());
    }
    void Forget() { bytes_.clear(); }

    // The quality-processed `record` repeats the kept epoch: the reader has framed it, and
    // its observation part holds the very same bytes.
    bool RepeatedBy(const RecordFileRecord& record) const {
        if (record.measure.recordClass != RecordClass::kQualityProcObs || bytes_.empty()) {
            return false;
        }
        const std::size_t observationLength =
            kEnvelopeHeaderSize +
            ObservationPayloadLength(record.measure.version, record.measure.satellites);
        return observationLength == bytes_.size() && record.bytes.size() >= observationLength &&
               std::equal(bytes_.begin(), bytes_.end(), record.bytes.begin());
    }

private:
    std::vector<unsigned char> bytes_;
};

// Reads the records and loads them into blocks, in batches, on a thread of its own; a
// plain epoch's quality-processed copy is passed over unloaded. The first record that cannot
// be read ends the walk.
class Loader {
public:
    explicit Loader(RecordFileReader& reader)
        : thread_([this, &reader] {
              try {
                  Load(reader);
              } catch (...) {
                  error_ = std::current_exception();
              }
              queue_.Finish();
          }) {}
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;
    // Stops the thread whatever the reading side did; the blocks it still holds are released
    // here, after the thread has ended.
    ~Loader() {
        std::deque<Batch> left = queue_.Cancel();
        thread_.join();
        left.clear();
    }

    BlockQueue& Queue() { return queue_; }

    // Once the queue has run dry: rethrows what the loading thread threw, else its fault.
    std::optional<RecordFileFault> Outcome() const {
        if (error_) {
            std::rethrow_exception(error_);
        }
        return fault_;
    }

private:
    void Load(RecordFileReader& reader) {
        Batch batch;
        LastPlainEpoch plain;
        bool delivered = true;
        while (std::optional<RecordFileRecord> record = reader.Next()) {
            if (plain.RepeatedBy(*record)) {
                plain.Forget();
                continue;
            }
            std::string reason;
            BlockHolder<NotifyData> block(LoadRecordBlock(*record, &reason));
            if (!block) {
                fault_ = RecordFileFault{record->offset, reason};
                break;
            }
            if (record->measure.recordClass == RecordClass::kRawObs) {
                plain.Keep(*record);
            } else {
                plain.Forget();
            }
            batch.push_back(std::move(block));
            if (batch.size() == BlockQueue::kBatch) {
                queue_.Push(std::exchange(batch, {}), delivered);
                if (!delivered) {
                    return;
                }
            }
        }
        if (!fault_ && reader.Fault()) {
            fault_ = reader.Fault();
        }
        if (!batch.empty()) {
            queue_.Push(std::move(batch), delivered);
        }
    }

    BlockQueue queue_;
    std::optional<RecordFileFault> fault_;
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace

void WalkEpochs(const std::string& path, const std::function<void(RawObsBlock&)>& epoch) {
    OpenRecordFile file(path);
    std::optional<RecordFileFault> fault;
    {
        py::gil_scoped_release unlocked;
        Loader loader(file.Reader());
        std::optional<EpochKey> last;
        while (std::optional<Batch> batch = loader.Queue().Pop()) {
            for (BlockHolder<NotifyData>& block : *batch) {
                auto* observations = dynamic_cast<RawObsBlock*>(block.get());
                if (observations == nullptr) {
                    continue;
                }
                const EpochKey key{observations->GetStationID(), observations->Week(),
                                   observations->Sec()};
                if (key == last) {
                    continue;
                }
                last = key;
                epoch(*observations);
            }
            loader.Queue().GiveBack(std::move(*batch));
        }
        fault = loader.Outcome();
    }
    if (fault) {
        ThrowRecordError(path, fault->offset, fault->reason);
    }
}

}  // namespace gn::python
