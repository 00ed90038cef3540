#include "GnDecoder/navigation/IonoRawBlock.h"

#include "GnDecoder/framework/BlockClasses.h"
#include "GnDecoder/framework/Gps_Time.h"

namespace {
constexpr const gn::BlockClassInfo& kInfo = gn::BlockClass("IonoRawBlock");
}  // namespace

AIonoRawBlock::AIonoRawBlock() : RefCount(kInfo.interfaceRegistryName) {}

AIonoRawBlock::~AIonoRawBlock() = default;

IonoRawBlock::IonoRawBlock(const IONOT* parameters)
    : RefCount(kInfo.registryName),
      status_(kInfo.typeCode),
      parameters_(parameters != nullptr ? *parameters : IONOT{}) {}

IonoRawBlock& IonoRawBlock::operator=(const IonoRawBlock& other) {
    RefCount::operator=(other);
    status_ = other.status_;
    stationId_ = other.stationId_;
    parameters_ = other.parameters_;
    return *this;
}

IonoRawBlock::~IonoRawBlock() = default;

NotifyData* IonoRawBlock::Clone() {
    auto* copy = new IonoRawBlock(&parameters_);
    copy->SetStationID(stationId_);
    return copy;
}

int IonoRawBlock::Delete() {
    delete this;
    return 1;
}

int IonoRawBlock::Serialize(SOArchive& /*archive*/) {
    return 0;
}

int IonoRawBlock::BinarySize() {
    return 0;
}

void IonoRawBlock::Release() {
    delete this;
}

int IonoRawBlock::SetStatus(int status) {
    status_ = status;
    return 0;
}

int IonoRawBlock::GetStatus() {
    return status_;
}

int IonoRawBlock::GetStationID() {
    return stationId_;
}

int IonoRawBlock::SetStationID(int id) {
    stationId_ = id;
    return id;
}

double IonoRawBlock::Sec() {
    return gn::SecondsOfWeek(Rtime());
}

double IonoRawBlock::RSec() {
    return Rtime();
}

double IonoRawBlock::a0() {
    return parameters_.alpha[0];
}
double IonoRawBlock::a1() {
    return parameters_.alpha[1];
}
double IonoRawBlock::a2() {
    return parameters_.alpha[2];
}
double IonoRawBlock::a3() {
    return parameters_.alpha[3];
}
double IonoRawBlock::b0() {
    return parameters_.beta[0];
}
double IonoRawBlock::b1() {
    return parameters_.beta[1];
}
double IonoRawBlock::b2() {
    return parameters_.beta[2];
}
double IonoRawBlock::b3() {
    return parameters_.beta[3];
}

double IonoRawBlock::Rtime() {
    return static_cast<double>(parameters_.receivedTime);
}
