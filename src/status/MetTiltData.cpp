#include "GnDecoder/status/MetTiltData.h"

#include "GnDecoder/framework/BlockClasses.h"
#include "GnDecoder/framework/Gps_Time.h"

namespace {
constexpr const gn::BlockClassInfo& kInfo = gn::BlockClass("MetTiltData");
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

MetTiltData& MetTiltData::operator=(const MetTiltData& other) {
    RefCount::operator=(other);
    data_ = other.data_;
    command_ = other.command_;
    time_ = other.time_;
    status_ = other.status_;
    stationId_ = other.stationId_;
    return *this;
}

MetTiltData::~MetTiltData() = default;

NotifyData* MetTiltData::Clone() {
    return new MetTiltData(time_, command_, data_);
}

int MetTiltData::Delete() {
    delete this;
    return 1;
}

int MetTiltData::Serialize(SOArchive& /*archive*/) {
    return 0;
}

int MetTiltData::BinarySize() {
    return 0;
}

void MetTiltData::Release() {
    delete this;
}

int MetTiltData::SetStatus(int status) {
    status_ = status;
    return 0;
}

int MetTiltData::GetStatus() {
    return status_;
}

int MetTiltData::GetStationID() {
    return stationId_;
}

int MetTiltData::SetStationID(int id) {
    stationId_ = id;
    return id;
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
