#include "GnDecoder/navigation/RawEphGloBlock.h"

#include <cstddef>
#include <cstdint>

#include "GnDecoder/framework/BlockClasses.h"
#include "GnDecoder/framework/RecordFormat.h"
#include "framework/BlockOperations.h"
#include "framework/RecordIo.h"

namespace {

constexpr const gn::BlockClassInfo& kInfo = gn::BlockClass("RawEphGloBlock");
using Operations = gn::detail::BlockOperations<gn::detail::RowIndex("RawEphGloBlock")>;

// Version 1 of the record rule: the record's fields without its padding, the flag as one
// byte, then station id and status, as the payload below passes them.
constexpr std::size_t kPayloadSize = gn::EphemerisPayloadLength(gn::RecordClass::kRawEphGlo, 1);
static_assert(kPayloadSize == 8 * 6 + 4 * 3 + 8 + 4 * 3 + 1 * 6 + 4 * 2 + 2 + 4 * 2 + 1 * 2 + 2 +
                                  4 + 1 + 8 * 2 + 4 + 4);
static_assert(gn::kEnvelopeHeaderSize + kPayloadSize == 147);

constexpr int kBinarySize = 170;

}  // namespace

ARawEphGloBlock::ARawEphGloBlock() : RefCount(kInfo.interfaceRegistryName) {}

ARawEphGloBlock& ARawEphGloBlock::operator=(const ARawEphGloBlock& other) {
    GlonassEph::operator=(other);
    return *this;
}

ARawEphGloBlock::~ARawEphGloBlock() = default;

RawEphGloBlock::RawEphGloBlock(const GlonassEph* eph)
    : RefCount(kInfo.registryName), status_(kInfo.typeCode) {
    if (eph != nullptr) {
        GlonassEph::operator=(*eph);
    }
}

RawEphGloBlock::RawEphGloBlock(const RawEphGloBlock& other)
    : RawEphGloBlock(static_cast<const GlonassEph*>(&other)) {}

RawEphGloBlock& RawEphGloBlock::operator=(const RawEphGloBlock& other) {
    RefCount::operator=(other);
    ARawEphGloBlock::operator=(other);
    status_ = other.status_;
    stationId_ = other.stationId_;
    return *this;
}

RawEphGloBlock::~RawEphGloBlock() = default;

NotifyData* RawEphGloBlock::Clone() {
    auto* copy = new RawEphGloBlock(static_cast<const GlonassEph*>(this));
    copy->SetStationID(stationId_);
    return copy;
}

int RawEphGloBlock::Serialize(SOArchive& archive) {
    // Every field of the record in order, then station id before status.
    auto payload = [](auto&& field, GlonassEph& r, int& stationId, int& status) {
        for (int i = 0; i < 3; ++i) {
            r.position[i] = field.Value(r.position[i]);
        }
        for (int i = 0; i < 3; ++i) {
            r.velocity[i] = field.Value(r.velocity[i]);
        }
        for (int i = 0; i < 3; ++i) {
            r.acceleration[i] = field.Value(r.acceleration[i]);
        }
        r.real1 = field.Value(r.real1);
        r.float1 = field.Value(r.float1);
        r.float2 = field.Value(r.float2);
        r.int1 = field.Value(r.int1);
        r.byte1 = field.Value(r.byte1);
        r.byte2 = field.Value(r.byte2);
        r.byte3 = field.Value(r.byte3);
        r.byte4 = field.Value(r.byte4);
        r.byte5 = field.Value(r.byte5);
        // One byte holding 0 or 1; a loaded byte gives the flag its lowest bit only.
        r.flag1 = field.Value(static_cast<std::uint8_t>(r.flag1)) & 1U;
        r.uint1 = field.Value(r.uint1);
        r.uint2 = field.Value(r.uint2);
        r.word1 = field.Value(r.word1);
        r.int2 = field.Value(r.int2);
        r.int3 = field.Value(r.int3);
        r.byte6 = field.Value(r.byte6);
        r.byte7 = field.Value(r.byte7);
        r.word2 = field.Value(r.word2);
        r.int4 = field.Value(r.int4);
        r.byte8 = field.Value(r.byte8);
        r.real2 = field.Value(r.real2);
        r.real3 = field.Value(r.real3);
        stationId = field.Value(stationId);
        status = field.Value(status);
    };
    return gn::detail::SerializeEphemerisRecord<gn::RecordClass::kRawEphGlo>(
        archive, static_cast<GlonassEph&>(*this), stationId_, status_, payload);
}

int RawEphGloBlock::BinarySize() {
    return kBinarySize;
}

double RawEphGloBlock::Sec() {
    return 0.0;
}

double RawEphGloBlock::RSec() {
    return 0.0;
}

GlonassEph* RawEphGloBlock::GetEph() {
    return this;
}

// The operations every block shares, from the class table (framework/BlockOperations.h).

int RawEphGloBlock::Delete() {
    return Operations::Delete(this);
}

void RawEphGloBlock::Release() {
    Operations::Release(this);
}

int RawEphGloBlock::SetStatus(int status) {
    return Operations::SetStatus(status_, status);
}

int RawEphGloBlock::GetStatus() {
    return status_;
}

int RawEphGloBlock::GetStationID() {
    return stationId_;
}

int RawEphGloBlock::SetStationID(int id) {
    return Operations::SetStationId(stationId_, id);
}
