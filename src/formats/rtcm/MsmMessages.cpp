// The multiple signal messages (MSM) of GPS and GLONASS: their signal identifiers, lock-time
// indicators and field layouts, read from every kind and written as kind 4, 5 or 7.

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>

#include "formats/rtcm/BitReader.h"
#include "formats/rtcm/MessageFields.h"
#include "formats/rtcm/Messages.h"

namespace gn::rtcm::detail {

namespace {

struct MsmSignalTable {
    System system;
    std::array<const char*, 33> codes;  // by signal identifier, entry 0 unused
};

// Signal identifiers of the MSM signal mask, as the public descriptions of the messages list
// them for the two systems this library carries.
constexpr MsmSignalTable kMsmSignals[] = {
    {System::kGps, {"",   "",   "1C", "1P", "1W", "",   "",   "", "2C", "2P", "2W",
                    "",   "",   "",   "",   "2S", "2L", "2X", "", "",   "",   "",
                    "5I", "5Q", "5X", "",   "",   "",   "",   "", "1S", "1L", "1X"}},
    {System::kGlonass, {"", "", "1C", "1P", "", "", "", "", "2C", "2P", "", "", "", "", "", "", "",
                        "", "", "",   "",   "", "", "", "", "",   "",   "", "", "", "", "", ""}},
};

// Field widths of the satellite and signal data of an MSM kind.
struct MsmLayout {
    bool extendedInfo;  // satellite: 4-bit extended information, 14-bit rough rate
    int finePseudorangeBits;
    int finePseudorangeScale;  // power of two of the unit, ms
    int finePhaseBits;
    int finePhaseScale;
    int lockBits;
    int cnrBits;
    double cnrUnit;
    bool fineRate;
};

std::optional<MsmLayout> LayoutOf(int kind) {
    switch (kind) {
        case 4:
            return MsmLayout{false, 15, -24, 22, -29, 4, 6, 1.0, false};
        case 5:
            return MsmLayout{true, 15, -24, 22, -29, 4, 6, 1.0, true};
        case 6:
            return MsmLayout{false, 20, -29, 24, -31, 10, 10, 1.0 / 16.0, false};
        case 7:
            return MsmLayout{true, 20, -29, 24, -31, 10, 10, 1.0 / 16.0, true};
        default:
            return std::nullopt;
    }
}

std::optional<std::int64_t> FitSigned(double value, int bits) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const double limit = std::ldexp(1.0, bits - 1) - 1.0;
    const double rounded = std::round(value);
    if (rounded > limit || rounded < -limit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(rounded);
}

std::int64_t FitOrInvalid(std::optional<double> value, double unit, int bits) {
    if (!value) {
        return Invalid(bits);
    }
    return FitSigned(*value / unit, bits).value_or(Invalid(bits));
}

constexpr LockStep kExtendedLockSteps[] = {
    {64, 1, 0},
    {96, 2, 64},
    {128, 4, 256},
    {160, 8, 768},
    {192, 16, 2048},
    {224, 32, 5120},
    {256, 64, 12288},
    {288, 128, 28672},
    {320, 256, 65536},
    {352, 512, 147456},
    {384, 1024, 327680},
    {416, 2048, 720896},
    {448, 4096, 1572864},
    {480, 8192, 3407872},
    {512, 16384, 7340032},
    {544, 32768, 15728640},
    {576, 65536, 33554432},
    {608, 131072, 71303168},
    {640, 262144, 150994944},
    {672, 524288, 318767104},
    {704, 1048576, 671088640},
};

// The look-up in MsmExtendedLockMs relies on this: the first step ends at 64, each later one
// 32 indicators on.
constexpr bool EveryLaterStepSpans32() {
    for (std::size_t i = 0; i < std::size(kExtendedLockSteps); ++i) {
        if (kExtendedLockSteps[i].upTo != 64 + 32 * static_cast<int>(i)) {
            return false;
        }
    }
    return true;
}
static_assert(EveryLaterStepSpans32());

}  // namespace

MsmType MsmTypeOf(int messageNumber) {
    struct Range {
        int first;
        System system;
    };
    constexpr Range kRanges[] = {{1071, System::kGps},     {1081, System::kGlonass},
                                 {1091, System::kGalileo}, {1101, System::kSbas},
                                 {1111, System::kQzss},    {1121, System::kBeidou},
                                 {1131, System::kOther}};
    for (const Range& range : kRanges) {
        if (messageNumber >= range.first && messageNumber < range.first + 7) {
            return {range.system, messageNumber - range.first + 1};
        }
    }
    return {};
}

std::string MsmSignalCode(System system, int signalId) {
    if (signalId < 1 || signalId > 32) {
        return "";
    }
    for (const MsmSignalTable& table : kMsmSignals) {
        if (table.system == system) {
            return table.codes[static_cast<std::size_t>(signalId)];
        }
    }
    return "";
}

int MsmSignalId(System system, const std::string& code) {
    for (int id = 1; id <= 32; ++id) {
        if (!code.empty() && MsmSignalCode(system, id) == code) {
            return id;
        }
    }
    return 0;
}

long long MsmLockMs(int indicator) {
    if (indicator <= 0) {
        return 0;
    }
    return 16LL << std::min(indicator, 15);
}

int MsmLockIndicator(long long lockMs) {
    int indicator = 0;
    while (indicator < 15 && MsmLockMs(indicator + 1) <= lockMs) {
        ++indicator;
    }
    return indicator;
}

long long MsmExtendedLockMs(int indicator) {
    // Every step after the first spans 32 indicators, so the step is found by division: this
    // runs for every signal of every MSM6 and MSM7 message.
    const int row = indicator < 64 ? 0 : (indicator - 32) / 32;
    if (row >= static_cast<int>(std::size(kExtendedLockSteps))) {
        return 67108864;
    }
    const LockStep& step = kExtendedLockSteps[row];
    return step.factor * static_cast<long long>(indicator) - step.offset;
}

int MsmExtendedLockIndicator(long long lockMs) {
    int indicator = 0;
    while (indicator < 704 && MsmExtendedLockMs(indicator + 1) <= lockMs) {
        ++indicator;
    }
    return indicator;
}

namespace {

// A message holds at most 64 satellites and 64 cells (satellite and signal pairs).
constexpr std::size_t kMaxCells = 64;

// The identifiers of the signals a signal mask holds, in mask order.
struct SignalIds {
    std::array<int, 32> ids{};
    std::size_t count = 0;

