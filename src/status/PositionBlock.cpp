#include "GnDecoder/status/PositionBlock.h"
#include "framework/BlockOperations.h"

namespace {
constexpr const gn::BlockClassInfo& kInfo = gn::BlockClass("PositionBlock");
using Operations = gn::detail::BlockOperations<gn::detail::RowIndex("PositionBlock")>;
}  // namespace

APositionBlock::APositionBlock() : RefCount(kInfo.interfaceRegistryName) {}

APositionBlock::~APositionBlock() = default;

PositionBlock::PositionBlock() : RefCount(kInfo.registryName) {}

PositionBlock& PositionBlock::operator=(const PositionBlock&) = default;

PositionBlock::~PositionBlock() = default;

NotifyData* PositionBlock::Clone() {
    auto* copy = new PositionBlock();
    *copy = *this;
    return copy;
}

double PositionBlock::Sec() {
    return PositionBlockBase::Sec();
}
double PositionBlock::RSec() {
    return PositionBlockBase::RSec();
}
int PositionBlock::Week() {
    return PositionBlockBase::Week();
}
const double* PositionBlock::Pos() {
    return PositionBlockBase::Pos();
}
const double* PositionBlock::Covariance() {
    return PositionBlockBase::Covariance();
}
APositionBlock::Quality PositionBlock::GetQuality() {
    return PositionBlockBase::GetQuality();
}

APositionBlock::ProcessingType PositionBlock::GetProcessingType() {
    return PositionBlockBase::GetProcessingType();
}

APositionBlock::Creator PositionBlock::GetCreator() {
    return PositionBlockBase::GetCreator();
}
bool PositionBlock::ProcessingOK() {
    return PositionBlockBase::ProcessingOK();
}

// The operations every block shares, from the class table (framework/BlockOperations.h).

int PositionBlock::Serialize(SOArchive& /*archive*/) {
    return Operations::NoByteFormat();
}

int PositionBlock::BinarySize() {
    return Operations::NoByteFormat();
}

int PositionBlock::Delete() {
    return Operations::Delete(this);
}

void PositionBlock::Release() {
    Operations::Release(this);
}

int PositionBlock::SetStatus(int value) {
    return Operations::SetStatus(status, value);
}

int PositionBlock::GetStatus() {
    return status;
}

int PositionBlock::GetStationID() {
    return stationId;
}

int PositionBlock::SetStationID(int id) {
    return Operations::SetStationId(stationId, id);
}
