/*
 * Keeps one epoch of satellite observations in a single fixed-size state, epoch_, with typed
 * access, satellite removal, copying and a versioned stored record. A value is addressed by
 * satellite slot and signal type; the type is mapped to a storage band, so types of one band share
 * a cell, and the mode table remembers which type claimed it. Setters such as CodeWrite accept any
 * slot of the tables, while getters such as CodeRead need a slot below the satellite count, so
 * filled slots become visible after NumSatWrite. Clone rebuilds a block through the setters;
 * assignment copies the state's bytes.
 */
#include "GnDecoder/observations/RawObsBlock.h"

#include <algorithm>
#include <array>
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
#include "observations/ObsTables.h"

// The epoch's state keeps the layout that the separate members had: stored objects and
// derived classes built against earlier headers see every field where it was.
static_assert(std::is_trivially_copyable_v<gn::detail::RawObsEpoch>);
// The state's 6104 bytes follow an 8-byte virtual pointer, which makes 6112; the other 48 bytes of
// the block lie outside epoch_.
static_assert(sizeof(gn::detail::RawObsEpoch) == 6104 && sizeof(RawObsBlock) == 6160);
// ZeroInit depends on the mode table ending exactly where the corrected flags begin: 24 satellites
// * 5 bands * 4 bytes = 480, and 5612 + 480 = 6092. A field placed between the two would be left
// unset by it.
static_assert(offsetof(gn::detail::RawObsEpoch, c1ClockError) == 8 &&
              offsetof(gn::detail::RawObsEpoch, status) == 32 &&
              offsetof(gn::detail::RawObsEpoch, availFreqTypes) == 48 &&
              offsetof(gn::detail::RawObsEpoch, secondsOfWeek) == 72 &&
              offsetof(gn::detail::RawObsEpoch, code) == 1608 &&
              offsetof(gn::detail::RawObsEpoch, iode) == 5352 &&
              offsetof(gn::detail::RawObsEpoch, modes) == 5612 &&
              offsetof(gn::detail::RawObsEpoch, corrected) == 6092 &&
              offsetof(gn::detail::RawObsEpoch, useL2CWithLegacyFallback) == 6097);

namespace {

using gn::detail::ShiftDown;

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

// Tests the table bounds only, not the satellite count, so a caller can fill slots first and set
// the count last. Readable is the stricter test.
bool Writable(int i) {
    return i >= 0 && i < kMaxSat;
}

// Guards each use of a band as a column index; the band of a type without storage must fail here.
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
    // NaN has to be caught first: it compares false with both limits below and would otherwise
    // reach the cast, which is undefined for it.
    if (std::isnan(week)) {
        return 0;
    }
    if (week >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (week <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    // In range by now. For example, 1209600012.5 s is a little over 2000 weeks, which gives 2000.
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
    // The result tells the typed setters whether a value was stored, so that they record a mode
    // only for a cell that was really written.
    const FreqType band = RawObsBlock::GetFreqTypeFromObsType(t);
    if (!Writable(i) || !HasStorage(band)) {
        return false;
    }
    table[i][band] = value;
    return true;
}

}  // namespace

// Indexed by the numeric signal type. Types 2 and 3 share a band, as do 12 to 15 and 16 to 19, so
// for one satellite a value of type 3 replaces the one stored under type 2. FreqNone marks the
// types that have no band.
const FreqType RawObsBlock::FreqTypeFromObsType[gn::kObsTypeCount] = {
    FreqC1,   FreqP1,   FreqL2,   FreqL2,                                            // 0 to 3
    FreqNone, FreqNone, FreqNone, FreqNone, FreqNone, FreqNone, FreqNone, FreqNone,  // 4 to 11
    FreqL2C,  FreqL2C,  FreqL2C,  FreqL2C,                                           // 12 to 15
    Freq4,    Freq4,    Freq4,    Freq4,                                             // 16 to 19
};

ARawObsBlock::ARawObsBlock() : RefCount(kInfo.interfaceRegistryName) {}

// Copies nothing, not even the RefCount base: the interface leaves its object as it was, and
// copying the data is up to the implementing class.
ARawObsBlock& ARawObsBlock::operator=(const ARawObsBlock& /*other*/) {
    return *this;
}

ARawObsBlock::~ARawObsBlock() = default;

RawObsBlock::RawObsBlock() : RefCount(kInfo.registryName) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(RawObsBlock, epoch_) == 8, "the state follows the virtual pointer");
#pragma GCC diagnostic pop
    ZeroInit();
}

