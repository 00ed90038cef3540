#include "GnDecoder/navigation/IonoRawBlock.h"

#include "GnDecoder/framework/BlockClasses.h"
#include "GnDecoder/framework/Gps_Time.h"
#include "framework/BlockOperations.h"

namespace {
constexpr const gn::BlockClassInfo& kInfo = gn::BlockClass("IonoRawBlock");
using Operations = gn::detail::BlockOperations<gn::detail::RowIndex("IonoRawBlock")>;
}  // namespace

AIonoRawBlock::AIonoRawBlock() : RefCount(kInfo.interfaceRegistryName) {}

AIonoRawBlock::~AIonoRawBlock() = default;

IonoRawBlock::IonoRawBlock(const IONOT* parameters)
    : RefCount(kInfo.registryName),
      status_(kInfo.typeCode),
      parameters_(parameters != nullptr ? *parameters : IONOT{}) {}

IonoRawBlock& IonoRawBlock::operator=(const IonoRawBlock&) = default;

IonoRawBlock::~IonoRawBlock() = default;

NotifyData* IonoRawBlock::Clone() {
    auto* copy = new IonoRawBlock(&parameters_);
    copy->SetStationID(stationId_);
    return copy;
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

// The operations every block shares, from the class table (framework/BlockOperations.h).

int IonoRawBlock::Serialize(SOArchive& /*archive*/) {
    return Operations::NoByteFormat();
}

int IonoRawBlock::BinarySize() {
    return Operations::NoByteFormat();
}

int IonoRawBlock::Delete() {
    return Operations::Delete(this);
}

void IonoRawBlock::Release() {
    Operations::Release(this);
}

int IonoRawBlock::SetStatus(int status) {
    return Operations::SetStatus(status_, status);
}

int IonoRawBlock::GetStatus() {
    return status_;
}

int IonoRawBlock::GetStationID() {
    return stationId_;
}

int IonoRawBlock::SetStationID(int id) {
    return Operations::SetStationId(stationId_, id);
}
