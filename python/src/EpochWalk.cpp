#include "EpochWalk.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace gn::python {
namespace {

constexpr std::size_t kBatchEpochs = 32;  // epochs handed on together
constexpr std::size_t kInFlight = 8;      // batches loaded but not yet kept
constexpr int kWorkers = 2;

using Blocks = std::vector<BlockHolder<NotifyData>>;

struct Batch {
    std::size_t sequence = 0;
    Blocks blocks;  // observation epochs only
    std::unique_ptr<GatheredRows> rows;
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

// The threads of one walk and what passes between them, under one lock.
class Walk {
public:
    Walk(RecordFileReader& reader, const GatherRows& gather) : gather_(gather) {
        try {
            loader_ = std::thread([this, &reader] { Guarded([&] { Load(reader); }); });
            for (int w = 0; w < kWorkers; ++w) {
                workers_.emplace_back([this] { Guarded([&] { Work(); }); });
            }
        } catch (...) {
            Stop();
            throw;
        }
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
    // Blocks still held are released with the members, after the threads have ended.
    ~Walk() { Stop(); }

    // Keeps the rows of every batch in file order; then rethrows what a thread threw, or
    // returns the loader's fault.
    std::optional<RecordFileFault> Run() {
        for (std::size_t next = 0;; ++next) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] {
                return error_ || done_.contains(next) || (loaded_ && next == batches_);
            });
            if (error_) {
                std::rethrow_exception(error_);
            }
            if (!done_.contains(next)) {
                return fault_;
            }
            Batch batch = std::move(done_.at(next));
            done_.erase(next);
            lock.unlock();
            batch.rows->Keep();
            lock.lock();
            spent_.push_back(std::move(batch.blocks));
            --inFlight_;
            changed_.notify_all();
        }
    }

private:
    // Stops every thread that runs, however the walk ended.
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (loader_.joinable()) {
            loader_.join();
        }
        for (std::thread& worker : workers_) {
            worker.join();
        }
    }

    template <typename Body>
    void Guarded(Body body) {
        try {
            body();
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!error_) {
                error_ = std::current_exception();
            }
        }
        changed_.notify_all();
    }

    // Reads and loads the records; hands on the epochs in batches.
    void Load(RecordFileReader& reader) {
        Blocks epochs;
        LastPlainEpoch plain;
        std::optional<EpochKey> last;
        std::optional<RecordFileFault> fault;
        while (std::optional<RecordFileRecord> record = reader.Next()) {
            if (plain.RepeatedBy(*record)) {
                plain.Forget();
                continue;
            }
            std::string reason;
            BlockHolder<NotifyData> block(LoadRecordBlock(*record, &reason));
            if (!block) {
                fault = RecordFileFault{record->offset, reason};
                break;
            }
            auto* epoch = dynamic_cast<RawObsBlock*>(block.get());
            if (epoch == nullptr) {
                continue;
            }
            const EpochKey key{epoch->GetStationID(), epoch->Week(), epoch->Sec()};
            if (key == last) {
                continue;
            }
            last = key;
            if (record->measure.recordClass == RecordClass::kRawObs) {
                plain.Keep(*record);
            } else {
                plain.Forget();
            }
            epochs.push_back(std::move(block));
            if (epochs.size() == kBatchEpochs && !Hand(std::exchange(epochs, {}))) {
                return;
            }
        }
        if (!fault && reader.Fault()) {
            fault = reader.Fault();
        }
        if (!epochs.empty() && !Hand(std::move(epochs))) {
            return;
        }
        std::deque<Blocks> spent;
        {
            std::lock_guard lock(mutex_);
            fault_ = fault;
            loaded_ = true;
            spent = std::exchange(spent_, {});
        }
        changed_.notify_all();
    }

    // Queues a batch once fewer than kInFlight are out, releasing the spent ones meanwhile.
    // False when the walk is stopping.
    bool Hand(Blocks epochs) {
        std::deque<Blocks> spent;
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || error_ || inFlight_ < kInFlight; });
        if (stopping_ || error_) {
            return false;
        }
        waiting_.push_back(Batch{batches_++, std::move(epochs), nullptr});
        ++inFlight_;
        spent = std::exchange(spent_, {});
        lock.unlock();
        changed_.notify_all();
        return true;  // `spent` is released here, on the loading thread, without the lock
    }

    // Gathers the rows of waiting batches until there are no more.
    void Work() {
        for (;;) {
            Batch batch;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock,
                              [&] { return stopping_ || error_ || loaded_ || !waiting_.empty(); });
                if (waiting_.empty() || stopping_ || error_) {
                    return;
                }
                batch = std::move(waiting_.front());
                waiting_.pop_front();
            }
            std::vector<RawObsBlock*> epochs;
            epochs.reserve(batch.blocks.size());
            for (BlockHolder<NotifyData>& block : batch.blocks) {
                epochs.push_back(dynamic_cast<RawObsBlock*>(block.get()));
            }
            batch.rows = gather_(epochs);
            {
                std::lock_guard lock(mutex_);
                const std::size_t sequence = batch.sequence;
                done_.emplace(sequence, std::move(batch));
            }
            changed_.notify_all();
        }
    }

    const GatherRows& gather_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> waiting_;          // loaded, not yet gathered
    std::map<std::size_t, Batch> done_;  // gathered, not yet kept
    std::deque<Blocks> spent_;           // kept, to be released by the loader
    std::size_t batches_ = 0;            // handed on so far
    std::size_t inFlight_ = 0;           // handed on, not yet kept
    bool loaded_ = false;                // the loader has handed on everything
    bool stopping_ = false;
    std::optional<RecordFileFault> fault_;  // of the loader, once loaded_
    std::exception_ptr error_;
    std::thread loader_;
    std::vector<std::thread> workers_;
};

}  // namespace

void WalkEpochs(const std::string& path, const GatherRows& gather) {
    OpenRecordFile file(path);
    std::optional<RecordFileFault> fault;
    {
        py::gil_scoped_release unlocked;
        Walk walk(file.Reader(), gather);
        fault = walk.Run();
    }
    if (fault) {
        ThrowFault(path, *fault);
    }
}

}  // namespace gn::python
