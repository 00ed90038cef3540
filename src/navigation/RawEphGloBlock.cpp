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
    auto payload = [this](auto&& field) {
        for (int i = 0; i < 3; ++i) {
            position[i] = field.Value(position[i]);
        }
        for (int i = 0; i < 3; ++i) {
            velocity[i] = field.Value(velocity[i]);
        }
        for (int i = 0; i < 3; ++i) {
            acceleration[i] = field.Value(acceleration[i]);
        }
        real1 = field.Value(real1);
        float1 = field.Value(float1);
        float2 = field.Value(float2);
        int1 = field.Value(int1);
        byte1 = field.Value(byte1);
        byte2 = field.Value(byte2);
        byte3 = field.Value(byte3);
        byte4 = field.Value(byte4);
        byte5 = field.Value(byte5);
        // One byte holding 0 or 1; a loaded byte gives the flag its lowest bit only.
        flag1 = field.Value(static_cast<std::uint8_t>(flag1)) & 1U;
        uint1 = field.Value(uint1);
        uint2 = field.Value(uint2);
        word1 = field.Value(word1);
        int2 = field.Value(int2);
        int3 = field.Value(int3);
        byte6 = field.Value(byte6);
        byte7 = field.Value(byte7);
        word2 = field.Value(word2);
        int4 = field.Value(int4);
        byte8 = field.Value(byte8);
        real2 = field.Value(real2);
        real3 = field.Value(real3);
        stationId_ = field.Value(stationId_);
        status_ = field.Value(status_);
    };
    return gn::detail::SerializeEphemerisRecord<gn::RecordClass::kRawEphGlo>(archive, payload);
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
