// observations() and positions(): every epoch of a record file as columns, built here into
// numpy arrays without a Python object per row.
//
// Worker threads gather the rows of batches of epochs (EpochWalk.h); the calling thread, with
// the interpreter lock released, appends them to columns that each grow in a memory mapping
// of their own and become numpy arrays as they are, without a copy, so that the peak stays
// near the size of the finished columns.

#include <sys/mman.h>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "Common.h"
#include "EpochWalk.h"
#include "Signals.h"

namespace gn::python {
namespace {

// Anonymous memory that grows in place (mremap), so that a column never needs a copy to
// grow: capacity beyond what is written costs address space, not memory.
class Mapping {
public:
    Mapping() = default;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    Mapping(Mapping&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}
    ~Mapping() {
        if (data_ != nullptr) {
            ::munmap(data_, bytes_);
        }
    }

    void* Data() const { return data_; }
    std::size_t Bytes() const { return bytes_; }

    // At least `bytes` bytes; the contents stay. Throws std::bad_alloc when the system has no
    // room.
    void Reserve(std::size_t bytes) {
        if (bytes <= bytes_) {
            return;
        }
        const std::size_t grown = std::max({bytes, 2 * bytes_, std::size_t{1} << 20});
        void* data = data_ == nullptr ? ::mmap(nullptr, grown, PROT_READ | PROT_WRITE,
                                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                      : ::mremap(data_, bytes_, grown, MREMAP_MAYMOVE);
        if (data == MAP_FAILED) {
            throw std::bad_alloc();
        }
        data_ = data;
        bytes_ = grown;
    }

    Mapping& operator=(Mapping&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(bytes_, other.bytes_);
        return *this;
    }

private:
    void* data_ = nullptr;
    std::size_t bytes_ = 0;
};

// One column of a table, handed to numpy as it is when complete.
template <typename T>
class Column {
public:
    void Push(T value) {
        if (size_ == capacity_) {
            Grow(size_ + 1);
        }
        Values()[size_++] = value;
    }

    // Appends `values` (the rows of one epoch, say) in one copy.
    void Append(std::span<const T> values) {
        if (size_ + values.size() > capacity_) {
            Grow(size_ + values.size());
        }
        std::copy(values.begin(), values.end(), Values() + size_);
        size_ += values.size();
    }

    std::size_t Size() const { return size_; }
    T* Values() const { return static_cast<T*>(mapping_.Data()); }

    // Calls `visit` with every value, in order.
    template <typename Visit>
    void ForEach(Visit visit) const {
        std::for_each(Values(), Values() + size_, visit);
    }

    // Maps every value through `map`, in place.
    template <typename Map>
    void Transform(Map map) {
        std::transform(Values(), Values() + size_, Values(), map);
    }

    // The values mapped through `map`, as a new column; this one is emptied.
    template <typename U, typename Map>
    Column<U> Mapped(Map map) {
        Column<U> mapped;
        mapped.Grow(size_);
        std::transform(Values(), Values() + size_, mapped.Values(), map);
        mapped.size_ = size_;
        *this = Column();
        return mapped;
    }

    // The values as a numpy array that owns the column's memory; the column is empty
    // afterwards.
    py::array_t<T> Finish() {
        Grow(1);  // an empty column still hands numpy a valid address
        auto* owner = new Mapping(std::move(mapping_));
        const py::capsule base(owner, [](void* mapping) { delete static_cast<Mapping*>(mapping); });
        py::array_t<T> array(static_cast<py::ssize_t>(size_), static_cast<T*>(owner->Data()), base);
        size_ = 0;
        capacity_ = 0;
        return array;
    }

private:
    template <typename U>
    friend class Column;

    void Grow(std::size_t rows) {
        mapping_.Reserve(rows * sizeof(T));
        capacity_ = mapping_.Bytes() / sizeof(T);
    }