// A null source gives a reset block, and a RawObsBlock source is copied through Clone. Any other
// implementation supplies only the epoch values that the interface offers.
RawObsBlock::RawObsBlock(ARawObsBlock* source) : RefCount(kInfo.registryName) {
    // Must come before Clone, which records modes only in unset entries and sets corrected flags
    // without clearing the others.
    ZeroInit();
    if (source == nullptr) {
        return;
    }
    if (auto* raw = dynamic_cast<RawObsBlock*>(source)) {
        raw->Clone(this);
        return;
    }
    // The satellite count stays 0 and the type list stays unset on this path, although numFreq is
    // taken over; getters that check the count therefore return their neutral values.
    epoch_.stationId = source->GetStationID();
    epoch_.numFreq = source->NumFreq();
    epoch_.secondsOfWeek = source->Sec();
    epoch_.week = source->Week();
    epoch_.clockOffset = source->ClockOffset();
    epoch_.flags = source->flags();
    epoch_.refDelay = source->refDelay();
}

RawObsBlock& RawObsBlock::operator=(const RawObsBlock& other) {
    if (this == &other) {
        return *this;
    }
    // Only an exact RawObsBlock assigns its RefCount part here. For an object of a derived class
    // that base is left alone, while the state below is copied in both cases.
    if (typeid(*this) == typeid(RawObsBlock)) {
        RefCount::operator=(other);
    }
    // Takes the whole state, including slots past the satellite count, the mode table and the
    // upper bits of the flags, which makes it wider than Clone.
    gn::detail::CopyBytes(&epoch_, &other.epoch_, sizeof epoch_);
    return *this;
}

RawObsBlock::~RawObsBlock() = default;

void RawObsBlock::ZeroInit() {
    // Every field's reset value is zero bits but for the unset entries of the availability list
    // and the mode table (all bits set) and the status: the state is cleared around the mode
    // table, which is written once with its own value.
    static_assert(static_cast<int>(gn::kObsUnset) == -1);
    using State = gn::detail::RawObsEpoch;
    // Clears from the start of the state up to the mode table; the memset further down resumes
    // right after that table.
    auto* bytes = reinterpret_cast<unsigned char*>(&epoch_);
    gn::detail::FillBytes(bytes, 0, offsetof(State, modes));
    gn::detail::FillBytes(epoch_.modes, 0xFF, sizeof epoch_.modes);
    std::memset(bytes + offsetof(State, corrected), 0, sizeof(State) - offsetof(State, corrected));
    // Has to follow the first fill, which has just set these entries to zero. Zero is a real
    // signal type, so an unused entry needs all bits set to be told apart from it.
    std::memset(epoch_.availFreqTypes, 0xFF, sizeof epoch_.availFreqTypes);
    epoch_.status = kInfo.typeCode;
}

// The new block is handed to the caller, who owns it from then on.
NotifyData* RawObsBlock::Clone() {
    return Clone(new RawObsBlock());
}