    const int* begin() const { return ids.data(); }
    const int* end() const { return ids.data() + count; }
};

SignalIds SignalIdsOf(std::uint32_t signalMask) {
    SignalIds signalIds;
    for (int id = 1; id <= 32; ++id) {
        if ((signalMask >> (32 - id) & 1U) != 0) {
            signalIds.ids[signalIds.count++] = id;
        }
    }
    return signalIds;
}

// The header fields after the message number, up to the masks: false when the epoch lies
// beyond its week or day.
bool ReadMsmHeader(BitReader& reader, ObservationMessage& message) {
    message.station = static_cast<int>(reader.Unsigned(12));
    if (message.system == System::kGlonass) {
        const int day = static_cast<int>(reader.Unsigned(3));
        message.glonassDay = day < 7 ? day : -1;
        message.epochMs = static_cast<std::uint32_t>(reader.Unsigned(27));
    } else {
        message.epochMs = static_cast<std::uint32_t>(reader.Unsigned(30));
    }
    message.moreFollow = reader.Unsigned(1) != 0;
    if (!EpochInRange(message)) {
        return false;
    }
    reader.Skip(3 + 7 + 2 + 2 + 1 + 3);
    return true;
}

// One satellite of the message for each of the mask, with room for its signals.
void AddMaskedSatellites(ObservationMessage& message, std::uint64_t satelliteMask, int satellites,
                         int signals) {
    message.satellites.reserve(static_cast<std::size_t>(satellites));
    for (int number = 1; number <= 64; ++number) {
        if ((satelliteMask >> (64 - number) & 1U) != 0) {
            message.satellites.push_back(SatelliteValues{number, std::nullopt, {}});
            message.satellites.back().signals.reserve(static_cast<std::size_t>(signals));
        }
    }
}

// The cell mask: whether a satellite has a signal, signal by signal of each satellite, the
// first cell in the highest of its `count` bits.
struct CellMask {
    std::uint64_t bits = 0;
    int count = 0;

