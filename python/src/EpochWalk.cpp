#include "EpochWalk.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace gn::python {
namespace {

constexpr std::size_t kBatchRecords = 512;  // records loaded and gathered together
constexpr std::size_t kInFlight = 16;       // batches read but not yet written
constexpr int kWorkers = 2;

bool IsEpoch(RecordClass recordClass) {
    return recordClass == RecordClass::kRawObs || recordClass == RecordClass::kQualityProcObs;
}

// Records copied out of the reader, to be loaded on a worker. The first may be the epoch
// record handed on last before the batch: it is loaded only for its time and station.
class RecordBatch {
public:
    std::size_t sequence = 0;
    bool startsWithPrevious = false;

    void Add(const RecordFileRecord& record) {
        entries_.push_back({record.offset, record.measure, bytes_.size()});
        bytes_.insert(bytes_.end(), record.bytes.begin(), record.bytes.end());
    }
    std::size_t Size() const { return entries_.size(); }
    RecordFileRecord At(std::size_t k) const {
        const Entry& entry = entries_[k];
        return {entry.offset, entry.measure, {bytes_.data() + entry.begin, entry.measure.length}};
    }
    // The last epoch record of the batch, if any.
    std::optional<RecordFileRecord> LastEpoch() const {
        for (std::size_t k = entries_.size(); k-- > 0;) {
            if (IsEpoch(entries_[k].measure.recordClass)) {
                return At(k);
            }
        }
        return std::nullopt;
    }
    void Clear() {
        entries_.clear();
        bytes_.clear();
        startsWithPrevious = false;
    }

private:
    struct Entry {
        std::uint64_t offset;
        RecordMeasure measure;
        std::size_t begin;  // in bytes_
    };
    std::vector<Entry> entries_;
    std::vector<unsigned char> bytes_;
};

// What a worker made of a batch: the rows, and the fault that ended it.
struct Gathered {
    std::unique_ptr<GatheredRows> rows;
    std::optional<RecordFileFault> fault;
};

// A batch's rows with their place in the columns.
struct Placement {
    std::unique_ptr<GatheredRows> rows;
    std::size_t first = 0;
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

// One walk: the calling thread reads the records into batches; worker threads load and
// gather them, give the batches their places in file order and write the rows.
class Walk {
public:
    explicit Walk(RowTable& table) : table_(table) {
        try {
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
    ~Walk() { Stop(); }

    // Reads every record into batches; returns the first fault once every row before it is
    // written, and rethrows what a worker threw.
    std::optional<RecordFileFault> Run(RecordFileReader& reader) {
        std::unique_ptr<RecordBatch> batch = EmptyBatch();
        LastPlainEpoch plain;
        bool ended = false;
        while (std::optional<RecordFileRecord> record = reader.Next()) {
            if (plain.RepeatedBy(*record)) {
                plain.Forget();
                continue;
            }
            if (record->measure.recordClass == RecordClass::kRawObs) {
                plain.Keep(*record);
            } else if (IsEpoch(record->measure.recordClass)) {
                plain.Forget();
            }
            batch->Add(*record);
            if (batch->Size() == kBatchRecords) {
                std::unique_ptr<RecordBatch> next = EmptyBatch();
                if (std::optional<RecordFileRecord> previous = batch->LastEpoch()) {
                    next->Add(*previous);
                    next->startsWithPrevious = true;
                }
                if (!Hand(std::exchange(batch, std::move(next)))) {
                    ended = true;
                    break;
                }
            }
        }
        if (!ended) {
            Hand(std::move(batch));
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return error_ || inFlight_ == 0; });
        if (error_) {
            std::rethrow_exception(error_);
        }
        return ended_ ? fault_ : reader.Fault();
    }

private:
    // Stops every worker, however the walk ended.
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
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

    std::unique_ptr<RecordBatch> EmptyBatch() {
        std::lock_guard lock(mutex_);
        if (emptyBatches_.empty()) {
            return std::make_unique<RecordBatch>();
        }
        std::unique_ptr<RecordBatch> batch = std::move(emptyBatches_.back());
        emptyBatches_.pop_back();
        return batch;
    }

    // Queues `batch` once fewer than kInFlight are out. False when the walk ended at a fault.
    bool Hand(std::unique_ptr<RecordBatch> batch) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return error_ || ended_ || inFlight_ < kInFlight; });
        if (error_) {
            std::rethrow_exception(error_);
        }
        if (ended_) {
            return false;
        }
        batch->sequence = batches_++;
        waiting_.push_back(std::move(batch));
        ++inFlight_;
        lock.unlock();
        changed_.notify_all();
        return true;
    }