// Expects a freshly reset destination, as the constructor and Clone() supply. On a used one, old
// modes would win over the copied ones and old corrected flags would stay set.
NotifyData* RawObsBlock::Clone(RawObsBlock* destination) {
    destination->SetStationID(epoch_.stationId);
    destination->SecWrite(epoch_.secondsOfWeek);
    destination->WeekWrite(epoch_.week);
    destination->AvailFreqTypesWrite(epoch_.numFreq, epoch_.availFreqTypes);
    destination->ClockOffsetWrite(epoch_.clockOffset);
    destination->GpsToGloOffsetWrite(epoch_.gpsToGloOffset);
    destination->RaimInfoWrite(epoch_.raimInfo);
    destination->EpoHeaderFlagsWrite(epoch_.epoHeaderFlags);
    // Only the low 16 bits travel through this setter; 0x12345 arrives as 0x2345.
    destination->flagsW(static_cast<unsigned short>(epoch_.flags & 0xFFFFu));
    destination->refDelayW(epoch_.refDelay);
    for (int band = 0; band < kBands; ++band) {
        // Flags are kept per band but set per signal type, so each band is named by its
        // representative type. Flags that are not set need no call, as the destination starts with
        // them cleared.
        if (epoch_.corrected[band]) {
            destination->CorrectedWrite(kBandRepresentative[band]);
        }
    }
    // Both counts are the range-checked ones, so a stored count outside the tables can't drive the
    // loops past them.
    const int satellites = SatelliteCount();
    const int types = ListCount();
    for (int i = 0; i < satellites; ++i) {
        CopySatelliteInto(destination, i, types);
    }
    destination->SetStatus(GetStatus());
    // The count may come this late because the slot setters used above check only the table
    // bounds. Until now the destination's counted getters treat its slots as empty.
    destination->NumSatWrite(epoch_.numSat);
    destination->epoch_.c1ClockErrorValid = epoch_.c1ClockErrorValid;
    destination->epoch_.c1ClockError = epoch_.c1ClockError;
    destination->epoch_.p1ClockErrorValid = epoch_.p1ClockErrorValid;
    destination->epoch_.p1ClockError = epoch_.p1ClockError;
    destination->SetL2CsWithLegacyFallback(epoch_.useL2CWithLegacyFallback);
    return destination;
}

