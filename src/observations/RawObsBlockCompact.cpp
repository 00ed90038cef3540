// The compact view (ObsData) of an observation epoch: narrow indices, frequencies 1 to 3
// mapped onto the storage bands, no count checks and no mode records.

#include <algorithm>

#include "GnDecoder/observations/RawObsBlock.h"
#include "observations/ObsTables.h"

namespace {

// Local copies of the class's constants (a reference to them would emit unique symbols).
constexpr int kMaxSat = RawObsBlock::kMaxSatellites;
// The table is indexed directly by satellite ID; with 65 entries, IDs 0 to 64 have one.
constexpr int kIodes = RawObsBlock::kIodeEntries;

// What xecf(i) points to for an index past the table.
constexpr double kNoPosition[3] = {0.0, 0.0, 0.0};

constexpr char kEmptyPointNo[] = "";

}  // namespace

// Frequency 3 is L2 whatever the fallback flag says. Frequency 2 becomes L2C for satellites with
// L2C data while the flag is on; otherwise 2 and 3 name the same cell.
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
    // Keeps the low 16 bits: week 65537 reads as 1, while Week returns it in full.
    return static_cast<unsigned short>(epoch_.week & 0xFFFF);
}

void RawObsBlock::weekW(unsigned short week) {
    epoch_.week = week;
}

double RawObsBlock::recTime() const {
    return epoch_.secondsOfWeek;
}

void RawObsBlock::recTimeW(double seconds) {
    epoch_.secondsOfWeek = seconds;
}

unsigned char RawObsBlock::numSat() const {
    // Keeps the low byte of the raw count, so 256 reads as 0; SatelliteCount would reject such a
    // value.
    return static_cast<unsigned char>(epoch_.numSat & 0xFF);
}

void RawObsBlock::numSatW(unsigned char count) {
    // Follows the rule of NumSatWrite: 24 is accepted, 25 becomes 0.
    epoch_.numSat = count <= kMaxSat ? count : 0;
}

// Returns what the slot holds even past the satellite count, where IdRead gives 0.
unsigned char RawObsBlock::satId(unsigned char i) const {
    return i < kMaxSat ? epoch_.ids[i] : 0;
}

void RawObsBlock::satIdW(unsigned char i, unsigned char id) {
    if (i < kMaxSat) {
        epoch_.ids[i] = id;
    }
}

double RawObsBlock::rawRange(unsigned char i) const {
    return i < kMaxSat ? epoch_.rawRanges[i] : 0.0;
}

void RawObsBlock::rawRangeW(unsigned char i, double value) {
    if (i < kMaxSat) {
        epoch_.rawRanges[i] = value;
    }
}

double RawObsBlock::code1(unsigned char i) const {
    return gn::detail::ReadBandSlot(epoch_.code, i, CompactBand(i, 1));
}

// The mode table stays as it was, so ModeRead keeps reporting the type that the typed setters
// recorded.
void RawObsBlock::code1W(unsigned char i, double value) {
    gn::detail::WriteBandSlot(epoch_.code, i, CompactBand(i, 1), value);
}

double RawObsBlock::code2(unsigned char i) const {
    return gn::detail::ReadBandSlot(epoch_.code, i, CompactBand(i, 2));
}

// The target depends on what the slot already holds. With the fallback on but no L2C code or phase
// stored yet, or with a slot past the satellite count, the value goes to L2.
void RawObsBlock::code2W(unsigned char i, double value) {
    gn::detail::WriteBandSlot(epoch_.code, i, CompactBand(i, 2), value);
}

double RawObsBlock::code3(unsigned char i) const {
    return gn::detail::ReadBandSlot(epoch_.code, i, CompactBand(i, 3));
}

void RawObsBlock::code3W(unsigned char i, double value) {
    gn::detail::WriteBandSlot(epoch_.code, i, CompactBand(i, 3), value);
}

double RawObsBlock::phase1(unsigned char i) const {
    return gn::detail::ReadBandSlot(epoch_.phase, i, CompactBand(i, 1));
}

void RawObsBlock::phase1W(unsigned char i, double value) {
    gn::detail::WriteBandSlot(epoch_.phase, i, CompactBand(i, 1), value);
}

// Chooses the band exactly as code2 does, so code and phase of frequency 2 come from the same
// signal as long as the slot is unchanged.
double RawObsBlock::phase2(unsigned char i) const {
    return gn::detail::ReadBandSlot(epoch_.phase, i, CompactBand(i, 2));
}

void RawObsBlock::phase2W(unsigned char i, double value) {
    gn::detail::WriteBandSlot(epoch_.phase, i, CompactBand(i, 2), value);
}

double RawObsBlock::phase3(unsigned char i) const {
    return gn::detail::ReadBandSlot(epoch_.phase, i, CompactBand(i, 3));
}

void RawObsBlock::phase3W(unsigned char i, double value) {
    gn::detail::WriteBandSlot(epoch_.phase, i, CompactBand(i, 3), value);
}