    bool Has(std::size_t cell) const {
        return (bits >> (count - 1 - static_cast<int>(cell)) & 1U) != 0;
    }
};

CellMask ReadCellMask(BitReader& reader, int satellites, int signals) {
    const int count = satellites * signals;
    return CellMask{reader.Unsigned(count), count};
}

// The satellite data, one entry per satellite: the rough range in whole milliseconds and in
// 1/1024 ms, the extended information (15 when not carried) and the rough rate in m/s. Only
// the entries of the message's satellites are set.
struct MsmSatelliteData {
    std::array<std::int64_t, kMaxCells> wholeMs;
    std::array<std::int64_t, kMaxCells> extended;
    std::array<std::int64_t, kMaxCells> fractionMs;
    std::array<std::int64_t, kMaxCells> roughRate;
};

MsmSatelliteData ReadSatelliteData(BitReader& reader, std::size_t count, const MsmLayout& layout) {
    MsmSatelliteData data;
    for (std::size_t i = 0; i < count; ++i) {
        data.wholeMs[i] = static_cast<std::int64_t>(reader.Unsigned(8));
    }
    for (std::size_t i = 0; i < count; ++i) {
        data.extended[i] = layout.extendedInfo ? static_cast<std::int64_t>(reader.Unsigned(4)) : 15;
    }
    for (std::size_t i = 0; i < count; ++i) {
        data.fractionMs[i] = static_cast<std::int64_t>(reader.Unsigned(10));
    }
    for (std::size_t i = 0; i < count; ++i) {
        data.roughRate[i] = layout.extendedInfo ? reader.Signed(14) : Invalid(14);
    }
    return data;
}

// The signal data, one entry per cell in cell order, as the fields carry it. Only the entries
// of the message's cells are set.
struct MsmSignalData {
    std::array<std::int64_t, kMaxCells> finePseudorange;
    std::array<std::int64_t, kMaxCells> finePhase;
    std::array<int, kMaxCells> lock;
    std::array<bool, kMaxCells> half;
    std::array<std::int64_t, kMaxCells> cnr;
    std::array<std::int64_t, kMaxCells> fineRate;
};

MsmSignalData ReadSignalData(BitReader& reader, std::size_t cellCount, const MsmLayout& layout) {
    MsmSignalData data;
    for (std::size_t i = 0; i < cellCount; ++i) {
        data.finePseudorange[i] = reader.Signed(layout.finePseudorangeBits);
    }
    for (std::size_t i = 0; i < cellCount; ++i) {
        data.finePhase[i] = reader.Signed(layout.finePhaseBits);
    }
    for (std::size_t i = 0; i < cellCount; ++i) {
        data.lock[i] = static_cast<int>(reader.Unsigned(layout.lockBits));
    }
    for (std::size_t i = 0; i < cellCount; ++i) {
        data.half[i] = reader.Unsigned(1) != 0;
    }
    for (std::size_t i = 0; i < cellCount; ++i) {
        data.cnr[i] = static_cast<std::int64_t>(reader.Unsigned(layout.cnrBits));
    }
    for (std::size_t i = 0; i < cellCount; ++i) {
        data.fineRate[i] = layout.fineRate ? reader.Signed(15) : Invalid(15);
    }
    return data;
}

// The minimum lock time an indicator of the layout stands for, and where its step ends.
void SetLockTime(SignalValues& signal, int indicator, const MsmLayout& layout) {
    if (layout.lockBits == 4) {
        signal.lockMs = MsmLockMs(indicator);
        signal.lockLimitMs = indicator < 15 ? MsmLockMs(indicator + 1) : -1;
    } else {
        signal.lockMs = MsmExtendedLockMs(indicator);
        signal.lockLimitMs = indicator < 704 ? MsmExtendedLockMs(indicator + 1) : -1;
    }
    signal.lockKnown = true;
}

// The rough values of one satellite, in the units of the fine values.
struct MsmRough {
    bool rangeValid;
    double rangeMs;
    std::int64_t rate;  // Invalid(14) when not available
};

// The units of the fine range and phase of a layout, ms.
struct FineUnits {
    double range;
    double phase;
};

// The values of one cell: the rough values of its satellite plus its fine values.
SignalValues CellSignal(System system, int signalId, const MsmRough& rough,
                        const MsmSignalData& data, std::size_t cell, const MsmLayout& layout,
                        const FineUnits& units) {
    SignalValues signal;
    signal.code = MsmSignalCode(system, signalId);
    if (signal.code.empty()) {
        signal.code = "?" + std::to_string(signalId);
    }
    if (rough.rangeValid && data.finePseudorange[cell] != Invalid(layout.finePseudorangeBits)) {
        signal.pseudorange =
            (rough.rangeMs + static_cast<double>(data.finePseudorange[cell]) * units.range) *
            kLightMillisecond;
    }
    if (rough.rangeValid && data.finePhase[cell] != Invalid(layout.finePhaseBits)) {
        signal.phaseRange =
            (rough.rangeMs + static_cast<double>(data.finePhase[cell]) * units.phase) *
            kLightMillisecond;
    }
    if (rough.rate != Invalid(14) && data.fineRate[cell] != Invalid(15)) {
        signal.rangeRate =
            static_cast<double>(rough.rate) + static_cast<double>(data.fineRate[cell]) * 0.0001;
    }
    if (data.cnr[cell] != 0) {
        signal.cnr = static_cast<double>(data.cnr[cell]) * layout.cnrUnit;
    }
    SetLockTime(signal, data.lock[cell], layout);
    signal.halfCycle = data.half[cell];
    return signal;
}

// Gives each satellite of the message its channel (GLONASS) and the signals of its cells.
void FillSatellites(ObservationMessage& message, const SignalIds& signalIds, const CellMask& cells,
                    const MsmSatelliteData& satellites, const MsmSignalData& signals,
                    const MsmLayout& layout) {
    const FineUnits units{Pow2(layout.finePseudorangeScale), Pow2(layout.finePhaseScale)};
    std::size_t cell = 0;
    for (std::size_t s = 0; s < message.satellites.size(); ++s) {
        SatelliteValues& satellite = message.satellites[s];
        if (message.system == System::kGlonass && satellites.extended[s] <= 13) {
            satellite.channel = static_cast<int>(satellites.extended[s]) - 7;
        }
        const MsmRough rough{satellites.wholeMs[s] != 255,
                             static_cast<double>(satellites.wholeMs[s]) +
                                 static_cast<double>(satellites.fractionMs[s]) * Pow2(-10),
                             satellites.roughRate[s]};
        for (std::size_t g = 0; g < signalIds.count; ++g) {
            if (!cells.Has(s * signalIds.count + g)) {
                continue;
            }
            satellite.signals.push_back(
                CellSignal(message.system, signalIds.ids[g], rough, signals, cell, layout, units));
            ++cell;
        }
    }
}

}  // namespace

std::optional<ObservationMessage> ReadMsm(std::span<const unsigned char> body) {
    BitReader reader(body);
    ObservationMessage message;
    message.messageNumber = static_cast<int>(reader.Unsigned(12));
    const MsmType type = MsmTypeOf(message.messageNumber);
    const std::optional<MsmLayout> layout = LayoutOf(type.kind);
    if (!layout) {
        return std::nullopt;
    }
    message.system = type.system;
    if (!ReadMsmHeader(reader, message)) {
        return std::nullopt;
    }
    const std::uint64_t satelliteMask = reader.Unsigned(64);
    const auto signalMask = static_cast<std::uint32_t>(reader.Unsigned(32));
    const int satellites = std::popcount(satelliteMask);
    const int signals = std::popcount(signalMask);
    if (satellites * signals > 64) {
        return std::nullopt;
    }
    const SignalIds signalIds = SignalIdsOf(signalMask);
    AddMaskedSatellites(message, satelliteMask, satellites, signals);
    const CellMask cells = ReadCellMask(reader, satellites, signals);
    if (reader.Overrun()) {
        return std::nullopt;
    }
    const MsmSatelliteData satelliteData =
        ReadSatelliteData(reader, static_cast<std::size_t>(satellites), *layout);
    const auto cellCount = static_cast<std::size_t>(std::popcount(cells.bits));
    const MsmSignalData signalData = ReadSignalData(reader, cellCount, *layout);
    if (reader.Overrun()) {
        return std::nullopt;
    }
    FillSatellites(message, signalIds, cells, satelliteData, signalData, *layout);
    return message;
}

namespace {

// Counts into a writer's tally; no tally given, nothing counted.
void Tally(MsmLeftOut* leftOut, std::uint64_t MsmLeftOut::*field) {
    if (leftOut != nullptr) {
        ++(leftOut->*field);
    }
}

// A value given for a field that goes out as "not available": counted.
std::int64_t FitOrCount(std::optional<double> value, double unit, int bits, MsmLeftOut* leftOut,
                        std::uint64_t MsmLeftOut::*field) {
    const std::int64_t fitted = FitOrInvalid(value, unit, bits);
    if (value && fitted == Invalid(bits)) {
        Tally(leftOut, field);
    }
    return fitted;
}

// The MSM signal of a satellite, nullptr when it has none of that identifier.
const SignalValues* SignalOf(const SatelliteValues& satellite, System system, int id) {
    for (const SignalValues& signal : satellite.signals) {
        if (MsmSignalId(system, signal.code) == id) {
            return &signal;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<double> MsmRoughRangeMs(const SatelliteValues& satellite, System system) {
    for (const bool pseudorange : {true, false}) {
        for (const SignalValues& signal : satellite.signals) {
            const std::optional<double>& range =
                pseudorange ? signal.pseudorange : signal.phaseRange;
            if (MsmSignalId(system, signal.code) == 0 || !range) {
                continue;
            }
            const double rounded = std::round(*range / kLightMillisecond * 1024.0) / 1024.0;
            if (rounded >= 0.0 && rounded < 255.0) {
                return rounded;
            }
        }
    }
    return std::nullopt;
}

double MsmFinePhaseLimit(int kind) {
    const std::optional<MsmLayout> layout = LayoutOf(kind);
    if (!layout) {
        return 0.0;
    }
    return (std::ldexp(1.0, layout->finePhaseBits - 1) - 1.0) * Pow2(layout->finePhaseScale) *
           kLightMillisecond;
}

namespace {

void WriteMsmHeader(BitWriter& w, const ObservationMessage& message, int kind) {
    const int first = message.system == System::kGlonass ? 1081 : 1071;
    w.Put(static_cast<std::uint64_t>(first + kind - 1), 12);
    w.Put(static_cast<std::uint64_t>(message.station), 12);
    if (message.system == System::kGlonass) {
        w.Put(message.glonassDay >= 0 && message.glonassDay < 7
                  ? static_cast<std::uint64_t>(message.glonassDay)
                  : 7U,
              3);
        w.Put(message.epochMs, 27);
    } else {
        w.Put(message.epochMs, 30);
    }
    w.Put(message.moreFollow ? 1U : 0U, 1);
    w.Put(0, 3 + 7 + 2 + 2 + 1 + 3);
}

// The satellites a message carries, by number, with the masks of their numbers and signals.
struct MsmSelection {
    std::vector<const SatelliteValues*> satellites;
    std::uint64_t satelliteMask = 0;
    std::uint32_t signalMask = 0;
};

// The satellites whose number the mask holds; the others are counted as left out.
MsmSelection SelectSatellites(const ObservationMessage& message, MsmLeftOut* leftOut) {
    MsmSelection selection;
    for (const SatelliteValues& satellite : message.satellites) {
        if (satellite.number < 1 || satellite.number > 64) {
            Tally(leftOut, &MsmLeftOut::satellites);
            continue;
        }
        selection.satelliteMask |= std::uint64_t{1} << (64 - satellite.number);
        selection.satellites.push_back(&satellite);
        for (const SignalValues& signal : satellite.signals) {
            const int id = MsmSignalId(message.system, signal.code);
            if (id != 0) {
                selection.signalMask |= std::uint32_t{1} << (32 - id);
            }
        }
    }
    std::sort(
        selection.satellites.begin(), selection.satellites.end(),
        [](const SatelliteValues* a, const SatelliteValues* b) { return a->number < b->number; });
    return selection;
}

// The cells in transmission order, each with the index of its satellite.
struct MsmCells {
    std::vector<const SignalValues*> signals;
    std::vector<std::size_t> satellite;
};

// Writes the cell mask and gives the cells it announces.
MsmCells WriteCellMask(BitWriter& w, const std::vector<const SatelliteValues*>& satellites,
                       System system, const SignalIds& signalIds) {
    MsmCells cells;
    for (std::size_t s = 0; s < satellites.size(); ++s) {
        for (const int id : signalIds) {
            const SignalValues* found = SignalOf(*satellites[s], system, id);
            w.Put(found != nullptr ? 1U : 0U, 1);
            if (found != nullptr) {
                cells.signals.push_back(found);
                cells.satellite.push_back(s);
            }
        }
    }
    return cells;
}

// The rough range (ms) and rough rate (m/s) of each satellite, nullopt where none is sent.
struct MsmRoughValues {
    std::vector<std::optional<double>> ms;
    std::vector<std::optional<double>> rate;
};

// The rough rate is the first range rate of an MSM signal that fits the field, rounded.
MsmRoughValues RoughValuesOf(const std::vector<const SatelliteValues*>& satellites, System system) {
    MsmRoughValues rough{std::vector<std::optional<double>>(satellites.size()),
                         std::vector<std::optional<double>>(satellites.size())};
    for (std::size_t s = 0; s < satellites.size(); ++s) {
        rough.ms[s] = MsmRoughRangeMs(*satellites[s], system);
        for (const SignalValues& signal : satellites[s]->signals) {
            if (MsmSignalId(system, signal.code) == 0) {
                continue;
            }
            if (!rough.rate[s] && signal.rangeRate && std::abs(*signal.rangeRate) < 8191.0) {
                rough.rate[s] = std::round(*signal.rangeRate);
            }
        }
    }
    return rough;
}

void WriteSatelliteData(BitWriter& w, const std::vector<const SatelliteValues*>& satellites,
                        const MsmRoughValues& rough, System system, const MsmLayout& layout) {
    for (const auto& ms : rough.ms) {
        w.Put(ms ? static_cast<std::uint64_t>(std::floor(*ms)) : 255U, 8);
    }
    if (layout.extendedInfo) {
        for (const SatelliteValues* satellite : satellites) {
            const bool glonassChannel =
                system == System::kGlonass && satellite->channel.has_value();
            w.Put(glonassChannel ? static_cast<std::uint64_t>(*satellite->channel + 7) : 0U, 4);
        }
    }
    for (const auto& ms : rough.ms) {
        const double fraction = ms ? *ms - std::floor(*ms) : 0.0;
        w.Put(static_cast<std::uint64_t>(std::round(fraction * 1024.0)), 10);
    }
    if (layout.extendedInfo) {
        for (const auto& rate : rough.rate) {
            w.PutSigned(rate ? static_cast<std::int64_t>(*rate) : Invalid(14), 14);
        }
    }
}

// A range relative to its satellite's rough range. A range given without the rough range
// cannot be sent: infinity, which FitOrCount counts as a value that does not fit.
std::optional<double> Residual(std::optional<double> value, const std::optional<double>& roughMs) {
    if (!value) {
        return std::nullopt;
    }
    return roughMs ? *value - *roughMs * kLightMillisecond
                   : std::numeric_limits<double>::infinity();
}

void WriteFineRanges(BitWriter& w, const MsmCells& cells, const MsmRoughValues& rough,
                     const MsmLayout& layout, MsmLeftOut* leftOut) {
    const double pseudorangeUnit = Pow2(layout.finePseudorangeScale) * kLightMillisecond;
    const double phaseUnit = Pow2(layout.finePhaseScale) * kLightMillisecond;
    for (std::size_t c = 0; c < cells.signals.size(); ++c) {
        const std::optional<double> residual =
            Residual(cells.signals[c]->pseudorange, rough.ms[cells.satellite[c]]);
        w.PutSigned(FitOrCount(residual, pseudorangeUnit, layout.finePseudorangeBits, leftOut,
                               &MsmLeftOut::pseudoranges),
                    layout.finePseudorangeBits);
    }
    for (std::size_t c = 0; c < cells.signals.size(); ++c) {
        const std::optional<double> residual =
            Residual(cells.signals[c]->phaseRange, rough.ms[cells.satellite[c]]);
        w.PutSigned(
            FitOrCount(residual, phaseUnit, layout.finePhaseBits, leftOut, &MsmLeftOut::phases),
            layout.finePhaseBits);
    }
}

// The lock-time indicators, then the half-cycle flags.
void WriteLocks(BitWriter& w, const MsmCells& cells, const MsmLayout& layout) {
    for (const SignalValues* cell : cells.signals) {
        w.Put(static_cast<std::uint64_t>(layout.lockBits == 4
                                             ? MsmLockIndicator(cell->lockMs)
                                             : MsmExtendedLockIndicator(cell->lockMs)),
              layout.lockBits);
    }
    for (const SignalValues* cell : cells.signals) {
        w.Put(cell->halfCycle ? 1U : 0U, 1);
    }
}

// 0 stands for "not available": a value that rounds to it or beyond the field is left out.
void WriteCnrs(BitWriter& w, const MsmCells& cells, const MsmLayout& layout, MsmLeftOut* leftOut) {
    const double cnrLimit = std::ldexp(1.0, layout.cnrBits) - 1.0;
    for (const SignalValues* cell : cells.signals) {
        double units = cell->cnr ? std::round(*cell->cnr / layout.cnrUnit) : 0.0;
        if (cell->cnr && !(units >= 1.0 && units <= cnrLimit)) {
            Tally(leftOut, &MsmLeftOut::cnrs);
            units = 0.0;
        }
        w.Put(static_cast<std::uint64_t>(units), layout.cnrBits);
    }
}

// The fine range rates of a kind that has them; else the rates given are counted.
void WriteFineRates(BitWriter& w, const MsmCells& cells, const MsmRoughValues& rough,
                    const MsmLayout& layout, MsmLeftOut* leftOut) {
    if (!layout.fineRate) {
        for (const SignalValues* cell : cells.signals) {
            if (cell->rangeRate) {
                Tally(leftOut, &MsmLeftOut::rangeRatesNotCarried);
            }
        }
        return;
    }
    for (std::size_t c = 0; c < cells.signals.size(); ++c) {
        const std::optional<double>& roughRate = rough.rate[cells.satellite[c]];
        const std::optional<double>& rate = cells.signals[c]->rangeRate;
        std::optional<double> fine;
        if (rate) {
            fine = roughRate ? *rate - *roughRate : std::numeric_limits<double>::infinity();
        }
        w.PutSigned(FitOrCount(fine, 0.0001, 15, leftOut, &MsmLeftOut::rangeRates), 15);
    }
}

}  // namespace

std::vector<unsigned char> WriteMsm(const ObservationMessage& message, int kind,
                                    MsmLeftOut* leftOut) {
    const std::optional<MsmLayout> layout = LayoutOf(kind);
    BitWriter w;
    WriteMsmHeader(w, message, kind);
    const MsmSelection selection = SelectSatellites(message, leftOut);
    w.Put(selection.satelliteMask, 64);
    w.Put(selection.signalMask, 32);
    const MsmCells cells =
        WriteCellMask(w, selection.satellites, message.system, SignalIdsOf(selection.signalMask));
    const MsmRoughValues rough = RoughValuesOf(selection.satellites, message.system);
    WriteSatelliteData(w, selection.satellites, rough, message.system, *layout);
    WriteFineRanges(w, cells, rough, *layout, leftOut);
    WriteLocks(w, cells, *layout);
    WriteCnrs(w, cells, *layout, leftOut);
    WriteFineRates(w, cells, rough, *layout, leftOut);
    return w.Bytes();
}

}  // namespace gn::rtcm::detail