    Mapping mapping_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Nanoseconds between the Unix epoch and the start of GPS time, 1980-01-06.
constexpr std::int64_t kGpsEpochNs = 315964800LL * 1000000000LL;
constexpr std::int64_t kWeekNs = 604800LL * 1000000000LL;

std::int64_t TimeNs(int week, double seconds) {
    return kGpsEpochNs + week * kWeekNs + std::llround(seconds * 1e9);
}

// The system of every identifier 0 to 255, as a category code.
const std::array<std::int8_t, 256>& SystemCodes() {
    static const std::array<std::int8_t, 256> codes = [] {
        std::array<std::int8_t, 256> table{};
        for (int id = 0; id < 256; ++id) {
            table[id] = static_cast<std::int8_t>(SystemOf(id));
        }
        return table;
    }();
    return codes;
}

// The time and satellite columns every table starts with.
struct EpochColumns {
    Column<std::int64_t> time;
    Column<std::int32_t> week;
    Column<double> tow;
    Column<std::uint8_t> id;
    Column<std::int8_t> system;
};

std::vector<std::string> SystemNames() {
    std::vector<std::string> names;
    names.reserve(kSystemCount);
    for (int s = 0; s < kSystemCount; ++s) {
        names.emplace_back(SystemName(static_cast<SatelliteSystem>(s)));
    }
    return names;
}

// Moves the shared columns into `out`: time as int64 nanoseconds, week, tow, the satellite
// codes with their categories (the identifiers that occur, in identifier order) and the
// system codes.
void FinishEpochColumns(EpochColumns& columns, py::dict& out) {
    std::array<bool, 256> seen{};
    columns.id.ForEach([&](std::uint8_t id) { seen[id] = true; });
    std::array<std::int16_t, 256> code{};
    std::vector<std::string> names;
    for (int id = 0; id < 256; ++id) {
        if (seen[id]) {
            code[id] = static_cast<std::int16_t>(names.size());
            names.push_back(SatelliteName(id));
        }
    }
    out["time"] = columns.time.Finish();
    out["week"] = columns.week.Finish();
    out["tow"] = columns.tow.Finish();
    out["sv"] = columns.id.Mapped<std::int16_t>([&](std::uint8_t id) { return code[id]; }).Finish();
    out["sv_categories"] = names;
    out["system"] = columns.system.Finish();
    out["system_categories"] = SystemNames();
}

// While the file is read, a row's signal is the key system * kObsTypeCount + type; the keys
// become category codes of the signal names, in name order, at the end.
std::int8_t SignalKey(std::int8_t system, ObsType type) {
    return static_cast<std::int8_t>(system * kObsTypeCount + type);
}

constexpr int kSignalKeys = kSystemCount * kObsTypeCount;

// Replaces the keys of `keys` by category codes; `out` gets them and their names.
void FinishSignals(Column<std::int8_t>& keys, py::dict& out) {
    std::array<bool, kSignalKeys> seen{};
    keys.ForEach([&](std::int8_t key) { seen[key] = true; });
    std::array<std::string, kSignalKeys> nameOf;
    std::vector<std::string> names;
    for (int key = 0; key < kSignalKeys; ++key) {
        if (seen[key]) {
            nameOf[key] = SignalName(static_cast<SatelliteSystem>(key / kObsTypeCount),
                                     static_cast<ObsType>(key % kObsTypeCount));
            names.push_back(nameOf[key]);
        }
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::array<std::int8_t, kSignalKeys> code{};
    for (int key = 0; key < kSignalKeys; ++key) {
        if (seen[key]) {
            code[key] = static_cast<std::int8_t>(
                std::lower_bound(names.begin(), names.end(), nameOf[key]) - names.begin());
        }
    }
    keys.Transform([&](std::int8_t key) { return code[key]; });
    out["signal"] = keys.Finish();
    out["signal_categories"] = names;
}

// The signal types of an epoch that have storage, each band once (the first type listed).
std::vector<ObsType> StoredTypes(RawObsBlock& epoch) {
    std::vector<ObsType> types;
    std::array<bool, kBandCount> bandSeen{};
    const int count = std::clamp(epoch.NumFreq(), 0, RawObsBlock::kMaxObsTypes);
    for (int k = 0; k < count; ++k) {
        const ObsType type = epoch.AvailFreqTypes()[k];
        const FreqType band = RawObsBlock::GetFreqTypeFromObsType(type);
        if (band >= 0 && band < kBandCount && !bandSeen[band]) {
            bandSeen[band] = true;
            types.push_back(type);
        }
    }
    return types;
}

// The per-epoch part of a batch of gathered rows: an epoch's time and how many rows it has.
struct EpochSpan {
    int week;
    double seconds;
    std::size_t rows;
};

// Adds the epochs' time, week and tow to every row of theirs.
void KeepTimes(const std::vector<EpochSpan>& epochs, EpochColumns& columns) {
    for (const EpochSpan& epoch : epochs) {
        const std::int64_t time = TimeNs(epoch.week, epoch.seconds);
        for (std::size_t row = 0; row < epoch.rows; ++row) {
            columns.time.Push(time);
            columns.week.Push(epoch.week);
            columns.tow.Push(epoch.seconds);
        }
    }
}

struct ObservationColumns {
    EpochColumns epoch;
    Column<std::int8_t> signal;
    Column<double> code;
    Column<double> phase;
    Column<double> doppler;
    Column<float> snr;
    Column<std::int32_t> lli;
};

// The observation rows of a batch of epochs.
class ObservationRows : public GatheredRows {
public:
    ObservationRows(std::span<RawObsBlock* const> epochs, ObservationColumns& columns)
        : columns_(columns) {
        for (RawObsBlock* epoch : epochs) {
            Gather(*epoch);
        }
    }

    void Keep() override {
        KeepTimes(epochs_, columns_.epoch);
        columns_.epoch.id.Append(id_);
        columns_.epoch.system.Append(system_);
        columns_.signal.Append(signal_);
        columns_.code.Append(code_);
        columns_.phase.Append(phase_);
        columns_.doppler.Append(doppler_);
        columns_.snr.Append(snr_);
        columns_.lli.Append(lli_);
    }

private:
    void Gather(RawObsBlock& epoch) {
        const std::vector<ObsType> types = StoredTypes(epoch);
        const int satellites = std::clamp(epoch.NumSat(), 0, RawObsBlock::kMaxSatellites);
        const std::size_t before = id_.size();
        for (int i = 0; i < satellites; ++i) {
            const auto id = static_cast<std::uint8_t>(epoch.IdRead(i));
            const std::int8_t system = SystemCodes()[id];
            for (ObsType t : types) {
                const double c = epoch.CodeRead(i, t);
                const double p = epoch.PhaseRead(i, t);
                const double d = epoch.DopplerRead(i, t);
                const float s = epoch.SNRRead(i, t);
                // A signal the satellite did not deliver has nothing stored.
                if (c == 0.0 && p == 0.0 && d == 0.0 && s == 0.0F) {
                    continue;
                }
                id_.push_back(id);
                system_.push_back(system);
                signal_.push_back(SignalKey(system, t));
                code_.push_back(c);
                phase_.push_back(p);
                doppler_.push_back(d);
                snr_.push_back(s);
                lli_.push_back(epoch.LliRead(i, t));
            }
        }
        epochs_.push_back({epoch.Week(), epoch.Sec(), id_.size() - before});
    }

    ObservationColumns& columns_;
    std::vector<EpochSpan> epochs_;
    std::vector<std::uint8_t> id_;
    std::vector<std::int8_t> system_;
    std::vector<std::int8_t> signal_;
    std::vector<double> code_;
    std::vector<double> phase_;
    std::vector<double> doppler_;
    std::vector<float> snr_;
    std::vector<std::int32_t> lli_;
};

py::dict Observations(const std::string& path) {
    ObservationColumns columns;
    WalkEpochs(path, [&](std::span<RawObsBlock* const> epochs) {
        return std::make_unique<ObservationRows>(epochs, columns);
    });
    py::dict out;
    FinishEpochColumns(columns.epoch, out);
    FinishSignals(columns.signal, out);
    out["code"] = columns.code.Finish();
    out["phase"] = columns.phase.Finish();
    out["doppler"] = columns.doppler.Finish();
    out["snr"] = columns.snr.Finish();
    out["lli"] = columns.lli.Finish();
    return out;
}

struct PositionColumns {
    EpochColumns epoch;
    Column<std::int32_t> frequencyId;
    Column<double> elevation;
    Column<double> azimuth;
    std::array<Column<double>, 3> position;
    Column<double> rawRange;
};

// The satellite rows of a batch of epochs.
class PositionRows : public GatheredRows {
public:
    PositionRows(std::span<RawObsBlock* const> epochs, PositionColumns& columns)
        : columns_(columns) {
        for (RawObsBlock* epoch : epochs) {
            Gather(*epoch);
        }
    }

    void Keep() override {
        KeepTimes(epochs_, columns_.epoch);
        columns_.epoch.id.Append(id_);
        columns_.epoch.system.Append(system_);
        columns_.frequencyId.Append(frequencyId_);
        columns_.elevation.Append(elevation_);
        columns_.azimuth.Append(azimuth_);
        for (int k = 0; k < 3; ++k) {
            columns_.position[k].Append(position_[k]);
        }
        columns_.rawRange.Append(rawRange_);
    }

private:
    void Gather(RawObsBlock& epoch) {
        const int satellites = std::clamp(epoch.NumSat(), 0, RawObsBlock::kMaxSatellites);
        for (int i = 0; i < satellites; ++i) {
            const auto index = static_cast<unsigned char>(i);
            const auto id = static_cast<std::uint8_t>(epoch.IdRead(i));
            id_.push_back(id);
            system_.push_back(SystemCodes()[id]);
            frequencyId_.push_back(epoch.FreqIdRead(i));
            elevation_.push_back(epoch.EleRead(i));
            azimuth_.push_back(epoch.AziRead(i));
            for (int k = 0; k < 3; ++k) {
                position_[k].push_back(epoch.xecf(index, k));
            }
            rawRange_.push_back(epoch.rawRange(index));
        }
        epochs_.push_back({epoch.Week(), epoch.Sec(), static_cast<std::size_t>(satellites)});
    }

    PositionColumns& columns_;
    std::vector<EpochSpan> epochs_;
    std::vector<std::uint8_t> id_;
    std::vector<std::int8_t> system_;
    std::vector<std::int32_t> frequencyId_;
    std::vector<double> elevation_;
    std::vector<double> azimuth_;
    std::array<std::vector<double>, 3> position_;
    std::vector<double> rawRange_;
};

py::dict Positions(const std::string& path) {
    PositionColumns columns;
    WalkEpochs(path, [&](std::span<RawObsBlock* const> epochs) {
        return std::make_unique<PositionRows>(epochs, columns);
    });
    py::dict out;
    FinishEpochColumns(columns.epoch, out);
    out["frequency_id"] = columns.frequencyId.Finish();
    out["elevation"] = columns.elevation.Finish();
    out["azimuth"] = columns.azimuth.Finish();
    out["x"] = columns.position[0].Finish();
    out["y"] = columns.position[1].Finish();
    out["z"] = columns.position[2].Finish();
    out["raw_range"] = columns.rawRange.Finish();
    return out;
}

}  // namespace

void BindTables(py::module_& module) {
    module.def("_observations", &Observations, py::arg("path"));
    module.def("_positions", &Positions, py::arg("path"));
}

}  // namespace gn::python
