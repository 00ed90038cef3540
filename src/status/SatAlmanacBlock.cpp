#include "GnDecoder/status/SatAlmanacBlock.h"

#include <algorithm>

#include "GnDecoder/framework/BlockClasses.h"

namespace {

constexpr const gn::BlockClassInfo& kInfo = gn::BlockClass("SatAlmanacBlock");

bool IsServed(int satellite) {
    return satellite >= 1 && satellite < ASatAlmanacBlock::kEntries;
}

}  // namespace

ASatAlmanacBlock::ASatAlmanacBlock() : RefCount(kInfo.interfaceRegistryName) {}

ASatAlmanacBlock::~ASatAlmanacBlock() = default;

SatAlmanacBlock::SatAlmanacBlock() : RefCount(kInfo.registryName), status_(kInfo.typeCode) {}

SatAlmanacBlock& SatAlmanacBlock::operator=(const SatAlmanacBlock& other) {
    if (this == &other) {
        return *this;
    }
    RefCount::operator=(other);
    status_ = other.status_;
    stationId_ = other.stationId_;
    std::copy_n(other.elevations, kEntries, elevations);
    std::copy_n(other.azimuths, kEntries, azimuths);
    return *this;
}

SatAlmanacBlock::~SatAlmanacBlock() = default;

NotifyData* SatAlmanacBlock::Clone() {
    auto* copy = new SatAlmanacBlock();
    copy->status_ = status_;
    copy->SetStationID(stationId_);
    std::copy_n(elevations, kEntries, copy->elevations);
    std::copy_n(azimuths, kEntries, copy->azimuths);
    return copy;
}

int SatAlmanacBlock::Delete() {
    delete this;
    return 1;
}

int SatAlmanacBlock::Serialize(SOArchive& /*archive*/) {
    return 0;
}

int SatAlmanacBlock::BinarySize() {
    return 0;
}

void SatAlmanacBlock::Release() {
    delete this;
}

int SatAlmanacBlock::SetStatus(int status) {
    status_ = status;
    return 0;
}

int SatAlmanacBlock::GetStatus() {
    return status_;
}

int SatAlmanacBlock::GetStationID() {
    return stationId_;
}

int SatAlmanacBlock::SetStationID(int id) {
    stationId_ = id;
    return id;
}

double SatAlmanacBlock::Sec() {
    return 0.0;
}

double SatAlmanacBlock::RSec() {
    return 0.0;
}

double SatAlmanacBlock::Elevation(int satellite) {
    return IsServed(satellite) ? elevations[satellite] : 0.0;
}

double SatAlmanacBlock::Azimuth(int satellite) {
    return IsServed(satellite) ? azimuths[satellite] : 0.0;
}