// One satellite's part of Clone(RawObsBlock*); `types` is the number of listed types.
void RawObsBlock::CopySatelliteInto(RawObsBlock* destination, int i, int types) {
    // The values are taken before the writes: GCC 12 otherwise reports a false out-of-bounds
    // read after speculatively inlining the destination's writes.
    const unsigned char id = epoch_.ids[i];
    const double elevation = epoch_.elevations[i];
    const double azimuth = epoch_.azimuths[i];
    const unsigned char svFlags = epoch_.svFlags[i];
    const int freqId = epoch_.freqIds[i];
    destination->IdWrite(i, id);
    destination->EleWrite(i, elevation);
    destination->AziWrite(i, azimuth);
    destination->SvFlagsWrite(i, svFlags);
    destination->FreqIdWrite(i, freqId);
    for (int entry = 0; entry < types; ++entry) {
        const ObsType t = epoch_.availFreqTypes[entry];
        // Values are written under the type recorded for the cell, not the listed one. If type 12
        // is listed but the cell was filled as type 13, the copy records 13 as well. Two listed
        // types of one band only repeat the same writes.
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
    // Issue-of-data entries are indexed by satellite ID, not by slot, so only those of satellites
    // present in the epoch are copied, and only their low byte.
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
    return Operations::SetStatus(epoch_.status, status);
}

int RawObsBlock::GetStatus() {
    return epoch_.status;
}

int RawObsBlock::GetStationID() {
    return epoch_.stationId;
}

int RawObsBlock::SetStationID(int id) {
    return Operations::SetStationId(epoch_.stationId, id);
}

double RawObsBlock::Sec() {
    return epoch_.secondsOfWeek;
}

// Builds the full time from week and seconds: week 2000 with 12.5 s gives 2000 * 604800 + 12.5 =
// 1209600012.5. A result of 0.0 can therefore mean that the week is too low for a full time.
double RawObsBlock::RSec() {
    if (epoch_.week <= kLastWeekWithoutFullTime) {
        return 0.0;
    }
    return epoch_.week * Gps_Time::kSecondsPerWeek + epoch_.secondsOfWeek;
}

// --- Editing -----------------------------------------------------------------------------

void RawObsBlock::Rem(int id) {
    const int satellites = SatelliteCount();
    for (int i = 0; i < satellites; ++i) {
        // Only the first match is removed; a second slot with the same ID needs another call.
        if (epoch_.ids[i] == id) {
            RemItem(i);
            return;
        }
    }
}

// Takes a slot index, where Rem takes a satellite ID. An index outside the counted slots changes
// nothing, and neither does a call on an empty block.
void RawObsBlock::RemItem(int index) {
    const int satellites = SatelliteCount();
    if (index < 0 || index >= satellites) {
        return;
    }
    // Every table indexed by slot gets the same index and count, which keeps a satellite's values
    // together in one slot. A new per-slot field has to be added to this list. The issue-of-data
    // table is left out because its index is the satellite ID.
    gn::detail::RawObsEpoch& e = epoch_;
    ShiftDown(e.elevations, index, satellites);
    ShiftDown(e.azimuths, index, satellites);
    ShiftDown(e.rawRanges, index, satellites);
    ShiftDown(e.freqIds, index, satellites);
    ShiftDown(e.reserved, index, satellites);
    ShiftDown(e.ids, index, satellites);
    ShiftDown(e.svFlags, index, satellites);
    ShiftDown(e.positions, index, satellites);
    ShiftDown(e.lli, index, satellites);
    ShiftDown(e.snr, index, satellites);
    ShiftDown(e.code, index, satellites);
    ShiftDown(e.phase, index, satellites);
    ShiftDown(e.doppler, index, satellites);
    ShiftDown(e.modes, index, satellites);
    epoch_.numSat = satellites - 1;
}

// Empties the epoch when it lacks the needed signals: C1 or P1 in any case, and P2 too if
// requireL2 is set. A list of C1 alone passes without requireL2 but loses all satellites with it.
// The type list itself is not changed.
void RawObsBlock::CleanRawObsBlock(RawObsBlock& block, bool requireL2) {
    // Only the first three listed types are looked at, so a needed type in fourth place counts as
    // absent.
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
    // The IDs are collected before anything is removed, because each removal moves later
    // satellites into lower slots and an index loop would skip some. An ID held by two slots is
    // collected twice and so removed twice.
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
    // A count outside the table is treated as no satellites rather than cut to the limit: 25 gives
    // 0, not 24. The record size and the loops over satellites both rely on this.
    return epoch_.numSat >= 0 && epoch_.numSat <= kMaxSat ? epoch_.numSat : 0;
}

int RawObsBlock::ListCount() const {
    // Unlike the satellite count, this one is clamped, so a number that is too large still gives
    // the full list.
    return std::clamp(epoch_.numFreq, 0, kMaxTypes);
}

bool RawObsBlock::Readable(int i) const {
    return i >= 0 && i < SatelliteCount();
}

// Decided for each satellite, so within one epoch some may use L2C and others L2. A slot at or
// past the satellite count gets L2, since its L2C values can't be read.
FreqType RawObsBlock::SecondBand(int i) const {
    return epoch_.useL2CWithLegacyFallback && L2CDataAvailable(i) ? FreqL2C : FreqL2;
}

// The range check comes before the table access, so unset list entries, whose value is -1, give
// FreqNone instead of reading outside the table.
FreqType RawObsBlock::GetFreqTypeFromObsType(ObsType t) {
    return t >= 0 && t < gn::kObsTypeCount ? FreqTypeFromObsType[t] : FreqNone;
}

double RawObsBlock::ClockOffset() {
    return epoch_.clockOffset;
}

int RawObsBlock::Week() {
    return epoch_.week;
}

// Returns the stored number unchecked; code that indexes the tables with it must limit it first,
// as CleanRawObsBlock does. The same holds for NumFreq.
int RawObsBlock::NumSat() {
    return epoch_.numSat;
}

int RawObsBlock::NumFreq() {
    return epoch_.numFreq;
}

double RawObsBlock::GpsToGloOffset() {
    return epoch_.gpsToGloOffset;
}

int RawObsBlock::RaimInfo() {
    return epoch_.raimInfo;
}

unsigned char RawObsBlock::EpoHeaderFlags() {
    return epoch_.epoHeaderFlags;
}

// Points into the block's own state, so it is valid only while the block lives, and writes through
// it change the list directly. Entries past NumFreq may be unset or left from an earlier list.
ObsType* RawObsBlock::AvailFreqTypes() {
    return epoch_.availFreqTypes;
}

bool RawObsBlock::UseL2CWithLegacyFallback() {
    return epoch_.useL2CWithLegacyFallback;
}

// The flag belongs to the band: after CorrectedWrite for type 12, types 13 to 15 count as
// corrected too.
bool RawObsBlock::IsCorrected(ObsType t) {
    const FreqType band = GetFreqTypeFromObsType(t);
    return HasStorage(band) && epoch_.corrected[band];
}

bool RawObsBlock::IsL2CUsed(int i) {
    return epoch_.useL2CWithLegacyFallback && L2CDataAvailable(i);
}

bool RawObsBlock::L2CDataAvailable(int i) const {
    const int types = ListCount();
    for (int entry = 0; entry < types; ++entry) {
        const ObsType t = epoch_.availFreqTypes[entry];
        if (IsL2CType(t)) {
            // The first listed L2C type decides for all of them, because types 12 to 15 share one
            // cell. Code or phase alone is enough.
            return HasData(CodeRead(i, t)) || HasData(PhaseRead(i, t));
        }
    }
    return false;
}

ObsType RawObsBlock::GetObsTypeOfFreq1(int i) {
    // An entry that was never written comes back as kObsUnset here, while ModeRead turns it into
    // ObsNone.
    return Readable(i) ? epoch_.modes[i][FreqC1] : ObsNone;
}

ObsType RawObsBlock::GetObsTypeOfFreq2(int i) {
    return Readable(i) ? epoch_.modes[i][SecondBand(i)] : ObsNone;
}

// Gives the band number as a plain column index. A type without a band yields FreqNone, which must
// not be used as an index.
int RawObsBlock::GetArrayIndexOfObsType(ObsType t) {
    return GetFreqTypeFromObsType(t);
}

int RawObsBlock::FreqIdRead(int i) {
    return Readable(i) ? epoch_.freqIds[i] : 0;
}

int RawObsBlock::IdRead(int i) {
    return Readable(i) ? epoch_.ids[i] : 0;
}

double RawObsBlock::EleRead(int i) {
    return Readable(i) ? epoch_.elevations[i] : 0.0;
}

double RawObsBlock::AziRead(int i) {
    return Readable(i) ? epoch_.azimuths[i] : 0.0;
}

unsigned char RawObsBlock::SvFlags(int i) {
    return Readable(i) ? epoch_.svFlags[i] : 0;
}

// The type given only selects the band; the result is the type recorded there. If a cell was first
// written as type 13, asking for type 12 returns 13.
ObsType RawObsBlock::ModeRead(int i, ObsType t) {
    const ObsType mode = ReadBand(epoch_.modes, Readable(i), i, t, ObsNone);
    return mode == gn::kObsUnset ? ObsNone : mode;
}

int RawObsBlock::LliRead(int i, ObsType t) {
    // The neutral value is 255 rather than 0, since 0 is what a reset cell holds; a failed read
    // can be told from an empty one.
    return ReadBand(epoch_.lli, Readable(i), i, t, 255);
}

float RawObsBlock::SNRRead(int i, ObsType t) {
    return ReadBand(epoch_.snr, Readable(i), i, t, 0.0F);
}

double RawObsBlock::CodeRead(int i, ObsType t) const {
    return ReadBand(epoch_.code, Readable(i), i, t, 0.0);
}

double RawObsBlock::PhaseRead(int i, ObsType t) const {
    return ReadBand(epoch_.phase, Readable(i), i, t, 0.0);
}

double RawObsBlock::DopplerRead(int i, ObsType t) {
    return ReadBand(epoch_.doppler, Readable(i), i, t, 0.0);
}

double RawObsBlock::DopplerReadOfFreq1(int i) {
    // Checks the table bounds only, so this returns what a slot holds even when it lies past the
    // satellite count, where DopplerRead gives 0.0. DopplerReadOfFreq2 does the same.
    return Writable(i) ? epoch_.doppler[i][FreqC1] : 0.0;
}

double RawObsBlock::DopplerReadOfFreq2(int i) {
    return Writable(i) ? epoch_.doppler[i][SecondBand(i)] : 0.0;
}

// The value is handed out even when the result is false, so the caller must look at the result
// before using it.
bool RawObsBlock::ClockErrorGpsC1(double& value) const {
    value = epoch_.c1ClockError;
    return epoch_.c1ClockErrorValid;
}

bool RawObsBlock::ClockErrorGpsP1(double& value) const {
    value = epoch_.p1ClockError;
    return epoch_.p1ClockErrorValid;
}

// GLONASS has no clock error of its own in the state: this and ClockErrorGlnP1 return the GPS
// values and flags.
bool RawObsBlock::ClockErrorGlnC1(double& value) const {
    return ClockErrorGpsC1(value);
}

bool RawObsBlock::ClockErrorGlnP1(double& value) const {
    return ClockErrorGpsP1(value);
}

// --- Writing -----------------------------------------------------------------------------

void RawObsBlock::SetL2CsWithLegacyFallback(bool use) {
    epoch_.useL2CWithLegacyFallback = use;
}

void RawObsBlock::SecWrite(double seconds) {
    epoch_.secondsOfWeek = seconds;
}

// The inverse of RSec for full times above its week limit, apart from the rounding of the seconds.
void RawObsBlock::RSecWrite(double fullTime) {
    const double remainder = std::fmod(fullTime, Gps_Time::kSecondsPerWeek);
    // Rounds to steps of 0.00001 s by adding half a step before the floor: 12.345678 becomes
    // 1234568.3, then 1234568, then 12.34568.
    epoch_.secondsOfWeek = std::floor(remainder * 100000.0 + 0.5) * 0.00001;
    epoch_.week = WeekOfFullTime(fullTime);
}

void RawObsBlock::ClockOffsetWrite(double offset) {
    epoch_.clockOffset = offset;
}

void RawObsBlock::WeekWrite(int week) {
    epoch_.week = week;
}

void RawObsBlock::GpsToGloOffsetWrite(double offset) {
    epoch_.gpsToGloOffset = offset;
}

void RawObsBlock::RaimInfoWrite(int info) {
    epoch_.raimInfo = info;
}

void RawObsBlock::EpoHeaderFlagsWrite(unsigned char flags) {
    epoch_.epoHeaderFlags = flags;
}

// The list must hold at least as many entries as the clamped count. A count of zero or less copies
// nothing, and entries past the new count keep their old contents.
void RawObsBlock::AvailFreqTypesWrite(int count, const ObsType* types) {
    epoch_.numFreq = std::clamp(count, 0, kMaxTypes);
    std::copy(types, types + epoch_.numFreq, epoch_.availFreqTypes);
}

void RawObsBlock::NumSatWrite(int count) {
    // A count that doesn't fit becomes 0, so a bad value hides all slots without erasing their
    // contents.
    epoch_.numSat = count >= 0 && count <= kMaxSat ? count : 0;
}

void RawObsBlock::IdWrite(int i, int id) {
    if (Writable(i)) {
        // Only the low byte is kept: an ID of 257 is stored as 1.
        epoch_.ids[i] = static_cast<unsigned char>(id & 0xFF);
    }
}

void RawObsBlock::EleWrite(int i, double elevation) {
    if (Writable(i)) {
        epoch_.elevations[i] = elevation;
    }
}

void RawObsBlock::AziWrite(int i, double azimuth) {
    if (Writable(i)) {
        epoch_.azimuths[i] = azimuth;
    }
}

void RawObsBlock::SvFlagsWrite(int i, unsigned char flags) {
    if (Writable(i)) {
        epoch_.svFlags[i] = flags;
    }
}

// As in the other typed setters, storing the value comes first and the mode is recorded only if
// that succeeded. The first setter called for a cell fixes its mode.
void RawObsBlock::LliWrite(int i, ObsType t, int value) {
    if (WriteBand(epoch_.lli, i, t, value)) {
        ModeWrite(i, GetFreqTypeFromObsType(t), t);
    }
}

void RawObsBlock::SNRWrite(int i, ObsType t, float value) {
    if (WriteBand(epoch_.snr, i, t, value)) {
        ModeWrite(i, GetFreqTypeFromObsType(t), t);
    }
}

void RawObsBlock::CodeWrite(int i, ObsType t, double value) {
    if (WriteBand(epoch_.code, i, t, value)) {
        ModeWrite(i, GetFreqTypeFromObsType(t), t);
    }
}

void RawObsBlock::PhaseWrite(int i, ObsType t, double value) {
    if (WriteBand(epoch_.phase, i, t, value)) {
        ModeWrite(i, GetFreqTypeFromObsType(t), t);
    }
}

void RawObsBlock::DopplerWrite(int i, ObsType t, double value) {
    if (WriteBand(epoch_.doppler, i, t, value)) {
        ModeWrite(i, GetFreqTypeFromObsType(t), t);
    }
}

void RawObsBlock::FreqIdWrite(int i, int freqId) {
    if (Writable(i)) {
        epoch_.freqIds[i] = freqId;
    }
}

// Flags can only be raised here; ZeroInit or assignment from another block clears them.
bool RawObsBlock::CorrectedWrite(ObsType t) {
    const FreqType band = GetFreqTypeFromObsType(t);
    if (!HasStorage(band)) {
        return false;
    }
    epoch_.corrected[band] = true;
    return true;
}

void RawObsBlock::ModeWrite(int i, FreqType f, ObsType t) {
    // The first type wins. Writing type 2 and then type 3 to one satellite replaces the value but
    // leaves 2 as the mode.
    if (Writable(i) && HasStorage(f) && epoch_.modes[i][f] == gn::kObsUnset) {
        epoch_.modes[i][f] = t;
    }
}

// --- Stored record -----------------------------------------------------------------------

double& RawObsBlock::PositionElement(int element) {
    const int table = kMaxSat * 3;
    return element < table ? epoch_.positions[element / 3][element % 3]
                           : epoch_.rawRanges[element - table];
}

namespace {

// Payload layout: a 77-byte epoch part, 234 bytes per satellite, then a tail of 279 bytes in
// version 2 (65 issue-of-data entries, both clock errors, the fallback flag) or 257 in
// version 1 (64 entries and the flag). Version 0 holds the flag alone. The lengths are the
// record rule's (RecordLayout.h).
static_assert(gn::ObservationPayloadLength(2, 1) == 77 + 234 + 65 * 4 + 1 + 8 + 1 + 8 + 1);
static_assert(gn::ObservationPayloadLength(1, 1) == 77 + 234 + 64 * 4 + 1);

// The position-table elements stored after the band values of satellite index `i`: the table
// seen as one sequence of 72 values followed by the raw ranges, from element 3 * i on (its own
// X, Y, Z, then the next index's X and Y, or raw ranges 0 and 1 after the last index).
using BandPositions = std::array<double*, kBands>;

BandPositions PositionsAfterBands(gn::detail::RawObsEpoch& e, int i) {
    // Slot 23 has no next position row, so its last two values come from the raw ranges.
    double* next = i + 1 < kMaxSat ? e.positions[i + 1] : e.rawRanges;
    return {&e.positions[i][0], &e.positions[i][1], &e.positions[i][2], &next[0], &next[1]};
}

// Sized for the version that is written. In version 2, three satellites take 77 + 3 * 234 + 279 =
// 1058 bytes.
std::size_t PayloadSize(int satellites) {
    return gn::ObservationPayloadLength(gn::kRawObsBlockRecord.currentVersion, satellites);
}

}  // namespace

int RawObsBlock::Serialize(SOArchive& archive) {
    // One function describes the payload for each version, so the order of the calls is the record
    // format: moving one changes how existing records are read.
    auto payload = [this](auto&& field, unsigned short version) {
        if (version >= 1) {
            field(epoch_.status);
            field(epoch_.stationId);
            field(epoch_.numSat);
            field(epoch_.numFreq);
            // The whole list is stored, used or not, which keeps the epoch part at a fixed length
            // whatever numFreq says.
            for (ObsType& type : epoch_.availFreqTypes) {
                field(type);
            }
            field(epoch_.secondsOfWeek);
            field(epoch_.clockOffset);
            field(epoch_.gpsToGloOffset);
            field(epoch_.raimInfo);
            field(epoch_.epoHeaderFlags);
            field(epoch_.week);
            field(epoch_.flags);
            field(epoch_.refDelay);
            // Taken inside the payload, after numSat has passed through the field, so that a load
            // loops over the record's count and not the block's earlier one.
            const int satellites = SatelliteCount();
            for (int i = 0; i < satellites; ++i) {
                const BandPositions positions = PositionsAfterBands(epoch_, i);
                field(epoch_.ids[i]);
                field(epoch_.elevations[i]);
                field(epoch_.azimuths[i]);
                field(epoch_.svFlags[i]);
                field(epoch_.freqIds[i]);
                field(epoch_.reserved[i]);
                field(epoch_.rawRanges[i]);
                // Each band takes 4 + 4 + 4 * 8 = 40 bytes, so five take 200; with the 34 bytes
                // before them that makes the 234 per satellite.
                for (int k = 0; k < kBands; ++k) {
                    field(epoch_.lli[i][k]);
                    field(epoch_.snr[i][k]);
                    field(epoch_.code[i][k]);
                    field(epoch_.phase[i][k]);
                    field(epoch_.doppler[i][k]);
                    // X and Y of the next slot are visited here and again as that slot's own
                    // values. On a load the later visit overwrites the earlier one, and the last
                    // satellite also fills X and Y of the slot after it.
                    field(*positions[k]);
                }
            }
            // A version 1 record has no entry for index 64, so loading one leaves that entry as it
            // was, along with the clock errors.
            field.Table(epoch_.iode, static_cast<std::size_t>(version == 1 ? kIodes - 1 : kIodes));
            if (version >= 2) {
                field(epoch_.c1ClockErrorValid);
                field(epoch_.c1ClockError);
                field(epoch_.p1ClockErrorValid);
                field(epoch_.p1ClockError);
            }
        }
        field(epoch_.useL2CWithLegacyFallback);
    };
    // The size is worked out from the block's count before the payload runs.
    return gn::detail::SerializeRecord(archive, gn::kRawObsBlockRecord,
                                       PayloadSize(SatelliteCount()),
                                       gn::detail::ObservationPayload, payload);
}

// Adds the envelope header to the payload size. A count outside the table is sized as zero
// satellites, matching the loop in Serialize.
int RawObsBlock::BinarySize() {
    return static_cast<int>(gn::kEnvelopeHeaderSize + PayloadSize(SatelliteCount()));
}
