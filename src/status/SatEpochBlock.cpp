#include "GnDecoder/status/SatEpochBlock.h"

#include <algorithm>

#include "GnDecoder/framework/BlockClasses.h"
#include "framework/BlockOperations.h"

namespace {

constexpr const gn::BlockClassInfo& kInfo = gn::BlockClass("SatEpochBlock");
using Operations = gn::detail::BlockOperations<gn::detail::RowIndex("SatEpochBlock")>;

bool IsSlot(int slot) {
    return slot >= 0 && slot < ASatEpochBlock::kSlots;
}

// Slots that a count of satellites puts in use: none for a negative count, at most all 24.
// (Compared by value: binding the class constant to a reference, as std::clamp does, would
// give it a unique symbol that keeps the library from being unloaded.)
int SlotsInUse(int count) {
    if (count < 0) {
        return 0;
    }
    return count < ASatEpochBlock::kSlots ? count : ASatEpochBlock::kSlots;
}

bool IsFrequency(int frequency) {
    return frequency >= 0 && frequency < ASatEpochBlock::kFrequencies;
}

}  // namespace

ASatEpochBlock::ASatEpochBlock() : RefCount(kInfo.interfaceRegistryName) {}

ASatEpochBlock::~ASatEpochBlock() = default;

SatEpochBlock::SatEpochBlock() : RefCount(kInfo.registryName), status_(kInfo.typeCode) {}

SatEpochBlock& SatEpochBlock::operator=(const SatEpochBlock&) = default;

SatEpochBlock::~SatEpochBlock() = default;

NotifyData* SatEpochBlock::Clone() {
    auto* copy = new SatEpochBlock();
    copy->status_ = status_;
    copy->pdop = pdop;
    copy->numSat_ = numSat_;
    copy->refTime = refTime;
    copy->SetStationID(stationId_);
    const int slots = SlotsInUse(numSat_);
    for (int slot = 0; slot < slots; ++slot) {
        copy->ids[slot] = ids[slot];
        for (int frequency = 0; frequency < kFrequencies; ++frequency) {
            copy->lliCounts[frequency][slot] = lliCounts[frequency][slot];
            copy->snrs[frequency][slot] = snrs[frequency][slot];
        }
        copy->elevations[slot] = elevations[slot];
        copy->azimuths[slot] = azimuths[slot];
    }
    return copy;
}

double SatEpochBlock::Sec() {
    return 0.0;
}

double SatEpochBlock::RSec() {
    return RefTime();
}

void SatEpochBlock::SetNumSat(int count) {
    numSat_ = count;
}

int SatEpochBlock::NumSat() {
    return numSat_;
}

int SatEpochBlock::Id(int slot) {
    return IsSlot(slot) ? ids[slot] : 0;
}

int SatEpochBlock::LliCount(int slot, int frequency) {
    return IsSlot(slot) && IsFrequency(frequency) ? lliCounts[frequency][slot] : 0;
}

int SatEpochBlock::Snr(int slot, int frequency) {
    return IsSlot(slot) && IsFrequency(frequency) ? snrs[frequency][slot] : 0;
}

int SatEpochBlock::Elevation(int slot) {
    return IsSlot(slot) ? elevations[slot] : 0;
}

int SatEpochBlock::Azimuth(int slot) {
    return IsSlot(slot) ? azimuths[slot] : 0;
}

double SatEpochBlock::RefTime() {
    return refTime;
}

double SatEpochBlock::PDOP() {
    return pdop;
}

// The operations every block shares, from the class table (framework/BlockOperations.h).

int SatEpochBlock::Serialize(SOArchive& /*archive*/) {
    return Operations::NoByteFormat();
}

int SatEpochBlock::BinarySize() {
    return Operations::NoByteFormat();
}

int SatEpochBlock::Delete() {
    return Operations::Delete(this);
}

void SatEpochBlock::Release() {
    Operations::Release(this);
}

int SatEpochBlock::SetStatus(int status) {
    return Operations::SetStatus(status_, status);
}

int SatEpochBlock::GetStatus() {
    return status_;
}

int SatEpochBlock::GetStationID() {
    return stationId_;
}

int SatEpochBlock::SetStationID(int id) {
    return Operations::SetStationId(stationId_, id);
}