// The state holds an int, of which only the low byte is returned: 256 reads as 0.
unsigned char RawObsBlock::lli1(unsigned char i) const {
    return static_cast<unsigned char>(gn::detail::ReadBandSlot(epoch_.lli, i, CompactBand(i, 1)) &
                                      0xFF);
}

void RawObsBlock::lli1W(unsigned char i, unsigned char value) {
    gn::detail::WriteBandSlot(epoch_.lli, i, CompactBand(i, 1), static_cast<int>(value));
}

unsigned char RawObsBlock::lli2(unsigned char i) const {
    return static_cast<unsigned char>(gn::detail::ReadBandSlot(epoch_.lli, i, CompactBand(i, 2)) &
                                      0xFF);
}

void RawObsBlock::lli2W(unsigned char i, unsigned char value) {
    gn::detail::WriteBandSlot(epoch_.lli, i, CompactBand(i, 2), static_cast<int>(value));
}

unsigned char RawObsBlock::lli3(unsigned char i) const {
    return static_cast<unsigned char>(gn::detail::ReadBandSlot(epoch_.lli, i, CompactBand(i, 3)) &
                                      0xFF);
}

void RawObsBlock::lli3W(unsigned char i, unsigned char value) {
    gn::detail::WriteBandSlot(epoch_.lli, i, CompactBand(i, 3), static_cast<int>(value));
}

float RawObsBlock::snr1(unsigned char i) const {
    return gn::detail::ReadBandSlot(epoch_.snr, i, CompactBand(i, 1));
}

void RawObsBlock::snr1W(unsigned char i, float value) {
    gn::detail::WriteBandSlot(epoch_.snr, i, CompactBand(i, 1), value);
}

// L2C code or phase data makes this switch to the L2C value, even if no signal strength was stored
// for that band.
float RawObsBlock::snr2(unsigned char i) const {
    return gn::detail::ReadBandSlot(epoch_.snr, i, CompactBand(i, 2));
}

void RawObsBlock::snr2W(unsigned char i, float value) {
    gn::detail::WriteBandSlot(epoch_.snr, i, CompactBand(i, 2), value);
}

float RawObsBlock::snr3(unsigned char i) const {
    return gn::detail::ReadBandSlot(epoch_.snr, i, CompactBand(i, 3));
}

void RawObsBlock::snr3W(unsigned char i, float value) {
    gn::detail::WriteBandSlot(epoch_.snr, i, CompactBand(i, 3), value);
}

double RawObsBlock::xecf(unsigned char i, int k) const {
    return i < kMaxSat && k >= 0 && k < 3 ? epoch_.positions[i][k] : 0.0;
}

// Always points to three readable values. For a valid slot they are the block's own, so the
// pointer shows later changes, including another satellite moving into the slot through RemItem.
const double* RawObsBlock::xecf(unsigned char i) const {
    return i < kMaxSat ? epoch_.positions[i] : kNoPosition;
}

void RawObsBlock::xecfW(unsigned char i, int k, double value) {
    if (i < kMaxSat && k >= 0 && k < 3) {
        epoch_.positions[i][k] = value;
    }
}

// The source must hold three values. For a slot outside the table it is not read at all.
void RawObsBlock::xecfW(unsigned char i, const double* position) {
    if (i < kMaxSat) {
        std::copy(position, position + 3, epoch_.positions[i]);
    }
}

// Does not look at the stored Doppler table; those values are reached through DopplerRead.
float RawObsBlock::doppler(unsigned char /*i*/) const {
    return 0.0F;
}

// Stores nothing, which matches the constant result of the getter.
void RawObsBlock::dopplerW(unsigned char /*i*/, float /*value*/) {}

// Points to a constant rather than into the block, so the caller must not free it and pointNoW
// can't change it.
const char* RawObsBlock::pointNo() const {
    return kEmptyPointNo;
}

void RawObsBlock::pointNoW(const char* /*pointNo*/) {}

unsigned short RawObsBlock::flags() const {
    return static_cast<unsigned short>(epoch_.flags & 0xFFFFu);
}

// Replaces the whole field, which also clears the bits above the low 16 that flags() doesn't show.
void RawObsBlock::flagsW(unsigned short flags) {
    epoch_.flags = flags;
}

// The index is a satellite ID, not a slot, so removing a satellite doesn't move its entry. Only
// the low byte of the stored value is returned.
unsigned char RawObsBlock::iode(unsigned char id) const {
    return id < kIodes ? static_cast<unsigned char>(epoch_.iode[id] & 0xFF) : 0;
}

void RawObsBlock::iodeW(unsigned char id, unsigned char value) {
    // An ID of 65 or more has no entry, and its value is dropped.
    if (id < kIodes) {
        epoch_.iode[id] = value;
    }
}

float RawObsBlock::refDelay() const {
    return epoch_.refDelay;
}

void RawObsBlock::refDelayW(float value) {
    epoch_.refDelay = value;
}
