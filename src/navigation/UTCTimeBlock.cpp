#include "GnDecoder/navigation/UTCTimeBlock.h"

#include "GnDecoder/framework/BlockClasses.h"
#include "GnDecoder/framework/Gps_Time.h"
#include "framework/BlockOperations.h"

namespace {

constexpr const gn::BlockClassInfo& kInfo = gn::BlockClass("UTCTimeBlock");
using Operations = gn::detail::BlockOperations<gn::detail::RowIndex("UTCTimeBlock")>;

// Reference weeks broadcast modulo 1024 are brought past the first rollover.
int WidenedWeek(int week) {
    return week < 1000 ? week + 1024 : week;
}

}  // namespace

AUTCTimeBlock::AUTCTimeBlock() : RefCount(kInfo.interfaceRegistryName) {}

AUTCTimeBlock::~AUTCTimeBlock() = default;

UTCTimeBlock::UTCTimeBlock(int leapSeconds)
    : RefCount(kInfo.registryName), status_(kInfo.typeCode), leapSeconds_(leapSeconds) {}

UTCTimeBlock::UTCTimeBlock(const UTCT* parameters)
    : RefCount(kInfo.registryName), status_(kInfo.typeCode) {
    if (parameters == nullptr) {
        return;
    }
    offset_ = parameters->offset;
    drift_ = parameters->drift;
    referenceTime_ = parameters->referenceTime;
    referenceWeek_ = WidenedWeek(parameters->referenceWeek);
    leapSeconds_ = parameters->leapSeconds;
    changeLeapSeconds_ = parameters->changeLeapSeconds;
    changeWeek_ = parameters->changeWeek;
    changeDay_ = parameters->changeDay;
    receivedTime_ = parameters->receivedTime;
}

UTCTimeBlock& UTCTimeBlock::operator=(const UTCTimeBlock&) = default;

UTCTimeBlock::~UTCTimeBlock() = default;

NotifyData* UTCTimeBlock::Clone() {
    auto* copy = new UTCTimeBlock(leapSeconds_);
    *copy = *this;
    return copy;
}

double UTCTimeBlock::Sec() {
    return gn::SecondsOfWeek(static_cast<double>(receivedTime_));
}

double UTCTimeBlock::RSec() {
    return static_cast<double>(receivedTime_);
}

double UTCTimeBlock::Offset() {
    return offset_;
}
double UTCTimeBlock::Drift() {
    return drift_;
}
double UTCTimeBlock::ReferenceTime() {
    return referenceTime_;
}
int UTCTimeBlock::ReferenceWeek() {
    return referenceWeek_;
}
int UTCTimeBlock::LeapSeconds() {
    return leapSeconds_;
}
int UTCTimeBlock::ChangeLeapSeconds() {
    return changeLeapSeconds_;
}
int UTCTimeBlock::ChangeWeek() {
    return changeWeek_;
}
int UTCTimeBlock::ChangeDay() {
    return changeDay_;
}
int UTCTimeBlock::ReceivedTime() {
    return receivedTime_;
}

// The operations every block shares, from the class table (framework/BlockOperations.h).

int UTCTimeBlock::Serialize(SOArchive& /*archive*/) {
    return Operations::NoByteFormat();
}

int UTCTimeBlock::BinarySize() {
    return Operations::NoByteFormat();
}

int UTCTimeBlock::Delete() {
    return Operations::Delete(this);
}

void UTCTimeBlock::Release() {
    Operations::Release(this);
}

int UTCTimeBlock::SetStatus(int status) {
    return Operations::SetStatus(status_, status);
}

int UTCTimeBlock::GetStatus() {
    return status_;
}

int UTCTimeBlock::GetStationID() {
    return stationId_;
}

int UTCTimeBlock::SetStationID(int id) {
    return Operations::SetStationId(stationId_, id);
}
