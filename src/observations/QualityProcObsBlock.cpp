#include "GnDecoder/observations/QualityProcObsBlock.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <optional>
#include <span>
#include <typeinfo>

#include "GnDecoder/framework/BlockClasses.h"
#include "GnDecoder/framework/RecordFormat.h"
#include "framework/BlockOperations.h"
#include "framework/RecordIo.h"
#include "observations/ObsTables.h"

static_assert(sizeof(QualityProcObsBlock) == 7808, "the layout of earlier headers");

namespace {

using gn::detail::CopyTable;
using gn::detail::ReadSlot;
using gn::detail::ShiftDown;
using gn::detail::WriteSlot;

constexpr const gn::BlockClassInfo& kInfo = gn::BlockClass("QualityProcObsBlock");
using Operations = gn::detail::BlockOperations<gn::detail::RowIndex("QualityProcObsBlock")>;

// A local copy: passing the class constant by reference would make it a unique symbol.
constexpr int kSlots = RawObsBlock::kMaxSatellites;

// Quality payload, by the record rule (RecordLayout.h): per satellite 52 bytes in versions 1
// and 2 (seven values), 68 in version 3 (the NL1 pair added); the receiver clock from version
// 2 on.
static_assert(gn::QualityPayloadLength(3, 1) == 8 * 8 + 4 + 8);  // eight doubles, a count
static_assert(gn::QualityPayloadLength(1, 1) == 6 * 8 + 4);

}  // namespace

QualityResults::~QualityResults() = default;

AQualityProcObsBlock::~AQualityProcObsBlock() = default;

QualityProcObsBlock::QualityProcObsBlock() : RefCount(kInfo.registryName) {
    ZeroResults();
}

QualityProcObsBlock::QualityProcObsBlock(ARawObsBlock* source)
    : RefCount(kInfo.registryName), RawObsBlock(source) {
    ZeroResults();
}

QualityProcObsBlock& QualityProcObsBlock::operator=(const QualityProcObsBlock& other) {
    if (this == &other) {
        return *this;
    }
    if (typeid(*this) == typeid(QualityProcObsBlock)) {
        RefCount::operator=(other);
        RawObsBlock::operator=(other);
    }
    CopyResults(other);
    return *this;
}

QualityProcObsBlock::~QualityProcObsBlock() = default;

void QualityProcObsBlock::ZeroResults() {
    std::fill(std::begin(ambNW_), std::end(ambNW_), 0.0);
    std::fill(std::begin(variNW_), std::end(variNW_), 0.0);
    std::fill(std::begin(chi2NW_), std::end(chi2NW_), 0.0);
    std::fill(std::begin(numNW_), std::end(numNW_), 0u);
    std::fill(std::begin(secsNW_), std::end(secsNW_), 0.0);
    std::fill(std::begin(ambNC_), std::end(ambNC_), 0.0);
    std::fill(std::begin(variNC_), std::end(variNC_), 0.0);
    std::fill(std::begin(ambNL1_), std::end(ambNL1_), 0.0);
    std::fill(std::begin(variNL1_), std::end(variNL1_), 0.0);
    rcvClock_ = 0.0;
}

void QualityProcObsBlock::CopyResults(const QualityProcObsBlock& other) {
    CopyTable(ambNW_, other.ambNW_);
    CopyTable(variNW_, other.variNW_);
    CopyTable(chi2NW_, other.chi2NW_);
    CopyTable(numNW_, other.numNW_);
    CopyTable(secsNW_, other.secsNW_);
    CopyTable(ambNC_, other.ambNC_);
    CopyTable(variNC_, other.variNC_);
    CopyTable(ambNL1_, other.ambNL1_);
    CopyTable(variNL1_, other.variNL1_);
    rcvClock_ = other.rcvClock_;
}

int QualityProcObsBlock::ResultCount() {
    return std::clamp(NumSat(), 0, kSlots);
}

NotifyData* QualityProcObsBlock::Clone() {
    auto* copy = new QualityProcObsBlock();
    copy->CopyResults(*this);
    return RawObsBlock::Clone(static_cast<RawObsBlock*>(copy));
}

int QualityProcObsBlock::Delete() {
    return Operations::Delete(this);
}

void QualityProcObsBlock::Release() {
    Operations::Release(this);
}

void QualityProcObsBlock::Rem(int id) {
    const int satellites = ResultCount();
    for (int k = 0; k < satellites; ++k) {
        if (IdRead(k) == id) {
            ShiftDown(ambNW_, k, satellites);
            ShiftDown(variNW_, k, satellites);
            ShiftDown(chi2NW_, k, satellites);
            ShiftDown(numNW_, k, satellites);
            ShiftDown(secsNW_, k, satellites);
            ShiftDown(ambNC_, k, satellites);
            ShiftDown(variNC_, k, satellites);
            ShiftDown(ambNL1_, k, satellites);
            ShiftDown(variNL1_, k, satellites);
            RemItem(k);
            return;
        }
    }
}