    // Writes placed rows and gathers waiting batches until the walk stops.
    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] {
                return stopping_ || error_ || !placements_.empty() || !waiting_.empty();
            });
            if (stopping_ || error_) {
                return;
            }
            if (!placements_.empty()) {
                Placement placement = std::move(placements_.front());
                placements_.pop_front();
                ++placing_;
                lock.unlock();
                placement.rows->Place(placement.first);
                placement.rows->Clear();
                lock.lock();
                rowsToReuse_.push_back(std::move(placement.rows));
                --placing_;
                --inFlight_;
            } else {
                std::unique_ptr<RecordBatch> batch = std::move(waiting_.front());
                waiting_.pop_front();
                if (ended_) {
                    --inFlight_;
                } else {
                    std::unique_ptr<GatheredRows> rows = RowsToFill();
                    lock.unlock();
                    std::optional<RecordFileFault> fault = Gather(*batch, *rows);
                    batch->Clear();
                    lock.lock();
                    gathered_.emplace(batch->sequence, Gathered{std::move(rows), fault});
                    PlaceGathered(lock);
                }
                emptyBatches_.push_back(std::move(batch));
            }
            changed_.notify_all();
        }
    }

    // Rows written before and emptied, or new ones; under the lock.
    std::unique_ptr<GatheredRows> RowsToFill() {
        if (rowsToReuse_.empty()) {
            return table_.NewRows();
        }
        std::unique_ptr<GatheredRows> rows = std::move(rowsToReuse_.back());
        rowsToReuse_.pop_back();
        return rows;
    }

    // Loads the records of `batch` one by one and adds the rows of each epoch once; an
    // epoch with the time and station of the one before is passed over. Ends at the first
    // record the library refuses.
    std::optional<RecordFileFault> Gather(const RecordBatch& batch, GatheredRows& rows) {
        std::optional<EpochKey> last;
        for (std::size_t k = 0; k < batch.Size(); ++k) {
            const RecordFileRecord record = batch.At(k);
            std::string reason;
            BlockHolder<NotifyData> block(LoadRecordBlock(record, &reason));
            if (!block) {
                return RecordFileFault{record.offset, reason};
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
            if (k > 0 || !batch.startsWithPrevious) {
                rows.Add(*epoch);
            }
        }
        return std::nullopt;
    }

    // Gives the gathered batches their places, in file order, as far as they are there; one
    // worker at a time. A batch with a fault is the last one written.
    void PlaceGathered(std::unique_lock<std::mutex>& lock) {
        if (ordering_) {
            return;
        }
        ordering_ = true;
        while (!ended_ && gathered_.contains(nextPlaced_)) {
            Gathered gathered = std::move(gathered_.at(nextPlaced_));
            gathered_.erase(nextPlaced_++);
            const std::size_t first = rows_;
            rows_ += gathered.rows->Rows();
            if (!table_.Fits(rows_)) {
                // The columns may move: no worker writes into them meanwhile.
                changed_.wait(lock, [&] { return stopping_ || error_ || placing_ == 0; });
                if (stopping_ || error_) {
                    break;
                }
            }
            table_.Resize(rows_);
            placements_.push_back(Placement{std::move(gathered.rows), first});
            if (gathered.fault) {
                fault_ = gathered.fault;
                ended_ = true;
            }
        }
        if (ended_) {
            inFlight_ -= gathered_.size();
            gathered_.clear();
        }
        ordering_ = false;
    }

    RowTable& table_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<RecordBatch>> waiting_;  // read, not yet gathered
    std::vector<std::unique_ptr<RecordBatch>> emptyBatches_;
    std::map<std::size_t, Gathered> gathered_;  // by sequence, not yet placed
    std::deque<Placement> placements_;          // placed, not yet being written
    std::vector<std::unique_ptr<GatheredRows>> rowsToReuse_;
    std::size_t batches_ = 0;     // handed on so far
    std::size_t nextPlaced_ = 0;  // the batch to be placed next
    std::size_t rows_ = 0;        // placed so far
    std::size_t inFlight_ = 0;    // batches handed on, not yet written or dropped
    std::size_t placing_ = 0;     // batches being written now
    bool ordering_ = false;       // a worker places gathered batches
    bool ended_ = false;          // a batch with a fault was placed
    bool stopping_ = false;
    std::optional<RecordFileFault> fault_;
    std::exception_ptr error_;
    std::vector<std::thread> workers_;
};

}  // namespace

void WalkEpochs(const std::string& path, RowTable& table) {
    OpenRecordFile file(path);
    std::optional<RecordFileFault> fault;
    {
        py::gil_scoped_release unlocked;
        Walk walk(table);
        fault = walk.Run(file.Reader());
    }
    if (fault) {
        ThrowFault(path, *fault);
    }
}

}  // namespace gn::python
