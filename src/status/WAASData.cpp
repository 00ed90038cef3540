#include "GnDecoder/status/WAASData.h"

#include <algorithm>

#include "GnDecoder/framework/BlockClasses.h"

namespace {

constexpr const gn::BlockClassInfo& kInfo = gn::BlockClass("WAASData");

constexpr int kUnsetValue = -1;
constexpr double kUnsetCorrection = -1.0;

bool IsEntry(int entry) {
    return entry >= 0 && entry < AWAASData::kCapacity;
}

// The group whose reception time dates the entry, by signed comparison.
int GroupOf(int entry) {
    if (entry < AWAASData::kGroupSize) {
        return 0;
    }
    return std::min(entry / AWAASData::kGroupSize, AWAASData::kGroups - 1);
}

}  // namespace

AWAASData::AWAASData() : RefCount(kInfo.interfaceRegistryName) {}

AWAASData::~AWAASData() = default;

WAASData::WAASData(double time, int satellite, const double* groupTimes)
    : RefCount(kInfo.registryName), status_(kInfo.typeCode), time_(time), satellite_(satellite) {
    std::fill_n(corrections_, kCapacity, kUnsetCorrection);
    std::fill_n(ids_, kCapacity, kUnsetValue);
    std::fill_n(udres_, kCapacity, kUnsetValue);
    std::fill_n(degradations_, kCapacity, kUnsetValue);
    if (groupTimes != nullptr) {
        std::copy_n(groupTimes, kGroups, groupTimes_);
    }
}

WAASData& WAASData::operator=(const WAASData& other) {
    if (this == &other) {
        return *this;
    }
    RefCount::operator=(other);
    status_ = other.status_;
    stationId_ = other.stationId_;
    time_ = other.time_;
    satellite_ = other.satellite_;
    message_ = other.message_;
    working_ = other.working_;
    numEntries_ = other.numEntries_;
    std::copy_n(other.corrections_, kCapacity, corrections_);
    std::copy_n(other.ids_, kCapacity, ids_);
    std::copy_n(other.udres_, kCapacity, udres_);
    std::copy_n(other.degradations_, kCapacity, degradations_);
    std::copy_n(other.groupTimes_, kGroups, groupTimes_);
    return *this;
}

WAASData::~WAASData() = default;

void WAASData::SetMessage(int message) {
    message_ = message;
}

void WAASData::SetWorking(int working) {
    working_ = working;
}

void WAASData::Add(int id, int udre, double correction, int degradation) {
    if (numEntries_ >= kCapacity) {
        return;
    }
    ids_[numEntries_] = id;
    udres_[numEntries_] = udre;
    corrections_[numEntries_] = correction;
    degradations_[numEntries_] = degradation;
    ++numEntries_;
}

NotifyData* WAASData::Clone() {
    auto* copy = new WAASData(time_, satellite_, groupTimes_);
    copy->SetMessage(message_);
    copy->SetWorking(working_);
    copy->SetStationID(stationId_);
    for (int entry = 0; entry < numEntries_; ++entry) {
        copy->Add(ids_[entry], udres_[entry], corrections_[entry], degradations_[entry]);
    }
    return copy;
}

int WAASData::Delete() {
    Release();
    return 1;
}

int WAASData::Serialize(SOArchive& /*archive*/) {
    return 0;
}

int WAASData::BinarySize() {
    return 0;
}

void WAASData::Release() {
    delete this;
}

int WAASData::SetStatus(int status) {
    status_ = status;
    return status;
}

int WAASData::GetStatus() {
    return status_;
}

int WAASData::GetStationID() {
    return stationId_;
}

int WAASData::SetStationID(int id) {
    stationId_ = id;
    return id;
}

double WAASData::Sec() {
    return 0.0;
}

double WAASData::RSec() {
    return time_;
}

int WAASData::Sat() {
    return satellite_;
}
int WAASData::Message() {
    return message_;
}
int WAASData::Working() {
    return working_;
}
int WAASData::NumSat() {
    return numEntries_;
}

double WAASData::Prc(int entry) {
    return IsEntry(entry) ? corrections_[entry] : kUnsetCorrection;
}

int WAASData::Udre(int entry) {
    return IsEntry(entry) ? udres_[entry] : kUnsetValue;
}

int WAASData::Id(int entry) {
    return IsEntry(entry) ? ids_[entry] : kUnsetValue;
}

int WAASData::DegF(int entry) {
    return IsEntry(entry) ? degradations_[entry] : kUnsetValue;
}

double WAASData::GetDelay(int entry) {
    return time_ - groupTimes_[GroupOf(entry)];
}
