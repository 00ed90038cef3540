#include "GnDecoder/status/PositionBlock.h"

namespace {
constexpr const gn::BlockClassInfo& kInfo = gn::BlockClass("PositionBlock");
}  // namespace

APositionBlock::APositionBlock() : RefCount(kInfo.interfaceRegistryName) {}

APositionBlock::~APositionBlock() = default;

PositionBlock::PositionBlock() : RefCount(kInfo.registryName) {}

PositionBlock& PositionBlock::operator=(const PositionBlock& other) {
    RefCount::operator=(other);
    PositionBlockBase::operator=(other);
    return *this;
}

PositionBlock::~PositionBlock() = default;

NotifyData* PositionBlock::Clone() {
    auto* copy = new PositionBlock();
    *copy = *this;
    return copy;
}

int PositionBlock::Delete() {
    delete this;
    return 1;
}

int PositionBlock::Serialize(SOArchive& /*archive*/) {
    return 0;
}

int PositionBlock::BinarySize() {
    return 0;
}

void PositionBlock::Release() {
    delete this;
}

int PositionBlock::SetStatus(int value) {
    status = value;
    return value;
}

int PositionBlock::GetStatus() {
    return status;
}

int PositionBlock::GetStationID() {
    return stationId;
}

int PositionBlock::SetStationID(int id) {
    stationId = id;
    return id;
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
