#include "GnDecoder/status/PositionVelBlock.h"
#include "framework/BlockOperations.h"

namespace {

constexpr const gn::BlockClassInfo& kInfo = gn::BlockClass("PositionVelBlock");
using Operations = gn::detail::BlockOperations<gn::detail::RowIndex("PositionVelBlock")>;

// Writes the stored value whatever its flag says; 1 when the flag is set.
int ClockValue(double stored, bool valid, double& out) {
    out = stored;
    return valid ? 1 : 0;
}

}  // namespace

APositionVelBlock::APositionVelBlock() : RefCount(kInfo.interfaceRegistryName) {}

APositionVelBlock::~APositionVelBlock() = default;

PositionVelBlock::PositionVelBlock() : RefCount(kInfo.registryName) {}

PositionVelBlock& PositionVelBlock::operator=(const PositionVelBlock&) = default;

PositionVelBlock::~PositionVelBlock() = default;

NotifyData* PositionVelBlock::Clone() {
    auto* copy = new PositionVelBlock();
    *copy = *this;
    return copy;
}

double PositionVelBlock::Sec() {
    return PositionBlockBase::Sec();
}
double PositionVelBlock::RSec() {
    return PositionBlockBase::RSec();
}
int PositionVelBlock::Week() {
    return PositionBlockBase::Week();
}
const double* PositionVelBlock::Pos() {
    return PositionBlockBase::Pos();
}
const double* PositionVelBlock::Covariance() {
    return PositionBlockBase::Covariance();
}

APositionBlock::Quality PositionVelBlock::GetQuality() {
    return PositionBlockBase::GetQuality();
}

APositionBlock::ProcessingType PositionVelBlock::GetProcessingType() {
    return PositionBlockBase::GetProcessingType();
}

APositionBlock::Creator PositionVelBlock::GetCreator() {
    return PositionBlockBase::GetCreator();
}

bool PositionVelBlock::ProcessingOK() {
    return PositionBlockBase::ProcessingOK();
}

const double* PositionVelBlock::Velocity() {
    return velocityValid ? velocity : nullptr;
}

int PositionVelBlock::ClockOffset(double& offset) {
    return ClockValue(clockOffset, clockOffsetValid, offset);
}

int PositionVelBlock::ClockDrift(double& drift) {
    return ClockValue(clockDrift, clockDriftValid, drift);
}

// The operations every block shares, from the class table (framework/BlockOperations.h).

int PositionVelBlock::Serialize(SOArchive& /*archive*/) {
    return Operations::NoByteFormat();
}

int PositionVelBlock::BinarySize() {
    return Operations::NoByteFormat();
}

int PositionVelBlock::Delete() {
    return Operations::Delete(this);
}

void PositionVelBlock::Release() {
    Operations::Release(this);
}

int PositionVelBlock::SetStatus(int value) {
    return Operations::SetStatus(status, value);
}

int PositionVelBlock::GetStatus() {
    return status;
}

int PositionVelBlock::GetStationID() {
    return stationId;
}

int PositionVelBlock::SetStationID(int id) {
    return Operations::SetStationId(stationId, id);
}
