#include "GnDecoder/navigation/RawAlmBlock.h"

#include "GnDecoder/framework/BlockClasses.h"
#include "framework/BlockOperations.h"

namespace {

constexpr const gn::BlockClassInfo& kInfo = gn::BlockClass("RawAlmBlock");
using Operations = gn::detail::BlockOperations<gn::detail::RowIndex("RawAlmBlock")>;

constexpr double kMinSemiMajorAxis = 2e7;
constexpr double kMaxSemiMajorAxis = 3e7;
constexpr double kNano = 1e-9;

// The doubles that both conversions copy unchanged, stored field from input field. The input's
// order is not the stored order.
struct RealCopy {
    double AlmanacData::*stored;
    double almanac::*input;
};

constexpr RealCopy kCommonReals[] = {
    {&AlmanacData::real1, &almanac::value1}, {&AlmanacData::real3, &almanac::value6},
    {&AlmanacData::real4, &almanac::value7}, {&AlmanacData::real5, &almanac::value8},
    {&AlmanacData::real7, &almanac::value2}, {&AlmanacData::real8, &almanac::value9},
};

// Sets the fields on which both conversions agree; semiMajorAxis, real9 and real10 are left
// to the caller.
void ConvertCommon(AlmanacData& data, const almanac& input) {
    data.byte1 = input.byte1;
    data.health = input.health;
    for (const RealCopy& copy : kCommonReals) {
        data.*copy.stored = input.*copy.input;
    }
    data.real6 = static_cast<double>(input.uint1);  // exact: every 32-bit value fits a double
    data.word1 = input.word1;
}

}  // namespace

Almanac::Almanac() : AlmanacData{} {}

Almanac& Almanac::operator=(const almanac& input) {
    ConvertCommon(*this, input);
    semiMajorAxis = input.value3;
    real9 = input.value4 * kNano;
    real10 = input.value5 * kNano;
    return *this;
}

int Almanac::valid() const {
    // Written so that a NaN fails both comparisons.
    const bool inRange = semiMajorAxis >= kMinSemiMajorAxis && semiMajorAxis <= kMaxSemiMajorAxis;
    return health == 0 && inRange ? 1 : 0;
}

ARawAlmBlock::ARawAlmBlock() : RefCount(kInfo.interfaceRegistryName) {}

ARawAlmBlock& ARawAlmBlock::operator=(const ARawAlmBlock& other) {
    Almanac::operator=(other);
    return *this;
}

ARawAlmBlock::~ARawAlmBlock() = default;

RawAlmBlock::RawAlmBlock(const Almanac* data)
    : RefCount(kInfo.registryName), status_(kInfo.typeCode) {
    if (data != nullptr) {
        Almanac::operator=(*data);
    }
}

RawAlmBlock::RawAlmBlock(const almanac* input)
    : RefCount(kInfo.registryName), status_(kInfo.typeCode) {
    if (input != nullptr) {
        ConvertCommon(*this, *input);
        semiMajorAxis = input->value3 * input->value3;
        real9 = input->value4;
        real10 = input->value5;
    }
}

RawAlmBlock& RawAlmBlock::operator=(const RawAlmBlock& other) {
    RefCount::operator=(other);
    ARawAlmBlock::operator=(other);
    status_ = other.status_;
    stationId_ = other.stationId_;
    return *this;
}

RawAlmBlock::~RawAlmBlock() = default;

NotifyData* RawAlmBlock::Clone() {
    auto* copy = new RawAlmBlock(static_cast<const Almanac*>(this));
    copy->SetStationID(stationId_);
    return copy;
}

double RawAlmBlock::Sec() {
    return 0.0;
}

double RawAlmBlock::RSec() {
    return 0.0;
}

// The operations every block shares, from the class table (framework/BlockOperations.h).

int RawAlmBlock::Serialize(SOArchive& /*archive*/) {
    return Operations::NoByteFormat();
}

int RawAlmBlock::BinarySize() {
    return Operations::NoByteFormat();
}

int RawAlmBlock::Delete() {
    return Operations::Delete(this);
}

void RawAlmBlock::Release() {
    Operations::Release(this);
}

int RawAlmBlock::SetStatus(int status) {
    return Operations::SetStatus(status_, status);
}

int RawAlmBlock::GetStatus() {
    return status_;
}

int RawAlmBlock::GetStationID() {
    return stationId_;
}

int RawAlmBlock::SetStationID(int id) {
    return Operations::SetStationId(stationId_, id);
}
