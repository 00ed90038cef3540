// observations() and positions(): every epoch of a record file as columns, built here into
// numpy arrays without a Python object per row.
//
// The calling thread gathers the rows of every epoch as it is loaded, and worker threads write
// batches of them into the columns at the place each batch is given (EpochWalk.h). Each column
// grows in a memory mapping of its own and becomes a numpy array as it is, without a copy, so that
// the peak stays near the size of the finished columns.

#include <sys/mman.h>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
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

// One column of a table, handed to numpy as it is when complete. Several threads may write
// different rows at once; Resize moves the values when they do not fit, so nothing may write
// meanwhile.
template <typename T>
class Column {
public:
    bool Fits(std::size_t rows) const { return rows <= capacity_; }

    // `rows` rows long; the values there stay, new rows are set by Place or Fill.
    void Resize(std::size_t rows) {
        if (!Fits(rows)) {
            Grow(rows);
        }
        size_ = rows;
    }

    // Writes `values` from row `first` on.
    void Place(std::size_t first, std::span<const T> values) {
        std::copy(values.begin(), values.end(), Values() + first);
    }

    // Writes `value` into `count` rows from row `first` on.
    void Fill(std::size_t first, std::size_t count, T value) {
        std::fill_n(Values() + first, count, value);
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

// numpy's datetime64[ns]: int64 nanoseconds since the Unix epoch, the lowest value not-a-time.
constexpr std::int64_t kNotATime = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kNsPerSecond = 1000000000;
// Seconds between the Unix epoch and the start of GPS time, 1980-01-06.
constexpr std::int64_t kGpsEpochSeconds = 315964800;
constexpr std::int64_t kWeekSeconds = 604800;
// Seconds of week beyond this place the instant outside datetime64[ns] whatever the week
// (a 32-bit week spans about 1.3e15 s); within it they convert to int64 exactly.
constexpr double kMaxSeconds = 0x1p52;

// GPS week and seconds of week as datetime64[ns], rounded to the nearest nanosecond; not-a-
// time when the seconds are not finite or the instant lies outside what datetime64[ns] holds.
// Whole seconds and the fraction are taken apart, so that the fraction of a large second count
// keeps its nanoseconds, and every step is checked, so that nothing overflows.
std::int64_t TimeNs(int week, double seconds) {
    if (!std::isfinite(seconds) || std::fabs(seconds) > kMaxSeconds) {
        return kNotATime;
    }
    const double whole = std::floor(seconds);
    std::int64_t fraction = std::llround((seconds - whole) * 1e9);  // 0 to 1e9, exact input
    // At most about 5.8e15: no overflow.
    std::int64_t total =
        kGpsEpochSeconds + std::int64_t{week} * kWeekSeconds + static_cast<std::int64_t>(whole);
    // Before 1970 the fraction counts back from the next whole second, so that the earliest
    // instants datetime64[ns] holds are reached without an intermediate value out of range.
    if (total < 0 && fraction > 0) {
        total += 1;
        fraction -= kNsPerSecond;
    }
    std::int64_t ns = 0;
    if (__builtin_mul_overflow(total, kNsPerSecond, &ns) ||
        __builtin_add_overflow(ns, fraction, &ns) || ns == kNotATime) {
        return kNotATime;
    }
    return ns;
}

// The system of every identifier 0 to 255, as a category code.
const std::array<std::int8_t, 256>& SystemCodes() {
    static const std::array<std::int8_t, 256> codes = [] {
        std::array<std::int8_t, 256> table{};
        for (int id = 0; id < 256; ++id) {
            table[id] = static_cast<std::int8_t>(SystemCodeOf(id));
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

    bool Fits(std::size_t rows) const {
        return time.Fits(rows) && week.Fits(rows) && tow.Fits(rows) && id.Fits(rows) &&
               system.Fits(rows);
    }
    void Resize(std::size_t rows) {
        time.Resize(rows);
        week.Resize(rows);
        tow.Resize(rows);
        id.Resize(rows);
        system.Resize(rows);
    }
};

std::vector<std::string> SystemNames() {
    std::vector<std::string> names;
    names.reserve(kSystemCodeCount);
    for (int code = 0; code < kSystemCodeCount; ++code) {
        names.push_back(SystemCodeName(code));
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

constexpr int kSignalKeys = kSystemCodeCount * kObsTypeCount;

// Replaces the keys of `keys` by category codes; `out` gets them and their names.
void FinishSignals(Column<std::int8_t>& keys, py::dict& out) {
    std::array<bool, kSignalKeys> seen{};
    keys.ForEach([&](std::int8_t key) { seen[key] = true; });
    std::array<std::string, kSignalKeys> nameOf;
    std::vector<std::string> names;
    for (int key = 0; key < kSignalKeys; ++key) {
        if (seen[key]) {
            const int code = key / kObsTypeCount;
            nameOf[key] = SignalName(code == kUnknownSystemCode
                                         ? std::nullopt
                                         : std::optional<System>(static_cast<System>(code)),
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

// Writes the epochs' time, week and tow into every row of theirs, from row `first` on.
void PlaceTimes(const std::vector<EpochSpan>& epochs, EpochColumns& columns, std::size_t first) {
    for (const EpochSpan& epoch : epochs) {
        columns.time.Fill(first, epoch.rows, TimeNs(epoch.week, epoch.seconds));
        columns.week.Fill(first, epoch.rows, epoch.week);
        columns.tow.Fill(first, epoch.rows, epoch.seconds);
        first += epoch.rows;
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

    bool Fits(std::size_t rows) const {
        return epoch.Fits(rows) && signal.Fits(rows) && code.Fits(rows) && phase.Fits(rows) &&
               doppler.Fits(rows) && snr.Fits(rows) && lli.Fits(rows);
    }
    void Resize(std::size_t rows) {
        epoch.Resize(rows);
        signal.Resize(rows);
        code.Resize(rows);
        phase.Resize(rows);
        doppler.Resize(rows);
        snr.Resize(rows);
        lli.Resize(rows);
    }
};

// A table of `Columns`, filled by batches of `Rows`.
template <typename Rows, typename Columns>
class ColumnTable : public RowTable {
public:
    std::unique_ptr<GatheredRows> NewRows() override { return std::make_unique<Rows>(columns); }
    bool Fits(std::size_t rows) const override { return columns.Fits(rows); }
    void Resize(std::size_t rows) override { columns.Resize(rows); }

    Columns columns;
};

// A value the block holds as 0 (not measured, blank in RINEX) as NaN, as tables mark what is
// missing.
template <typename T>
T MissingAsNaN(T value) {
    return value == T{0} ? std::numeric_limits<T>::quiet_NaN() : value;
}

// The observation rows of a batch of epochs.
class ObservationRows : public GatheredRows {
public:
    explicit ObservationRows(ObservationColumns& columns) : columns_(columns) {}

    void Add(RawObsBlock& epoch) override {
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
                code_.push_back(MissingAsNaN(c));
                phase_.push_back(MissingAsNaN(p));
                doppler_.push_back(MissingAsNaN(d));
                snr_.push_back(MissingAsNaN(s));
                lli_.push_back(epoch.LliRead(i, t));
            }
        }
        epochs_.push_back({epoch.Week(), epoch.Sec(), id_.size() - before});
    }

    std::size_t Rows() const override { return id_.size(); }

    void Place(std::size_t first) override {
        PlaceTimes(epochs_, columns_.epoch, first);
        columns_.epoch.id.Place(first, id_);
        columns_.epoch.system.Place(first, system_);
        columns_.signal.Place(first, signal_);
        columns_.code.Place(first, code_);
        columns_.phase.Place(first, phase_);
        columns_.doppler.Place(first, doppler_);
        columns_.snr.Place(first, snr_);
        columns_.lli.Place(first, lli_);
    }

    void Clear() override {
        epochs_.clear();
        id_.clear();
        system_.clear();
        signal_.clear();
        code_.clear();
        phase_.clear();
        doppler_.clear();
        snr_.clear();
        lli_.clear();
    }

private:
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
    ColumnTable<ObservationRows, ObservationColumns> table;
    WalkEpochs(path, table);
    ObservationColumns& columns = table.columns;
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

    bool Fits(std::size_t rows) const {
        return epoch.Fits(rows) && frequencyId.Fits(rows) && elevation.Fits(rows) &&
               azimuth.Fits(rows) && position[0].Fits(rows) && position[1].Fits(rows) &&
               position[2].Fits(rows) && rawRange.Fits(rows);
    }
    void Resize(std::size_t rows) {
        epoch.Resize(rows);
        frequencyId.Resize(rows);
        elevation.Resize(rows);
        azimuth.Resize(rows);
        for (Column<double>& axis : position) {
            axis.Resize(rows);
        }
        rawRange.Resize(rows);
    }
};

// A satellite's direction as the tables give it: NaN for both values when the block holds
// none (elevation and azimuth both 0, as an epoch without directions leaves them).
struct Direction {
    double elevation;
    double azimuth;
};

Direction KnownDirection(double elevation, double azimuth) {
    if (elevation == 0.0 && azimuth == 0.0) {
        constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
        return {kNaN, kNaN};
    }
    return {elevation, azimuth};
}

// The earth-fixed position as the tables give it: NaN on every axis when the block holds none
// (all three 0; no satellite is at the earth's centre).
std::array<double, 3> KnownPosition(const double* position) {
    if (position[0] == 0.0 && position[1] == 0.0 && position[2] == 0.0) {
        constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
        return {kNaN, kNaN, kNaN};
    }
    return {position[0], position[1], position[2]};
}

// The satellite rows of a batch of epochs.
class PositionRows : public GatheredRows {
public:
    explicit PositionRows(PositionColumns& columns) : columns_(columns) {}

    void Add(RawObsBlock& epoch) override {
        const int satellites = std::clamp(epoch.NumSat(), 0, RawObsBlock::kMaxSatellites);
        for (int i = 0; i < satellites; ++i) {
            const auto index = static_cast<unsigned char>(i);
            const auto id = static_cast<std::uint8_t>(epoch.IdRead(i));
            id_.push_back(id);
            system_.push_back(SystemCodes()[id]);
            frequencyId_.push_back(epoch.FreqIdRead(i));
            const Direction direction = KnownDirection(epoch.EleRead(i), epoch.AziRead(i));
            elevation_.push_back(direction.elevation);
            azimuth_.push_back(direction.azimuth);
            const std::array<double, 3> position = KnownPosition(epoch.xecf(index));
            for (int k = 0; k < 3; ++k) {
                position_[k].push_back(position[k]);
            }
            rawRange_.push_back(MissingAsNaN(epoch.rawRange(index)));
        }
        epochs_.push_back({epoch.Week(), epoch.Sec(), static_cast<std::size_t>(satellites)});
    }

    std::size_t Rows() const override { return id_.size(); }

    void Place(std::size_t first) override {
        PlaceTimes(epochs_, columns_.epoch, first);
        columns_.epoch.id.Place(first, id_);
        columns_.epoch.system.Place(first, system_);
        columns_.frequencyId.Place(first, frequencyId_);
        columns_.elevation.Place(first, elevation_);
        columns_.azimuth.Place(first, azimuth_);
        for (int k = 0; k < 3; ++k) {
            columns_.position[k].Place(first, position_[k]);
        }
        columns_.rawRange.Place(first, rawRange_);
    }

    void Clear() override {
        epochs_.clear();
        id_.clear();
        system_.clear();
        frequencyId_.clear();
        elevation_.clear();
        azimuth_.clear();
        for (std::vector<double>& axis : position_) {
            axis.clear();
        }
        rawRange_.clear();
    }

private:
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
    ColumnTable<PositionRows, PositionColumns> table;
    WalkEpochs(path, table);
    PositionColumns& columns = table.columns;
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
