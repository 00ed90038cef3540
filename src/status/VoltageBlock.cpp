#include "GnDecoder/status/VoltageBlock.h"

#include <cstring>

#include "GnDecoder/framework/BlockClasses.h"
#include "GnDecoder/framework/Gps_Time.h"

namespace {

constexpr const gn::BlockClassInfo& kInfo = gn::BlockClass("VoltageBlock");

// The text of a fixed field: up to its NUL, or the whole field when it holds none.
template <std::size_t N>
CString FieldText(const char (&field)[N]) {
    return CString(field, strnlen(field, N));
}

}  // namespace

AVoltageBlock::AVoltageBlock() : RefCount(kInfo.interfaceRegistryName) {}

AVoltageBlock::~AVoltageBlock() = default;

VoltageBlock::VoltageBlock() : RefCount(kInfo.registryName), status_(kInfo.typeCode) {}

VoltageBlock::VoltageBlock(const Voltage_Data* reading)
    : RefCount(kInfo.registryName), status_(kInfo.typeCode) {
    if (reading == nullptr) {
        return;
    }
    temperature_ = reading->temperature;
    battery_ = reading->battery;
    powerSupply_ = reading->powerSupply;
    externalPower_ = FieldText(reading->externalPower);
    internalPower_ = FieldText(reading->internalPower);
    currentSource_ = FieldText(reading->currentSource);
}

VoltageBlock& VoltageBlock::operator=(const VoltageBlock& other) {
    RefCount::operator=(other);
    status_ = other.status_;
    stationId_ = other.stationId_;
    temperature_ = other.temperature_;
    battery_ = other.battery_;
    powerSupply_ = other.powerSupply_;
    time = other.time;
    externalPower_ = other.externalPower_;
    internalPower_ = other.internalPower_;
    currentSource_ = other.currentSource_;
    return *this;
}

VoltageBlock::~VoltageBlock() = default;

NotifyData* VoltageBlock::Clone() {
    auto* copy = new VoltageBlock();
    copy->temperature_ = temperature_;
    copy->battery_ = battery_;
    copy->powerSupply_ = powerSupply_;
    copy->time = time;
    copy->externalPower_ = externalPower_;
    copy->internalPower_ = internalPower_;
    copy->currentSource_ = currentSource_;
    return copy;
}

int VoltageBlock::Delete() {
    delete this;
    return 1;
}

int VoltageBlock::Serialize(SOArchive& /*archive*/) {
    return 0;
}

int VoltageBlock::BinarySize() {
    return 0;
}

void VoltageBlock::Release() {
    delete this;
}

int VoltageBlock::SetStatus(int status) {
    status_ = status;
    return 0;
}

int VoltageBlock::GetStatus() {
    return status_;
}

int VoltageBlock::GetStationID() {
    return stationId_;
}

int VoltageBlock::SetStationID(int id) {
    stationId_ = id;
    return id;
}

double VoltageBlock::Sec() {
    return gn::SecondsOfWeek(time);
}

double VoltageBlock::RSec() {
    return time;
}

int VoltageBlock::Temperature() {
    return temperature_;
}
int VoltageBlock::Battery() {
    return battery_;
}
double VoltageBlock::PowerSupply() {
    return powerSupply_;
}
CString VoltageBlock::ExternalPower() {
    return externalPower_;
}
CString VoltageBlock::InternalPower() {
    return internalPower_;
}
CString VoltageBlock::CurrentSource() {
    return currentSource_;
}
