/*
 * Collects satellite correction entries in parallel arrays, together with one reception time for
 * each group of entries. The constructor fills the arrays with -1 markers, Add appends at the end,
 * and the getters read by entry index. An index outside the arrays also answers -1, so callers see
 * one marker for both cases. GetDelay works from the group times and not from the entries.
 */
#include "GnDecoder/status/WAASData.h"

#include <algorithm>

#include "GnDecoder/framework/BlockClasses.h"
#include "framework/BlockOperations.h"

namespace {

constexpr const gn::BlockClassInfo& kInfo = gn::BlockClass("WAASData");
using Operations = gn::detail::BlockOperations<gn::detail::RowIndex("WAASData")>;

constexpr int kUnsetValue = -1;
constexpr double kUnsetCorrection = -1.0;

// The limit is the capacity and not the number of entries added. An index between the two is
// accepted and yields the -1 that the constructor put there.
bool IsEntry(int entry) {
    return entry >= 0 && entry < AWAASData::kCapacity;
}

// The group whose reception time dates the entry, by signed comparison.
int GroupOf(int entry) {
    // Takes negative entries too, which keeps the result from becoming a negative index. At the
    // other end the minimum holds large entries in the last group, so the result always fits
    // groupTimes_.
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
    // The getters rely on these fills for slots that Add has not reached.
    std::fill_n(corrections_, kCapacity, kUnsetCorrection);
    std::fill_n(ids_, kCapacity, kUnsetValue);
    std::fill_n(udres_, kCapacity, kUnsetValue);
    std::fill_n(degradations_, kCapacity, kUnsetValue);
    // A given array must hold at least kGroups values, as that many are copied. Null leaves
    // groupTimes_ as the class initialises it.
    if (groupTimes != nullptr) {
        std::copy_n(groupTimes, kGroups, groupTimes_);
    }
}

WAASData& WAASData::operator=(const WAASData&) = default;

WAASData::~WAASData() = default;

void WAASData::SetMessage(int message) {
    message_ = message;
}

void WAASData::SetWorking(int working) {
    working_ = working;
}

void WAASData::Add(int id, int udre, double correction, int degradation) {
    // numEntries_ is both the count and the next free slot. Once it reaches kCapacity, further
    // entries are dropped and the earlier ones stay as they are.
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
    // Replaying the entries in order through Add gives each the same index in the copy and brings
    // its count to the same value.
    for (int entry = 0; entry < numEntries_; ++entry) {
        copy->Add(ids_[entry], udres_[entry], corrections_[entry], degradations_[entry]);
    }
    return copy;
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
    // GroupOf bounds the index, so no IsEntry check is needed. With a time of 1000 and a group
    // time of 994 the delay is 6.
    return time_ - groupTimes_[GroupOf(entry)];
}

// The operations every block shares, from the class table (framework/BlockOperations.h).

int WAASData::Serialize(SOArchive& /*archive*/) {
    return Operations::NoByteFormat();
}

int WAASData::BinarySize() {
    return Operations::NoByteFormat();
}

int WAASData::Delete() {
    return Operations::Delete(this);
}

void WAASData::Release() {
    Operations::Release(this);
}

int WAASData::SetStatus(int status) {
    return Operations::SetStatus(status_, status);
}

int WAASData::GetStatus() {
    return status_;
}

int WAASData::GetStationID() {
    return stationId_;
}

int WAASData::SetStationID(int id) {
    return Operations::SetStationId(stationId_, id);
}
