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

constexpr std::size_t kBatchEpochs = 256;  // epochs whose rows are written together
constexpr std::size_t kInFlight = 4;       // batches gathered but not yet written
constexpr int kWorkers = 2;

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

// One walk: the calling thread reads, loads and gathers, worker threads write the rows.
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

    // Reads and loads the records and gathers the rows of their epochs in batches, each
    // released as soon as it is gathered; returns the first fault once every row before it
    // is written, and rethrows what a worker threw.
    std::optional<RecordFileFault> Run(RecordFileReader& reader) {
        std::unique_ptr<GatheredRows> rows = Rows();
        std::size_t epochs = 0;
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
            rows->Add(*epoch);
            if (++epochs == kBatchEpochs) {
                Hand(std::exchange(rows, Rows()));
                epochs = 0;
            }
        }
        if (!fault && reader.Fault()) {
            fault = reader.Fault();
        }
        Hand(std::move(rows));
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return error_ || inFlight_ == 0; });
        if (error_) {
            std::rethrow_exception(error_);
        }
        return fault;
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

    // An empty batch of rows: one a worker has written, or a new one.
    std::unique_ptr<GatheredRows> Rows() {
        std::unique_lock lock(mutex_);
        if (written_.empty()) {
            lock.unlock();
            return table_.NewRows();
        }
        std::unique_ptr<GatheredRows> rows = std::move(written_.back());
        written_.pop_back();
        return rows;
    }

    // Gives `batch` the rows after those handed before, once fewer than kInFlight batches are
    // out, and queues it for writing.
    void Hand(std::unique_ptr<GatheredRows> batch) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return error_ || inFlight_ < kInFlight; });
        if (error_) {
            std::rethrow_exception(error_);
        }
        const std::size_t first = rows_;
        rows_ += batch->Rows();
        if (!table_.Fits(rows_)) {
            // The columns may move: no worker writes into them meanwhile.
            changed_.wait(lock, [&] { return error_ || placing_ == 0; });
        }
        table_.Resize(rows_);
        placements_.push_back(Placement{std::move(batch), first});
        ++inFlight_;
        lock.unlock();
        changed_.notify_all();
    }

    // Writes queued batches until the walk stops.
    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stopping_ || error_ || !placements_.empty(); });
            if (stopping_ || error_) {
                return;
            }
            Placement placement = std::move(placements_.front());
            placements_.pop_front();
            ++placing_;
            lock.unlock();
            placement.rows->Place(placement.first);
            placement.rows->Clear();
            lock.lock();
            written_.push_back(std::move(placement.rows));
            --placing_;
            --inFlight_;
            changed_.notify_all();
        }
    }

    RowTable& table_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Placement> placements_;                    // handed on, not yet being written
    std::vector<std::unique_ptr<GatheredRows>> written_;  // emptied, to be filled again
    std::size_t rows_ = 0;                                // handed on so far
    std::size_t inFlight_ = 0;                            // batches handed on, not yet written
    std::size_t placing_ = 0;                             // batches being written now
    bool stopping_ = false;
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
