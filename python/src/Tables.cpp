// observations() and positions(): every epoch of a record file as columns, built here into
// numpy arrays without a Python object per row.
//
// Columns grow in fixed chunks while the file is read (with the interpreter lock released),
// and each becomes one numpy array at the end, its chunks freed as they are copied, so that
// the peak stays near the size of the finished columns.

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Common.h"
#include "Signals.h"

namespace gn::python {
namespace {

template <typename T>
class Column {
public:
    static constexpr std::size_t kChunk = 1 << 16;

    void Push(T value) {
        if (size_ % kChunk == 0) {
            chunks_.push_back(std::make_unique<T[]>(kChunk));
        }
        chunks_.back()[size_ % kChunk] = value;
        ++size_;
    }

    std::size_t Size() const { return size_; }
    T At(std::size_t row) const { return chunks_[row / kChunk][row % kChunk]; }

    // The values as one numpy array; the column is empty afterwards.
    py::array_t<T> Finish() {
        py::array_t<T> array(static_cast<py::ssize_t>(size_));
        T* out = array.mutable_data();
        std::size_t left = size_;
        for (auto& chunk : chunks_) {
            const std::size_t n = std::min(left, kChunk);
            std::copy(chunk.get(), chunk.get() + n, out);
            out += n;
            left -= n;
            chunk.reset();
        }
        chunks_.clear();
        size_ = 0;
        return array;
    }

    // The values mapped through `map`, as one numpy array; the column is empty afterwards.
    template <typename U, typename Map>
    py::array_t<U> FinishMapped(Map map) {
        py::array_t<U> array(static_cast<py::ssize_t>(size_));
        U* out = array.mutable_data();
        std::size_t left = size_;
        for (auto& chunk : chunks_) {
            const std::size_t n = std::min(left, kChunk);
            for (std::size_t k = 0; k < n; ++k) {
                *out++ = map(chunk[k]);
            }
            left -= n;
            chunk.reset();
        }
        chunks_.clear();
        size_ = 0;
        return array;
    }

private:
    std::vector<std::unique_ptr<T[]>> chunks_;
    std::size_t size_ = 0;
};

// Nanoseconds between the Unix epoch and the start of GPS time, 1980-01-06.
constexpr std::int64_t kGpsEpochNs = 315964800LL * 1000000000LL;
constexpr std::int64_t kWeekNs = 604800LL * 1000000000LL;

std::int64_t TimeNs(int week, double seconds) {
    return kGpsEpochNs + week * kWeekNs + std::llround(seconds * 1e9);
}

// The time and satellite columns every table starts with.
struct EpochColumns {
    Column<std::int64_t> time;
    Column<std::int32_t> week;
    Column<double> tow;
    Column<std::uint8_t> id;

