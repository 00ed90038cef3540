#include "GnDecoder/observations/RawObsBlock.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <span>
#include <type_traits>
#include <typeinfo>

#include "GnDecoder/framework/BlockClasses.h"
#include "GnDecoder/framework/Gps_Time.h"
#include "GnDecoder/framework/RecordFormat.h"
#include "framework/BlockOperations.h"
#include "framework/RecordIo.h"

namespace {

constexpr const gn::BlockClassInfo& kInfo = gn::BlockClass("RawObsBlock");
using Operations = gn::detail::BlockOperations<gn::detail::RowIndex("RawObsBlock")>;

// Local copies of the class's constants. Passing those by reference (as std::clamp does)
// would emit them as unique symbols, which keep the library from being unloaded.
constexpr int kMaxSat = RawObsBlock::kMaxSatellites;
constexpr int kMaxTypes = RawObsBlock::kMaxObsTypes;
constexpr int kIodes = RawObsBlock::kIodeEntries;
constexpr int kBands = gn::kBandCount;

// Weeks above this have a full time; RSec gives 0.0 for the others.
constexpr int kLastWeekWithoutFullTime = 400;

// One signal type per band, for setting a band's corrected flag through CorrectedWrite.
constexpr ObsType kBandRepresentative[kBands] = {ObsC1, ObsP1, ObsP2, Obs12, Obs16};

// What xecf(i) points to for an index past the table.
constexpr double kNoPosition[3] = {0.0, 0.0, 0.0};

constexpr char kEmptyPointNo[] = "";

template <typename T, std::size_t N>
void Fill(T (&table)[N], T value) {
    std::fill(std::begin(table), std::end(table), value);
}

template <typename T, std::size_t N, std::size_t M>
void Fill(T (&table)[N][M], T value) {
    for (T(&row)[M] : table) {
        Fill(row, value);
    }
}

template <typename Table>
void CopyTable(Table& destination, const Table& source) {
    static_assert(std::is_trivially_copyable_v<Table>);
    std::memcpy(&destination, &source, sizeof(Table));
}

// Moves entries from + 1 to count - 1 of a satellite table down by one.
template <typename T, std::size_t N>
void ShiftDown(T (&table)[N], int from, int count) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto moved = static_cast<std::size_t>(count - 1 - from);
    std::memmove(&table[from], &table[from + 1], moved * sizeof(T));
}

bool Writable(int i) {
    return i >= 0 && i < kMaxSat;
}

bool HasStorage(FreqType band) {
    return band >= 0 && band < kBands;
}

bool IsL2CType(ObsType t) {
    return t >= Obs12 && t <= Obs15;
}

// A stored observation counts as data unless it is 0.0 or NaN.
bool HasData(double value) {
    return value != 0.0 && !std::isnan(value);
}

