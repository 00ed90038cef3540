#include "GnDecoder/status/MetTiltData.h"

#include "GnDecoder/framework/BlockClasses.h"
#include "GnDecoder/framework/Gps_Time.h"
#include "framework/BlockOperations.h"

namespace {
constexpr const gn::BlockClassInfo& kInfo = gn::BlockClass("MetTiltData");
using Operations = gn::detail::BlockOperations<gn::detail::RowIndex("MetTiltData")>;
}  // namespace

AMetTiltData::AMetTiltData() : RefCount(kInfo.interfaceRegistryName) {}

AMetTiltData::~AMetTiltData() = default;

MetTiltData::MetTiltData() : RefCount(kInfo.registryName), status_(kInfo.typeCode) {}

MetTiltData::MetTiltData(double time, const CString& command, const CString& data)
    : RefCount(kInfo.registryName),
      data_(data),
      command_(command),
      time_(time),
      status_(kInfo.typeCode) {}

MetTiltData& MetTiltData::operator=(const MetTiltData&) = default;

MetTiltData::~MetTiltData() = default;

NotifyData* MetTiltData::Clone() {
    return new MetTiltData(time_, command_, data_);
}

double MetTiltData::Sec() {
    return gn::SecondsOfWeek(time_);
}

double MetTiltData::RSec() {
    return time_;
}

CString MetTiltData::GetString() {
    return data_;
}

CString MetTiltData::GetCmd() {
    return command_;
}

// The operations every block shares, from the class table (framework/BlockOperations.h).

int MetTiltData::Serialize(SOArchive& /*archive*/) {
    return Operations::NoByteFormat();
}

int MetTiltData::BinarySize() {
    return Operations::NoByteFormat();
}

int MetTiltData::Delete() {
    return Operations::Delete(this);
}

void MetTiltData::Release() {
    Operations::Release(this);
}

int MetTiltData::SetStatus(int status) {
    return Operations::SetStatus(status_, status);
}

int MetTiltData::GetStatus() {
    return status_;
}

int MetTiltData::GetStationID() {
    return stationId_;
}

int MetTiltData::SetStationID(int id) {
    return Operations::SetStationId(stationId_, id);
}