    void Push(std::int64_t t, int w, double s, int satellite) {
        time.Push(t);
        week.Push(w);
        tow.Push(s);
        id.Push(static_cast<std::uint8_t>(satellite));
    }
};

// Categories of the identifiers that occur, in identifier order, and each identifier's code.
struct SatelliteCategories {
    std::array<std::int16_t, 256> code{};
    std::vector<std::string> names;
    std::array<std::int8_t, 256> systemCode{};
};

SatelliteCategories Categorise(const Column<std::uint8_t>& ids) {
    std::array<bool, 256> seen{};
    for (std::size_t row = 0; row < ids.Size(); ++row) {
        seen[ids.At(row)] = true;
    }
    SatelliteCategories categories;
    for (int id = 0; id < 256; ++id) {
        categories.systemCode[id] = static_cast<std::int8_t>(SystemOf(id));
        if (seen[id]) {
            categories.code[id] = static_cast<std::int16_t>(categories.names.size());
            categories.names.push_back(SatelliteName(id));
        }
    }
    return categories;
}

std::vector<std::string> SystemNames() {
    std::vector<std::string> names;
    for (int s = 0; s < kSystemCount; ++s) {
        names.emplace_back(SystemName(static_cast<SatelliteSystem>(s)));
    }
    return names;
}

// Moves the shared columns into `out`: time as int64 nanoseconds, week, tow, the satellite
// codes with their categories and the system codes.
void FinishEpochColumns(EpochColumns& columns, py::dict& out) {
    const SatelliteCategories categories = Categorise(columns.id);
    out["time"] = columns.time.Finish();
    out["week"] = columns.week.Finish();
    out["tow"] = columns.tow.Finish();
    Column<std::uint8_t> ids = std::move(columns.id);
    // The system codes need the identifiers too: derive them first, then the satellite codes.
    py::array_t<std::int8_t> system(static_cast<py::ssize_t>(ids.Size()));
    std::int8_t* systemOut = system.mutable_data();
    for (std::size_t row = 0; row < ids.Size(); ++row) {
        systemOut[row] = categories.systemCode[ids.At(row)];
    }
    out["sv"] = ids.FinishMapped<std::int16_t>([&](std::uint8_t id) { return categories.code[id]; });
    out["sv_categories"] = categories.names;
    out["system"] = system;
    out["system_categories"] = SystemNames();
}

// Walks every record of the file, loading each into its block; `epoch` sees every observation
// epoch once (a quality-processed epoch that repeats the time and station of the epoch just
// seen is the same epoch). Runs without the interpreter lock; raises RecordError afterwards
// for a record that cannot be read.
template <typename OnEpoch>
void WalkEpochs(const std::string& path, OnEpoch epoch) {
    OpenRecordFile file(path);
    std::optional<RecordFileFault> fault;
    {
        py::gil_scoped_release unlocked;
        struct Seen {
            int station;
            int week;
            double seconds;
        };
        std::optional<Seen> last;
        while (std::optional<RecordFileRecord> record = file.Reader().Next()) {
            std::string reason;
            BlockHolder<NotifyData> block(LoadRecordBlock(*record, &reason));
            if (!block) {
                fault = RecordFileFault{record->offset, reason};
                break;
            }
            auto* observations = dynamic_cast<RawObsBlock*>(block.get());
            if (observations == nullptr) {
                continue;
            }
            const Seen now{observations->GetStationID(), observations->Week(), observations->Sec()};
            if (last && last->station == now.station && last->week == now.week &&
                last->seconds == now.seconds) {
                continue;
            }
            last = now;
            epoch(*observations);
        }
        if (!fault && file.Reader().Fault()) {
            fault = file.Reader().Fault();
        }
    }
    if (fault) {
        ThrowRecordError(path, fault->offset, fault->reason);
    }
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

py::dict Observations(const std::string& path) {
    EpochColumns epochColumns;
    Column<std::uint8_t> type;
    Column<double> code;
    Column<double> phase;
    Column<double> doppler;
    Column<float> snr;
    Column<std::int32_t> lli;
    WalkEpochs(path, [&](RawObsBlock& epoch) {
        const std::vector<ObsType> types = StoredTypes(epoch);
        const std::int64_t time = TimeNs(epoch.Week(), epoch.Sec());
        const int satellites = std::clamp(epoch.NumSat(), 0, RawObsBlock::kMaxSatellites);
        for (int i = 0; i < satellites; ++i) {
            const int id = epoch.IdRead(i);
            for (ObsType t : types) {
                const double c = epoch.CodeRead(i, t);
                const double p = epoch.PhaseRead(i, t);
                const double d = epoch.DopplerRead(i, t);
                const float s = epoch.SNRRead(i, t);
                // A signal the satellite did not deliver has nothing stored.
                if (c == 0.0 && p == 0.0 && d == 0.0 && s == 0.0F) {
                    continue;
                }
                epochColumns.Push(time, epoch.Week(), epoch.Sec(), id);
                type.Push(static_cast<std::uint8_t>(t));
                code.Push(c);
                phase.Push(p);
                doppler.Push(d);
                snr.Push(s);
                lli.Push(epoch.LliRead(i, t));
            }
        }
    });

    // Signal names per system and type, as categories.
    std::map<std::string, std::int8_t> signalCodes;
    std::vector<std::string> signalNames;
    std::array<std::array<std::int8_t, kObsTypeCount>, kSystemCount> signalOf{};
    for (int s = 0; s < kSystemCount; ++s) {
        for (int t = 0; t < kObsTypeCount; ++t) {
            signalOf[s][t] = -1;
        }
    }
    for (std::size_t row = 0; row < type.Size(); ++row) {
        const int s = static_cast<int>(SystemOf(epochColumns.id.At(row)));
        const int t = type.At(row);
        if (signalOf[s][t] >= 0) {
            continue;
        }
        const std::string name = SignalName(static_cast<SatelliteSystem>(s), static_cast<ObsType>(t));
        auto [entry, added] = signalCodes.emplace(name, static_cast<std::int8_t>(signalNames.size()));
        if (added) {
            signalNames.push_back(name);
        }
        signalOf[s][t] = entry->second;
    }
    py::array_t<std::int8_t> signal(static_cast<py::ssize_t>(type.Size()));
    std::int8_t* signalOut = signal.mutable_data();
    for (std::size_t row = 0; row < type.Size(); ++row) {
        signalOut[row] = signalOf[static_cast<int>(SystemOf(epochColumns.id.At(row)))][type.At(row)];
    }
    type.Finish();

    py::dict out;
    FinishEpochColumns(epochColumns, out);
    out["signal"] = signal;
    out["signal_categories"] = signalNames;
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
        for (int i = 0; i < satellites; ++i) {
            const auto index = static_cast<unsigned char>(i);
            epochColumns.Push(time, epoch.Week(), epoch.Sec(), epoch.IdRead(i));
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
