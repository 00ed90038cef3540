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
    auto payload = [](auto&& field, KeplerData& r, int& stationId, int& status) {
        r.int1 = field.Value(r.int1);
        r.int2 = field.Value(r.int2);
        r.real1 = field.Value(r.real1);
        r.real2 = field.Value(r.real2);
        r.real3 = field.Value(r.real3);
        r.real4 = field.Value(r.real4);
        r.real5 = field.Value(r.real5);
        r.real6 = field.Value(r.real6);
        r.real7 = field.Value(r.real7);
        r.real8 = field.Value(r.real8);
        r.real9 = field.Value(r.real9);
        r.real10 = field.Value(r.real10);
        r.real11 = field.Value(r.real11);
        r.real12 = field.Value(r.real12);
        r.real13 = field.Value(r.real13);
        r.real14 = field.Value(r.real14);
        r.real15 = field.Value(r.real15);
        r.real16 = field.Value(r.real16);
        r.real17 = field.Value(r.real17);
        r.real18 = field.Value(r.real18);
        r.real19 = field.Value(r.real19);
        r.real20 = field.Value(r.real20);
        r.int3 = field.Value(r.int3);
        r.real21 = field.Value(r.real21);
        r.int4 = field.Value(r.int4);
        r.int5 = field.Value(r.int5);
        r.int6 = field.Value(r.int6);
        r.int7 = field.Value(r.int7);
        r.real22 = field.Value(r.real22);
        stationId = field.Value(stationId);
        status = field.Value(status);
    };
    return gn::detail::SerializeEphemerisRecord<gn::RecordClass::kRawEph>(
        archive, static_cast<KeplerData&>(*this), stationId_, status_, payload);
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
