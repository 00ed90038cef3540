#include "GnDecoder/navigation/RawEphBlock.h"

#include <cstddef>

#include "GnDecoder/framework/BlockClasses.h"
#include "GnDecoder/framework/RecordFormat.h"
#include "framework/BlockOperations.h"
#include "framework/RecordIo.h"

namespace {

constexpr const gn::BlockClassInfo& kInfo = gn::BlockClass("RawEphBlock");
using Operations = gn::detail::BlockOperations<gn::detail::RowIndex("RawEphBlock")>;

// Version 1 of the record rule: the record's 7 ints and 22 doubles, then station id and
// status, as the payload below passes them.
constexpr std::size_t kPayloadSize = gn::EphemerisPayloadLength(gn::RecordClass::kRawEph, 1);
static_assert(kPayloadSize == 4 * 7 + 8 * 22 + 4 + 4);
static_assert(gn::kEnvelopeHeaderSize + kPayloadSize == 222);

constexpr int kBinarySize = 242;

}  // namespace

ARawEphBlock::ARawEphBlock() : RefCount(kInfo.interfaceRegistryName) {}

ARawEphBlock& ARawEphBlock::operator=(const ARawEphBlock& other) {
    KeplerData::operator=(other);
    return *this;
}

ARawEphBlock::~ARawEphBlock() = default;

RawEphBlock::RawEphBlock(const KeplerData* kepler)
    : RefCount(kInfo.registryName), status_(kInfo.typeCode) {
    if (kepler != nullptr) {
        KeplerData::operator=(*kepler);
    }
}

RawEphBlock& RawEphBlock::operator=(const RawEphBlock& other) {
    RefCount::operator=(other);
    ARawEphBlock::operator=(other);
    status_ = other.status_;
    stationId_ = other.stationId_;
    ignoreLocalTime_ = other.ignoreLocalTime_;
    return *this;
}

RawEphBlock::~RawEphBlock() = default;

NotifyData* RawEphBlock::Clone() {
    auto* copy = new RawEphBlock(this);
    copy->SetStationID(stationId_);
    copy->SetIgnoreLocalTime(ignoreLocalTime_);
    return copy;
}

int RawEphBlock::Serialize(SOArchive& archive) {
    // Every field of the record in order, then station id before status.
    auto payload = [this](auto&& field) {
        int1 = field.Value(int1);
        int2 = field.Value(int2);
        real1 = field.Value(real1);
        real2 = field.Value(real2);
        real3 = field.Value(real3);
        real4 = field.Value(real4);
        real5 = field.Value(real5);
        real6 = field.Value(real6);
        real7 = field.Value(real7);
        real8 = field.Value(real8);
        real9 = field.Value(real9);
        real10 = field.Value(real10);
        real11 = field.Value(real11);
        real12 = field.Value(real12);
        real13 = field.Value(real13);
        real14 = field.Value(real14);
        real15 = field.Value(real15);
        real16 = field.Value(real16);
        real17 = field.Value(real17);
        real18 = field.Value(real18);
        real19 = field.Value(real19);
        real20 = field.Value(real20);
        int3 = field.Value(int3);
        real21 = field.Value(real21);
        int4 = field.Value(int4);
        int5 = field.Value(int5);
        int6 = field.Value(int6);
        int7 = field.Value(int7);
        real22 = field.Value(real22);
        stationId_ = field.Value(stationId_);
        status_ = field.Value(status_);
    };
    return gn::detail::SerializeEphemerisRecord<gn::RecordClass::kRawEph>(archive, payload);
}

int RawEphBlock::BinarySize() {
    return kBinarySize;
}

double RawEphBlock::Sec() {
    return 0.0;
}

double RawEphBlock::RSec() {
    return 0.0;
}

KeplerData* RawEphBlock::GetKepler() {
    return this;
}

void RawEphBlock::SetIgnoreLocalTime(bool ignore) {
    ignoreLocalTime_ = ignore;
}

bool RawEphBlock::GetIgnoreLocalTime() const {
    return ignoreLocalTime_;
}

// The operations every block shares, from the class table (framework/BlockOperations.h).

int RawEphBlock::Delete() {
    return Operations::Delete(this);
}

void RawEphBlock::Release() {
    Operations::Release(this);
}

int RawEphBlock::SetStatus(int status) {
    return Operations::SetStatus(status_, status);
}

int RawEphBlock::GetStatus() {
    return status_;
}

int RawEphBlock::GetStationID() {
    return stationId_;
}

int RawEphBlock::SetStationID(int id) {
    return Operations::SetStationId(stationId_, id);
}