// The week of a full time: floor(t / 604800) as a 32-bit value, saturated (NaN gives 0) so
// that no input converts out of range.
int WeekOfFullTime(double fullTime) {
    const double week = std::floor(fullTime * Gps_Time::kWeeksPerSecond);
    if (std::isnan(week)) {
        return 0;
    }
    if (week >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (week <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(week);
}

// The per-band value of `t` for satellite `i`, or `neutral` when either is out of range.
template <typename T>
T ReadBand(const T (&table)[kMaxSat][kBands], bool readable, int i, ObsType t, T neutral) {
    const FreqType band = RawObsBlock::GetFreqTypeFromObsType(t);
    if (!readable || !HasStorage(band)) {
        return neutral;
    }
    return table[i][band];
}

// Stores a per-band value; false, storing nothing, when `i` or `t` is out of range.
template <typename T>
bool WriteBand(T (&table)[kMaxSat][kBands], int i, ObsType t, T value) {
    const FreqType band = RawObsBlock::GetFreqTypeFromObsType(t);
    if (!Writable(i) || !HasStorage(band)) {
        return false;
    }
    table[i][band] = value;
    return true;
}

// The compact accessors' view of a per-band table: indices past the table read 0.
template <typename T>
T CompactRead(const T (&table)[kMaxSat][kBands], unsigned char i, FreqType band) {
    return i < kMaxSat ? table[i][band] : T{};
}

template <typename T>
void CompactWrite(T (&table)[kMaxSat][kBands], unsigned char i, FreqType band, T value) {
    if (i < kMaxSat) {
        table[i][band] = value;
    }
}

}  // namespace

const FreqType RawObsBlock::FreqTypeFromObsType[gn::kObsTypeCount] = {
    FreqC1,   FreqP1,   FreqL2,   FreqL2,                                            // 0 to 3
    FreqNone, FreqNone, FreqNone, FreqNone, FreqNone, FreqNone, FreqNone, FreqNone,  // 4 to 11
    FreqL2C,  FreqL2C,  FreqL2C,  FreqL2C,                                           // 12 to 15
    Freq4,    Freq4,    Freq4,    Freq4,                                             // 16 to 19
};

ARawObsBlock::ARawObsBlock() : RefCount(kInfo.interfaceRegistryName) {}

ARawObsBlock& ARawObsBlock::operator=(const ARawObsBlock& /*other*/) {
    return *this;
}

ARawObsBlock::~ARawObsBlock() = default;

RawObsBlock::RawObsBlock() : RefCount(kInfo.registryName) {
    ZeroInit();
}

RawObsBlock::RawObsBlock(ARawObsBlock* source) : RefCount(kInfo.registryName) {
    ZeroInit();
    if (auto* raw = dynamic_cast<RawObsBlock*>(source)) {
        raw->Clone(this);
        return;
    }
    stationId_ = source->GetStationID();
    numFreq_ = source->NumFreq();
    secondsOfWeek_ = source->Sec();
    week_ = source->Week();
    clockOffset_ = source->ClockOffset();
    flags_ = source->flags();
    refDelay_ = source->refDelay();
}

RawObsBlock& RawObsBlock::operator=(const RawObsBlock& other) {
    if (this == &other) {
        return *this;
    }
    if (typeid(*this) == typeid(RawObsBlock)) {
        RefCount::operator=(other);
    }
    c1ClockErrorValid_ = other.c1ClockErrorValid_;
    c1ClockError_ = other.c1ClockError_;
    p1ClockErrorValid_ = other.p1ClockErrorValid_;
    p1ClockError_ = other.p1ClockError_;
    status_ = other.status_;
    stationId_ = other.stationId_;
    numSat_ = other.numSat_;
    numFreq_ = other.numFreq_;
    CopyTable(availFreqTypes_, other.availFreqTypes_);
    secondsOfWeek_ = other.secondsOfWeek_;
    clockOffset_ = other.clockOffset_;
    gpsToGloOffset_ = other.gpsToGloOffset_;
    raimInfo_ = other.raimInfo_;
    epoHeaderFlags_ = other.epoHeaderFlags_;
    week_ = other.week_;
    flags_ = other.flags_;
    refDelay_ = other.refDelay_;
    CopyTable(ids_, other.ids_);
    CopyTable(lli_, other.lli_);
    CopyTable(elevations_, other.elevations_);
    CopyTable(azimuths_, other.azimuths_);
    CopyTable(svFlags_, other.svFlags_);
    CopyTable(snr_, other.snr_);
    CopyTable(freqIds_, other.freqIds_);
    CopyTable(code_, other.code_);
    CopyTable(phase_, other.phase_);
    CopyTable(doppler_, other.doppler_);
    CopyTable(reserved_, other.reserved_);
    CopyTable(positions_, other.positions_);
    CopyTable(rawRanges_, other.rawRanges_);
    CopyTable(iode_, other.iode_);
    CopyTable(modes_, other.modes_);
    CopyTable(corrected_, other.corrected_);
    useL2CWithLegacyFallback_ = other.useL2CWithLegacyFallback_;
    return *this;
}

RawObsBlock::~RawObsBlock() = default;

void RawObsBlock::ZeroInit() {
    c1ClockErrorValid_ = false;
    c1ClockError_ = 0.0;
    p1ClockErrorValid_ = false;
    p1ClockError_ = 0.0;
    status_ = kInfo.typeCode;
    stationId_ = 0;
    numSat_ = 0;
    numFreq_ = 0;
    Fill(availFreqTypes_, gn::kObsUnset);
    secondsOfWeek_ = 0.0;
    clockOffset_ = 0.0;
    gpsToGloOffset_ = 0.0;
    raimInfo_ = 0;
    epoHeaderFlags_ = 0;
    week_ = 0;
    flags_ = 0;
    refDelay_ = 0.0F;
    Fill(ids_, static_cast<unsigned char>(0));
    Fill(lli_, 0);
    Fill(elevations_, 0.0);
    Fill(azimuths_, 0.0);
    Fill(svFlags_, static_cast<unsigned char>(0));
    Fill(snr_, 0.0F);
    Fill(freqIds_, 0);
    Fill(code_, 0.0);
    Fill(phase_, 0.0);
    Fill(doppler_, 0.0);
    Fill(reserved_, 0);
    Fill(positions_, 0.0);
    Fill(rawRanges_, 0.0);
    Fill(iode_, 0);
    Fill(modes_, gn::kObsUnset);
    Fill(corrected_, false);
    useL2CWithLegacyFallback_ = false;
}

NotifyData* RawObsBlock::Clone() {
    return Clone(new RawObsBlock());
}

NotifyData* RawObsBlock::Clone(RawObsBlock* destination) {
    destination->SetStationID(stationId_);
    destination->SecWrite(secondsOfWeek_);
    destination->WeekWrite(week_);
    destination->AvailFreqTypesWrite(numFreq_, availFreqTypes_);
    destination->ClockOffsetWrite(clockOffset_);
    destination->GpsToGloOffsetWrite(gpsToGloOffset_);
    destination->RaimInfoWrite(raimInfo_);
    destination->EpoHeaderFlagsWrite(epoHeaderFlags_);
    destination->flagsW(static_cast<unsigned short>(flags_ & 0xFFFFu));
    destination->refDelayW(refDelay_);
    for (int band = 0; band < kBands; ++band) {
        if (corrected_[band]) {
            destination->CorrectedWrite(kBandRepresentative[band]);
        }
    }
    const int satellites = SatelliteCount();
    const int types = ListCount();
    for (int i = 0; i < satellites; ++i) {
        CopySatelliteInto(destination, i, types);
    }
    destination->SetStatus(GetStatus());
    destination->NumSatWrite(numSat_);
    destination->c1ClockErrorValid_ = c1ClockErrorValid_;
    destination->c1ClockError_ = c1ClockError_;
    destination->p1ClockErrorValid_ = p1ClockErrorValid_;
    destination->p1ClockError_ = p1ClockError_;
    destination->SetL2CsWithLegacyFallback(useL2CWithLegacyFallback_);
    return destination;
}

// One satellite's part of Clone(RawObsBlock*); `types` is the number of listed types.
void RawObsBlock::CopySatelliteInto(RawObsBlock* destination, int i, int types) {
    // The values are taken before the writes: GCC 12 otherwise reports a false out-of-bounds
    // read after speculatively inlining the destination's writes.
    const unsigned char id = ids_[i];
    const double elevation = elevations_[i];
    const double azimuth = azimuths_[i];
    const unsigned char svFlags = svFlags_[i];
    const int freqId = freqIds_[i];
    destination->IdWrite(i, id);
    destination->EleWrite(i, elevation);
    destination->AziWrite(i, azimuth);
    destination->SvFlagsWrite(i, svFlags);
    destination->FreqIdWrite(i, freqId);
    for (int entry = 0; entry < types; ++entry) {
        const ObsType t = availFreqTypes_[entry];
        const ObsType mode = ModeRead(i, t);
        destination->LliWrite(i, mode, LliRead(i, t));
        destination->SNRWrite(i, mode, SNRRead(i, t));
        destination->CodeWrite(i, mode, CodeRead(i, t));
        destination->PhaseWrite(i, mode, PhaseRead(i, t));
        destination->DopplerWrite(i, mode, DopplerRead(i, t));
    }
    const auto index = static_cast<unsigned char>(i);
    for (int k = 0; k < 3; ++k) {
        destination->xecfW(index, k, xecf(index, k));
    }
    destination->rawRangeW(index, rawRange(index));
    if (id < kIodes) {
        destination->iodeW(id, iode(id));
    }
}

int RawObsBlock::Delete() {
    return Operations::Delete(this);
}

void RawObsBlock::Release() {
    Operations::Release(this);
}

int RawObsBlock::SetStatus(int status) {
    return Operations::SetStatus(status_, status);
}

int RawObsBlock::GetStatus() {
    return status_;
}

int RawObsBlock::GetStationID() {
    return stationId_;
}

int RawObsBlock::SetStationID(int id) {
    return Operations::SetStationId(stationId_, id);
}

double RawObsBlock::Sec() {
    return secondsOfWeek_;
}

double RawObsBlock::RSec() {
    if (week_ <= kLastWeekWithoutFullTime) {
        return 0.0;
    }
    return week_ * Gps_Time::kSecondsPerWeek + secondsOfWeek_;
}

// --- Editing -----------------------------------------------------------------------------

void RawObsBlock::Rem(int id) {
    const int satellites = SatelliteCount();
    for (int i = 0; i < satellites; ++i) {
        if (ids_[i] == id) {
            RemItem(i);
            return;
        }
    }
}

void RawObsBlock::RemItem(int index) {
    const int satellites = SatelliteCount();
    if (index < 0 || index >= satellites) {
        return;
    }
    ShiftDown(ids_, index, satellites);
    ShiftDown(elevations_, index, satellites);
    ShiftDown(azimuths_, index, satellites);
    ShiftDown(svFlags_, index, satellites);
    ShiftDown(freqIds_, index, satellites);
    ShiftDown(positions_, index, satellites);
    ShiftDown(rawRanges_, index, satellites);
    ShiftDown(reserved_, index, satellites);
    ShiftDown(lli_, index, satellites);
    ShiftDown(snr_, index, satellites);
    ShiftDown(code_, index, satellites);
    ShiftDown(phase_, index, satellites);
    ShiftDown(doppler_, index, satellites);
    ShiftDown(modes_, index, satellites);
    numSat_ = satellites - 1;
}

void RawObsBlock::CleanRawObsBlock(RawObsBlock& block, bool requireL2) {
    const int listed = std::clamp(block.NumFreq(), 0, 3);
    const ObsType* types = block.AvailFreqTypes();
    bool hasC1 = false;
    bool hasP1 = false;
    bool hasP2 = false;
    for (int entry = 0; entry < listed; ++entry) {
        hasC1 = hasC1 || types[entry] == ObsC1;
        hasP1 = hasP1 || types[entry] == ObsP1;
        hasP2 = hasP2 || types[entry] == ObsP2;
    }
    const bool incomplete = (!hasC1 && !hasP1) || (requireL2 && !hasP2);
    if (!incomplete) {
        return;
    }
    int ids[kMaxSat];
    const int satellites = std::clamp(block.NumSat(), 0, kMaxSat);
    for (int i = 0; i < satellites; ++i) {
        ids[i] = block.IdRead(i);
    }
    for (int i = 0; i < satellites; ++i) {
        block.Rem(ids[i]);
    }
}

// --- Reading -----------------------------------------------------------------------------

int RawObsBlock::SatelliteCount() const {
    return numSat_ >= 0 && numSat_ <= kMaxSat ? numSat_ : 0;
}

int RawObsBlock::ListCount() const {
    return std::clamp(numFreq_, 0, kMaxTypes);
}

bool RawObsBlock::Readable(int i) const {
    return i >= 0 && i < SatelliteCount();
}

FreqType RawObsBlock::SecondBand(int i) const {
    return useL2CWithLegacyFallback_ && L2CDataAvailable(i) ? FreqL2C : FreqL2;
}

FreqType RawObsBlock::GetFreqTypeFromObsType(ObsType t) {
    return t >= 0 && t < gn::kObsTypeCount ? FreqTypeFromObsType[t] : FreqNone;
}

double RawObsBlock::ClockOffset() {
    return clockOffset_;
}

int RawObsBlock::Week() {
    return week_;
}

int RawObsBlock::NumSat() {
    return numSat_;
}

int RawObsBlock::NumFreq() {
    return numFreq_;
}

double RawObsBlock::GpsToGloOffset() {
    return gpsToGloOffset_;
}

int RawObsBlock::RaimInfo() {
    return raimInfo_;
}

unsigned char RawObsBlock::EpoHeaderFlags() {
    return epoHeaderFlags_;
}

ObsType* RawObsBlock::AvailFreqTypes() {
    return availFreqTypes_;
}

bool RawObsBlock::UseL2CWithLegacyFallback() {
    return useL2CWithLegacyFallback_;
}

bool RawObsBlock::IsCorrected(ObsType t) {
    const FreqType band = GetFreqTypeFromObsType(t);
    return HasStorage(band) && corrected_[band];
}

bool RawObsBlock::IsL2CUsed(int i) {
    return useL2CWithLegacyFallback_ && L2CDataAvailable(i);
}

bool RawObsBlock::L2CDataAvailable(int i) const {
    const int types = ListCount();
    for (int entry = 0; entry < types; ++entry) {
        const ObsType t = availFreqTypes_[entry];
        if (IsL2CType(t)) {
            return HasData(CodeRead(i, t)) || HasData(PhaseRead(i, t));
        }
    }
    return false;
}

ObsType RawObsBlock::GetObsTypeOfFreq1(int i) {
    return Readable(i) ? modes_[i][FreqC1] : ObsNone;
}

ObsType RawObsBlock::GetObsTypeOfFreq2(int i) {
    return Readable(i) ? modes_[i][SecondBand(i)] : ObsNone;
}

int RawObsBlock::GetArrayIndexOfObsType(ObsType t) {
    return GetFreqTypeFromObsType(t);
}

int RawObsBlock::FreqIdRead(int i) {
    return Readable(i) ? freqIds_[i] : 0;
}

int RawObsBlock::IdRead(int i) {
    return Readable(i) ? ids_[i] : 0;
}

double RawObsBlock::EleRead(int i) {
    return Readable(i) ? elevations_[i] : 0.0;
}

double RawObsBlock::AziRead(int i) {
    return Readable(i) ? azimuths_[i] : 0.0;
}

unsigned char RawObsBlock::SvFlags(int i) {
    return Readable(i) ? svFlags_[i] : 0;
}

ObsType RawObsBlock::ModeRead(int i, ObsType t) {
    const ObsType mode = ReadBand(modes_, Readable(i), i, t, ObsNone);
    return mode == gn::kObsUnset ? ObsNone : mode;
}

int RawObsBlock::LliRead(int i, ObsType t) {
    return ReadBand(lli_, Readable(i), i, t, 255);
}

float RawObsBlock::SNRRead(int i, ObsType t) {
    return ReadBand(snr_, Readable(i), i, t, 0.0F);
}

double RawObsBlock::CodeRead(int i, ObsType t) const {
    return ReadBand(code_, Readable(i), i, t, 0.0);
}

double RawObsBlock::PhaseRead(int i, ObsType t) const {
    return ReadBand(phase_, Readable(i), i, t, 0.0);
}

double RawObsBlock::DopplerRead(int i, ObsType t) {
    return ReadBand(doppler_, Readable(i), i, t, 0.0);
}

double RawObsBlock::DopplerReadOfFreq1(int i) {
    return Writable(i) ? doppler_[i][FreqC1] : 0.0;
}

double RawObsBlock::DopplerReadOfFreq2(int i) {
    return Writable(i) ? doppler_[i][SecondBand(i)] : 0.0;
}

bool RawObsBlock::ClockErrorGpsC1(double& value) const {
    value = c1ClockError_;
    return c1ClockErrorValid_;
}

bool RawObsBlock::ClockErrorGpsP1(double& value) const {
    value = p1ClockError_;
    return p1ClockErrorValid_;
}

bool RawObsBlock::ClockErrorGlnC1(double& value) const {
    return ClockErrorGpsC1(value);
}

bool RawObsBlock::ClockErrorGlnP1(double& value) const {
    return ClockErrorGpsP1(value);
}

// --- Writing -----------------------------------------------------------------------------

void RawObsBlock::SetL2CsWithLegacyFallback(bool use) {
    useL2CWithLegacyFallback_ = use;
}

void RawObsBlock::SecWrite(double seconds) {
    secondsOfWeek_ = seconds;
}

void RawObsBlock::RSecWrite(double fullTime) {
    const double remainder = std::fmod(fullTime, Gps_Time::kSecondsPerWeek);
    secondsOfWeek_ = std::floor(remainder * 100000.0 + 0.5) * 0.00001;
    week_ = WeekOfFullTime(fullTime);
}

void RawObsBlock::ClockOffsetWrite(double offset) {
    clockOffset_ = offset;
}

void RawObsBlock::WeekWrite(int week) {
    week_ = week;
}

void RawObsBlock::GpsToGloOffsetWrite(double offset) {
    gpsToGloOffset_ = offset;
}

void RawObsBlock::RaimInfoWrite(int info) {
    raimInfo_ = info;
}

void RawObsBlock::EpoHeaderFlagsWrite(unsigned char flags) {
    epoHeaderFlags_ = flags;
}

void RawObsBlock::AvailFreqTypesWrite(int count, const ObsType* types) {
    numFreq_ = std::clamp(count, 0, kMaxTypes);
    std::copy(types, types + numFreq_, availFreqTypes_);
}

void RawObsBlock::NumSatWrite(int count) {
    numSat_ = count >= 0 && count <= kMaxSat ? count : 0;
}

void RawObsBlock::IdWrite(int i, int id) {
    if (Writable(i)) {
        ids_[i] = static_cast<unsigned char>(id & 0xFF);
    }
}

void RawObsBlock::EleWrite(int i, double elevation) {
    if (Writable(i)) {
        elevations_[i] = elevation;
    }
}

void RawObsBlock::AziWrite(int i, double azimuth) {
    if (Writable(i)) {
        azimuths_[i] = azimuth;
    }
}

void RawObsBlock::SvFlagsWrite(int i, unsigned char flags) {
    if (Writable(i)) {
        svFlags_[i] = flags;
    }
}

void RawObsBlock::LliWrite(int i, ObsType t, int value) {
    if (WriteBand(lli_, i, t, value)) {
        ModeWrite(i, GetFreqTypeFromObsType(t), t);
    }
}

void RawObsBlock::SNRWrite(int i, ObsType t, float value) {
    if (WriteBand(snr_, i, t, value)) {
        ModeWrite(i, GetFreqTypeFromObsType(t), t);
    }
}

void RawObsBlock::CodeWrite(int i, ObsType t, double value) {
    if (WriteBand(code_, i, t, value)) {
        ModeWrite(i, GetFreqTypeFromObsType(t), t);
    }
}

void RawObsBlock::PhaseWrite(int i, ObsType t, double value) {
    if (WriteBand(phase_, i, t, value)) {
        ModeWrite(i, GetFreqTypeFromObsType(t), t);
    }
}

void RawObsBlock::DopplerWrite(int i, ObsType t, double value) {
    if (WriteBand(doppler_, i, t, value)) {
        ModeWrite(i, GetFreqTypeFromObsType(t), t);
    }
}

void RawObsBlock::FreqIdWrite(int i, int freqId) {
    if (Writable(i)) {
        freqIds_[i] = freqId;
    }
}

bool RawObsBlock::CorrectedWrite(ObsType t) {
    const FreqType band = GetFreqTypeFromObsType(t);
    if (!HasStorage(band)) {
        return false;
    }
    corrected_[band] = true;
    return true;
}

void RawObsBlock::ModeWrite(int i, FreqType f, ObsType t) {
    if (Writable(i) && HasStorage(f) && modes_[i][f] == gn::kObsUnset) {
        modes_[i][f] = t;
    }
}

// --- Compact view ------------------------------------------------------------------------

FreqType RawObsBlock::CompactBand(unsigned char i, int frequency) const {
    switch (frequency) {
        case 1:
            return FreqC1;
        case 2:
            return SecondBand(i);
        default:
            return FreqL2;
    }
}

unsigned short RawObsBlock::week() const {
    return static_cast<unsigned short>(week_ & 0xFFFF);
}

void RawObsBlock::weekW(unsigned short week) {
    week_ = week;
}

double RawObsBlock::recTime() const {
    return secondsOfWeek_;
}

void RawObsBlock::recTimeW(double seconds) {
    secondsOfWeek_ = seconds;
}

unsigned char RawObsBlock::numSat() const {
    return static_cast<unsigned char>(numSat_ & 0xFF);
}

void RawObsBlock::numSatW(unsigned char count) {
    numSat_ = count <= kMaxSat ? count : 0;
}

unsigned char RawObsBlock::satId(unsigned char i) const {
    return i < kMaxSat ? ids_[i] : 0;
}

void RawObsBlock::satIdW(unsigned char i, unsigned char id) {
    if (i < kMaxSat) {
        ids_[i] = id;
    }
}

double RawObsBlock::rawRange(unsigned char i) const {
    return i < kMaxSat ? rawRanges_[i] : 0.0;
}

void RawObsBlock::rawRangeW(unsigned char i, double value) {
    if (i < kMaxSat) {
        rawRanges_[i] = value;
    }
}

double RawObsBlock::code1(unsigned char i) const {
    return CompactRead(code_, i, CompactBand(i, 1));
}

void RawObsBlock::code1W(unsigned char i, double value) {
    CompactWrite(code_, i, CompactBand(i, 1), value);
}

double RawObsBlock::code2(unsigned char i) const {
    return CompactRead(code_, i, CompactBand(i, 2));
}

void RawObsBlock::code2W(unsigned char i, double value) {
    CompactWrite(code_, i, CompactBand(i, 2), value);
}

double RawObsBlock::code3(unsigned char i) const {
    return CompactRead(code_, i, CompactBand(i, 3));
}

void RawObsBlock::code3W(unsigned char i, double value) {
    CompactWrite(code_, i, CompactBand(i, 3), value);
}

double RawObsBlock::phase1(unsigned char i) const {
    return CompactRead(phase_, i, CompactBand(i, 1));
}

void RawObsBlock::phase1W(unsigned char i, double value) {
    CompactWrite(phase_, i, CompactBand(i, 1), value);
}

double RawObsBlock::phase2(unsigned char i) const {
    return CompactRead(phase_, i, CompactBand(i, 2));
}

void RawObsBlock::phase2W(unsigned char i, double value) {
    CompactWrite(phase_, i, CompactBand(i, 2), value);
}

double RawObsBlock::phase3(unsigned char i) const {
    return CompactRead(phase_, i, CompactBand(i, 3));
}

void RawObsBlock::phase3W(unsigned char i, double value) {
    CompactWrite(phase_, i, CompactBand(i, 3), value);
}

unsigned char RawObsBlock::lli1(unsigned char i) const {
    return static_cast<unsigned char>(CompactRead(lli_, i, CompactBand(i, 1)) & 0xFF);
}

void RawObsBlock::lli1W(unsigned char i, unsigned char value) {
    CompactWrite(lli_, i, CompactBand(i, 1), static_cast<int>(value));
}

unsigned char RawObsBlock::lli2(unsigned char i) const {
    return static_cast<unsigned char>(CompactRead(lli_, i, CompactBand(i, 2)) & 0xFF);
}

void RawObsBlock::lli2W(unsigned char i, unsigned char value) {
    CompactWrite(lli_, i, CompactBand(i, 2), static_cast<int>(value));
}

unsigned char RawObsBlock::lli3(unsigned char i) const {
    return static_cast<unsigned char>(CompactRead(lli_, i, CompactBand(i, 3)) & 0xFF);
}

void RawObsBlock::lli3W(unsigned char i, unsigned char value) {
    CompactWrite(lli_, i, CompactBand(i, 3), static_cast<int>(value));
}

float RawObsBlock::snr1(unsigned char i) const {
    return CompactRead(snr_, i, CompactBand(i, 1));
}

void RawObsBlock::snr1W(unsigned char i, float value) {
    CompactWrite(snr_, i, CompactBand(i, 1), value);
}

float RawObsBlock::snr2(unsigned char i) const {
    return CompactRead(snr_, i, CompactBand(i, 2));
}

void RawObsBlock::snr2W(unsigned char i, float value) {
    CompactWrite(snr_, i, CompactBand(i, 2), value);
}

float RawObsBlock::snr3(unsigned char i) const {
    return CompactRead(snr_, i, CompactBand(i, 3));
}

void RawObsBlock::snr3W(unsigned char i, float value) {
    CompactWrite(snr_, i, CompactBand(i, 3), value);
}

double RawObsBlock::xecf(unsigned char i, int k) const {
    return i < kMaxSat && k >= 0 && k < 3 ? positions_[i][k] : 0.0;
}

const double* RawObsBlock::xecf(unsigned char i) const {
    return i < kMaxSat ? positions_[i] : kNoPosition;
}

void RawObsBlock::xecfW(unsigned char i, int k, double value) {
    if (i < kMaxSat && k >= 0 && k < 3) {
        positions_[i][k] = value;
    }
}

void RawObsBlock::xecfW(unsigned char i, const double* position) {
    if (i < kMaxSat) {
        std::copy(position, position + 3, positions_[i]);
    }
}

float RawObsBlock::doppler(unsigned char /*i*/) const {
    return 0.0F;
}

void RawObsBlock::dopplerW(unsigned char /*i*/, float /*value*/) {}

const char* RawObsBlock::pointNo() const {
    return kEmptyPointNo;
}

void RawObsBlock::pointNoW(const char* /*pointNo*/) {}

unsigned short RawObsBlock::flags() const {
    return static_cast<unsigned short>(flags_ & 0xFFFFu);
}

void RawObsBlock::flagsW(unsigned short flags) {
    flags_ = flags;
}

unsigned char RawObsBlock::iode(unsigned char id) const {
    return id < kIodes ? static_cast<unsigned char>(iode_[id] & 0xFF) : 0;
}

void RawObsBlock::iodeW(unsigned char id, unsigned char value) {
    if (id < kIodes) {
        iode_[id] = value;
    }
}

float RawObsBlock::refDelay() const {
    return refDelay_;
}

void RawObsBlock::refDelayW(float value) {
    refDelay_ = value;
}

// --- Stored record -----------------------------------------------------------------------

double& RawObsBlock::PositionElement(int element) {
    const int table = kMaxSat * 3;
    return element < table ? positions_[element / 3][element % 3] : rawRanges_[element - table];
}

namespace {

// Payload layout: a 77-byte epoch part, 234 bytes per satellite, then a tail of 279 bytes in
// version 2 (65 issue-of-data entries, both clock errors, the fallback flag) or 257 in
// version 1 (64 entries and the flag). Version 0 holds the flag alone. The lengths are the
// record rule's (RecordLayout.h).
static_assert(gn::ObservationPayloadLength(2, 1) == 77 + 234 + 65 * 4 + 1 + 8 + 1 + 8 + 1);
static_assert(gn::ObservationPayloadLength(1, 1) == 77 + 234 + 64 * 4 + 1);

std::size_t PayloadSize(int satellites) {
    return gn::ObservationPayloadLength(gn::kRawObsBlockRecord.currentVersion, satellites);
}

}  // namespace

int RawObsBlock::Serialize(SOArchive& archive) {
    auto payload = [this](auto&& field, unsigned short version) {
        if (version >= 1) {
            field(status_);
            field(stationId_);
            field(numSat_);
            field(numFreq_);
            for (ObsType& type : availFreqTypes_) {
                field(type);
            }
            field(secondsOfWeek_);
            field(clockOffset_);
            field(gpsToGloOffset_);
            field(raimInfo_);
            field(epoHeaderFlags_);
            field(week_);
            field(flags_);
            field(refDelay_);
            const int satellites = SatelliteCount();
            for (int i = 0; i < satellites; ++i) {
                field(ids_[i]);
                field(elevations_[i]);
                field(azimuths_[i]);
                field(svFlags_[i]);
                field(freqIds_[i]);
                field(reserved_[i]);
                field(rawRanges_[i]);
                for (int k = 0; k < kBands; ++k) {
                    field(lli_[i][k]);
                    field(snr_[i][k]);
                    field(code_[i][k]);
                    field(phase_[i][k]);
                    field(doppler_[i][k]);
                    field(PositionElement(3 * i + k));
                }
            }
            const int iodes = version == 1 ? kIodes - 1 : kIodes;
            for (int id = 0; id < iodes; ++id) {
                field(iode_[id]);
            }
            if (version >= 2) {
                field(c1ClockErrorValid_);
                field(c1ClockError_);
                field(p1ClockErrorValid_);
                field(p1ClockError_);
            }
        }
        field(useL2CWithLegacyFallback_);
    };
    const gn::RecordFormat& format = gn::kRawObsBlockRecord;
    constexpr unsigned short kWritten = gn::kRawObsBlockRecord.currentVersion;
    if (archive.mode != SOArchive::kLoad) {
        return gn::detail::StoreRecord(
            archive, format, PayloadSize(SatelliteCount()),
            [&](auto& sink) { payload(gn::detail::StoreFields{sink}, kWritten); });
    }
    return gn::detail::SerializeResult(gn::detail::LoadRecord(
        archive, format, gn::detail::ObservationPayload, [&](auto& source, unsigned short version) {
            payload(gn::detail::LoadFields{source}, version);
        }));
}

int RawObsBlock::BinarySize() {
    return static_cast<int>(gn::kEnvelopeHeaderSize + PayloadSize(SatelliteCount()));
}
