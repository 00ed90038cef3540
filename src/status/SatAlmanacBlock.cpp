#include "GnDecoder/status/SatAlmanacBlock.h"

#include <algorithm>

#include "GnDecoder/framework/BlockClasses.h"
#include "framework/BlockOperations.h"

namespace {

constexpr const gn::BlockClassInfo& kInfo = gn::BlockClass("SatAlmanacBlock");
using Operations = gn::detail::BlockOperations<gn::detail::RowIndex("SatAlmanacBlock")>;

bool IsServed(int satellite) {
    return satellite >= 1 && satellite < ASatAlmanacBlock::kEntries;
}

}  // namespace

ASatAlmanacBlock::ASatAlmanacBlock() : RefCount(kInfo.interfaceRegistryName) {}

ASatAlmanacBlock::~ASatAlmanacBlock() = default;

SatAlmanacBlock::SatAlmanacBlock() : RefCount(kInfo.registryName), status_(kInfo.typeCode) {}

SatAlmanacBlock& SatAlmanacBlock::operator=(const SatAlmanacBlock&) = default;

SatAlmanacBlock::~SatAlmanacBlock() = default;

NotifyData* SatAlmanacBlock::Clone() {
    auto* copy = new SatAlmanacBlock();
    copy->status_ = status_;
    copy->SetStationID(stationId_);
    std::copy_n(elevations, kEntries, copy->elevations);
    std::copy_n(azimuths, kEntries, copy->azimuths);
    return copy;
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

// The operations every block shares, from the class table (framework/BlockOperations.h).

int SatAlmanacBlock::Serialize(SOArchive& /*archive*/) {
    return Operations::NoByteFormat();
}

int SatAlmanacBlock::BinarySize() {
    return Operations::NoByteFormat();
}

int SatAlmanacBlock::Delete() {
    return Operations::Delete(this);
}

void SatAlmanacBlock::Release() {
    Operations::Release(this);
}

int SatAlmanacBlock::SetStatus(int status) {
    return Operations::SetStatus(status_, status);
}

int SatAlmanacBlock::GetStatus() {
    return status_;
}

int SatAlmanacBlock::GetStationID() {
    return stationId_;
}

int SatAlmanacBlock::SetStationID(int id) {
    return Operations::SetStationId(stationId_, id);
}
