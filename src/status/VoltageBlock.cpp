/*
 * Keeps one set of temperature, battery and supply readings as a block that can be cloned. The
 * values come from a Voltage_Data record, whose fixed character fields become CString once, at
 * construction, so the getters just hand back members. Status, station id, deletion and release go
 * through the shared Operations, picked by this class's row in the class table.
 */
#include "GnDecoder/status/VoltageBlock.h"

#include <cstring>

#include "GnDecoder/framework/BlockClasses.h"
#include "GnDecoder/framework/Gps_Time.h"
#include "framework/BlockOperations.h"

namespace {

// Being constexpr, the lookup is settled during compilation. The name must match the one given to
// RowIndex below, or the names and type code would come from one row and the operations from
// another.
constexpr const gn::BlockClassInfo& kInfo = gn::BlockClass("VoltageBlock");
using Operations = gn::detail::BlockOperations<gn::detail::RowIndex("VoltageBlock")>;

// The text of a fixed field: up to its NUL, or the whole field when it holds none.
template <std::size_t N>
CString FieldText(const char (&field)[N]) {
    // strnlen stops at N, so a full field is never read past its end: 8 characters without a NUL
    // in a char[8] give a text of 8.
    return CString(field, strnlen(field, N));
}

}  // namespace

AVoltageBlock::AVoltageBlock() : RefCount(kInfo.interfaceRegistryName) {}

AVoltageBlock::~AVoltageBlock() = default;

VoltageBlock::VoltageBlock() : RefCount(kInfo.registryName), status_(kInfo.typeCode) {}

VoltageBlock::VoltageBlock(const Voltage_Data* reading)
    : RefCount(kInfo.registryName), status_(kInfo.typeCode) {
    // A null reading leaves a block with the same values as the default constructor. The time is
    // not taken from the record in either case.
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

VoltageBlock& VoltageBlock::operator=(const VoltageBlock&) = default;

VoltageBlock::~VoltageBlock() = default;

NotifyData* VoltageBlock::Clone() {
    // The copy starts as a fresh block with its own RefCount base, then takes the values one by
    // one. A new reading member must be added here as well.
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

// The operations every block shares, from the class table (framework/BlockOperations.h).

int VoltageBlock::Serialize(SOArchive& /*archive*/) {
    return Operations::NoByteFormat();
}

int VoltageBlock::BinarySize() {
    return Operations::NoByteFormat();
}

int VoltageBlock::Delete() {
    return Operations::Delete(this);
}

void VoltageBlock::Release() {
    Operations::Release(this);
}

int VoltageBlock::SetStatus(int status) {
    return Operations::SetStatus(status_, status);
}

int VoltageBlock::GetStatus() {
    return status_;
}

int VoltageBlock::GetStationID() {
    return stationId_;
}

int VoltageBlock::SetStationID(int id) {
    return Operations::SetStationId(stationId_, id);
}
