// observations() and positions(): every epoch of a record file as columns, built here into
// numpy arrays without a Python object per row.
//
// Each column grows in a memory mapping of its own while the file is read (with the
// interpreter lock released, while another thread loads the records) and becomes a numpy
// array as it is, without a copy, so that the peak stays near the size of the finished
// columns.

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

    void Push(std::int64_t t, int w, double s, int satellite) {
        const auto identifier = static_cast<std::uint8_t>(satellite);
        time.Push(t);
        week.Push(w);
        tow.Push(s);
        id.Push(identifier);
        system.Push(SystemCodes()[identifier]);
    }

    // Rows of one epoch: its time, and the satellite and system of each row.
    void Append(int w, double s, std::span<const std::uint8_t> ids,
                std::span<const std::int8_t> systems) {
        const std::int64_t t = TimeNs(w, s);
        for (std::size_t row = 0; row < ids.size(); ++row) {
            time.Push(t);
            week.Push(w);
            tow.Push(s);
        }
        id.Append(ids);
        system.Append(systems);
    }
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

// Signal names as category codes, numbered as they first occur while the file is read.
class SignalCodes {
public:
    SignalCodes() {
        for (auto& system : code_) {
            system.fill(-1);
        }
    }

    std::int8_t Code(int system, ObsType type) {
        std::int8_t& code = code_[system][type];
        if (code < 0) {
            const std::string name = SignalName(static_cast<SatelliteSystem>(system), type);
            const auto known = std::find(names_.begin(), names_.end(), name);
            code = static_cast<std::int8_t>(known - names_.begin());
            if (known == names_.end()) {
                names_.push_back(name);
            }
        }
        return code;
    }

    // The codes renumbered so that the categories are in name order; `out` gets both.
    void Finish(Column<std::int8_t>& codes, py::dict& out) {
        std::vector<std::string> sorted = names_;
        std::sort(sorted.begin(), sorted.end());
        std::array<std::int8_t, 128> renumber{};
        for (std::size_t k = 0; k < names_.size(); ++k) {
            renumber[k] = static_cast<std::int8_t>(
                std::find(sorted.begin(), sorted.end(), names_[k]) - sorted.begin());
        }
        codes.Transform([&](std::int8_t c) { return renumber[c]; });
        out["signal"] = codes.Finish();
        out["signal_categories"] = sorted;
    }

private:
    std::array<std::array<std::int8_t, kObsTypeCount>, kSystemCount> code_{};
    std::vector<std::string> names_;
};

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

// The rows of one epoch, gathered before they join the columns in one copy each.
struct ObservationBatch {
    static constexpr std::size_t kRows = RawObsBlock::kMaxSatellites * kBandCount;

    std::array<std::uint8_t, kRows> id;
    std::array<std::int8_t, kRows> system;
    std::array<std::int8_t, kRows> signal;
    std::array<double, kRows> code;
    std::array<double, kRows> phase;
    std::array<double, kRows> doppler;
    std::array<float, kRows> snr;
    std::array<std::int32_t, kRows> lli;
};

template <typename T>
std::span<const T> Rows(const std::array<T, ObservationBatch::kRows>& values, std::size_t rows) {
    return std::span<const T>(values.data(), rows);
}

py::dict Observations(const std::string& path) {
    EpochColumns epochColumns;
    SignalCodes signalCodes;
    Column<std::int8_t> signal;
    Column<double> code;
    Column<double> phase;
    Column<double> doppler;
    Column<float> snr;
    Column<std::int32_t> lli;
    ObservationBatch batch;
    WalkEpochs(path, [&](RawObsBlock& epoch) {
        const std::vector<ObsType> types = StoredTypes(epoch);
        const int satellites = std::clamp(epoch.NumSat(), 0, RawObsBlock::kMaxSatellites);
        std::size_t rows = 0;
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
                batch.id[rows] = id;
                batch.system[rows] = system;
                batch.signal[rows] = signalCodes.Code(system, t);
                batch.code[rows] = c;
                batch.phase[rows] = p;
                batch.doppler[rows] = d;
                batch.snr[rows] = s;
                batch.lli[rows] = epoch.LliRead(i, t);
                ++rows;
            }
        }
        epochColumns.Append(epoch.Week(), epoch.Sec(), Rows(batch.id, rows),
                            Rows(batch.system, rows));
        signal.Append(Rows(batch.signal, rows));
        code.Append(Rows(batch.code, rows));
        phase.Append(Rows(batch.phase, rows));
        doppler.Append(Rows(batch.doppler, rows));
        snr.Append(Rows(batch.snr, rows));
        lli.Append(Rows(batch.lli, rows));
    });

    py::dict out;
    FinishEpochColumns(epochColumns, out);
    signalCodes.Finish(signal, out);
    out["code"] = code.Finish();
    out["phase"] = phase.Finish();
    out["doppler"] = doppler.Finish();
    out["snr"] = snr.Finish();
    out["lli"] = lli.Finish();
    return out;
}

py::dict Positions(const std::string& path) {
    EpochColumns epochColumns;
    Column<std::int32_t> frequencyId;
    Column<double> elevation;
    Column<double> azimuth;
    std::array<Column<double>, 3> position;
    Column<double> rawRange;
    WalkEpochs(path, [&](RawObsBlock& epoch) {
        const std::int64_t time = TimeNs(epoch.Week(), epoch.Sec());
        const int satellites = std::clamp(epoch.NumSat(), 0, RawObsBlock::kMaxSatellites);
        const int week = epoch.Week();
        const double seconds = epoch.Sec();
        for (int i = 0; i < satellites; ++i) {
            const auto index = static_cast<unsigned char>(i);
            epochColumns.Push(time, week, seconds, epoch.IdRead(i));
            frequencyId.Push(epoch.FreqIdRead(i));
            elevation.Push(epoch.EleRead(i));
            azimuth.Push(epoch.AziRead(i));
            for (int k = 0; k < 3; ++k) {
                position[k].Push(epoch.xecf(index, k));
            }
            rawRange.Push(epoch.rawRange(index));
        }
    });
    py::dict out;
    FinishEpochColumns(epochColumns, out);
    out["frequency_id"] = frequencyId.Finish();
    out["elevation"] = elevation.Finish();
    out["azimuth"] = azimuth.Finish();
    out["x"] = position[0].Finish();
    out["y"] = position[1].Finish();
    out["z"] = position[2].Finish();
    out["raw_range"] = rawRange.Finish();
    return out;
}

}  // namespace

void BindTables(py::module_& module) {
    module.def("_observations", &Observations, py::arg("path"));
    module.def("_positions", &Positions, py::arg("path"));
}

}  // namespace gn::python