void QualityProcObsBlock::RemoveDoubleL1Frequency(bool /*remove*/) {}

int QualityProcObsBlock::Serialize(SOArchive& archive) {
    auto payload = [this](auto&& field, unsigned short version, int slots) {
        if (version >= 1) {
            for (int i = 0; i < slots; ++i) {
                field(ambNW_[i]);
                field(variNW_[i]);
                field(chi2NW_[i]);
                field(numNW_[i]);
                field(secsNW_[i]);
                field(ambNC_[i]);
                field(variNC_[i]);
                if (version >= 3) {
                    field(ambNL1_[i]);
                    field(variNL1_[i]);
                }
            }
        }
        if (version >= 2) {
            field(rcvClock_);
        }
    };
    // The observation record first; a load goes on only past a whole one, a store stores both.
    const int observation = RawObsBlock::Serialize(archive);
    if (archive.mode == SOArchive::kLoad && observation != 1) {
        return 0;
    }
    const int slots = ResultCount();
    const int quality = gn::detail::SerializeRecord(
        archive, gn::kQualityProcObsBlockRecord,
        gn::QualityPayloadLength(gn::kQualityProcObsBlockRecord.currentVersion, slots),
        [slots](unsigned short version, std::span<const unsigned char> /*available*/) {
            return gn::detail::PayloadLength{gn::RecordStatus::kAccepted,
                                             gn::QualityPayloadLength(version, slots)};
        },
        [&](auto&& field, unsigned short version) { payload(field, version, slots); });
    return observation == 1 && quality == 1 ? 1 : 0;
}

int QualityProcObsBlock::BinarySize() {
    const auto quality = static_cast<int>(
        gn::kEnvelopeHeaderSize +
        gn::QualityPayloadLength(gn::kQualityProcObsBlockRecord.currentVersion, ResultCount()));
    return RawObsBlock::BinarySize() + quality;
}

double QualityProcObsBlock::ambNW(unsigned char slot) const {
    return ReadSlot(ambNW_, slot);
}
void QualityProcObsBlock::ambNWW(unsigned char slot, double value) {
    WriteSlot(ambNW_, slot, value);
}
double QualityProcObsBlock::variNW(unsigned char slot) const {
    return ReadSlot(variNW_, slot);
}
void QualityProcObsBlock::variNWW(unsigned char slot, double value) {
    WriteSlot(variNW_, slot, value);
}
double QualityProcObsBlock::chi2NW(unsigned char slot) const {
    return ReadSlot(chi2NW_, slot);
}
void QualityProcObsBlock::chi2NWW(unsigned char slot, double value) {
    WriteSlot(chi2NW_, slot, value);
}
unsigned int QualityProcObsBlock::numNW(unsigned char slot) const {
    return ReadSlot(numNW_, slot);
}
void QualityProcObsBlock::numNWW(unsigned char slot, unsigned int value) {
    WriteSlot(numNW_, slot, value);
}
double QualityProcObsBlock::secsNW(unsigned char slot) const {
    return ReadSlot(secsNW_, slot);
}
void QualityProcObsBlock::secsNWW(unsigned char slot, double value) {
    WriteSlot(secsNW_, slot, value);
}
double QualityProcObsBlock::ambNC(unsigned char slot) const {
    return ReadSlot(ambNC_, slot);
}
void QualityProcObsBlock::ambNCW(unsigned char slot, double value) {
    WriteSlot(ambNC_, slot, value);
}
double QualityProcObsBlock::variNC(unsigned char slot) const {
    return ReadSlot(variNC_, slot);
}
void QualityProcObsBlock::variNCW(unsigned char slot, double value) {
    WriteSlot(variNC_, slot, value);
}
double QualityProcObsBlock::ambNL1(unsigned char slot) const {
    return ReadSlot(ambNL1_, slot);
}
void QualityProcObsBlock::ambNL1W(unsigned char slot, double value) {
    WriteSlot(ambNL1_, slot, value);
}
double QualityProcObsBlock::variNL1(unsigned char slot) const {
    return ReadSlot(variNL1_, slot);
}
void QualityProcObsBlock::variNL1W(unsigned char slot, double value) {
    WriteSlot(variNL1_, slot, value);
}
double QualityProcObsBlock::rcvClock() const {
    return rcvClock_;
}
void QualityProcObsBlock::rcvClockW(double value) {
    rcvClock_ = value;
}
