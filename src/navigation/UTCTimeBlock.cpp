#include "GnDecoder/navigation/UTCTimeBlock.h"

#include "GnDecoder/framework/BlockClasses.h"
#include "GnDecoder/framework/Gps_Time.h"

namespace {

constexpr const gn::BlockClassInfo& kInfo = gn::BlockClass("UTCTimeBlock");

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

UTCTimeBlock& UTCTimeBlock::operator=(const UTCTimeBlock& other) {
    RefCount::operator=(other);
    status_ = other.status_;
    stationId_ = other.stationId_;
    offset_ = other.offset_;
    drift_ = other.drift_;
    referenceTime_ = other.referenceTime_;
    referenceWeek_ = other.referenceWeek_;
    leapSeconds_ = other.leapSeconds_;
    changeLeapSeconds_ = other.changeLeapSeconds_;
    changeWeek_ = other.changeWeek_;
    changeDay_ = other.changeDay_;
    receivedTime_ = other.receivedTime_;
    return *this;
}

UTCTimeBlock::~UTCTimeBlock() = default;

NotifyData* UTCTimeBlock::Clone() {
    auto* copy = new UTCTimeBlock(leapSeconds_);
    *copy = *this;
    return copy;
}

int UTCTimeBlock::Delete() {
    delete this;
    return 1;
}

int UTCTimeBlock::Serialize(SOArchive& /*archive*/) {
    return 0;
}

int UTCTimeBlock::BinarySize() {
    return 0;
}

void UTCTimeBlock::Release() {
    delete this;
}

int UTCTimeBlock::SetStatus(int status) {
    status_ = status;
    return 0;
}

int UTCTimeBlock::GetStatus() {
    return status_;
}

int UTCTimeBlock::GetStationID() {
    return stationId_;
}

int UTCTimeBlock::SetStationID(int id) {
    stationId_ = id;
    return id;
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
