#include "GnDecoder/gnss/EpochAssembler.h"

#include <algorithm>

namespace gn {

EpochAssembler::EpochAssembler(const SignalTable& table) {
    for (int band = 0; band < kBandCount; ++band) {
        for (const SignalEntry& row : table.Entries()) {
            const auto end = order_.begin() + static_cast<std::ptrdiff_t>(orderSize_);
            if (static_cast<int>(SignalTable::BandOf(row.type)) == band &&
                std::find(order_.begin(), end, row.type) == end) {
                order_[orderSize_++] = row.type;
            }
        }
    }
}

void EpochAssembler::WriteTypes(RawObsBlock& epoch) {
    ObsType available[RawObsBlock::kMaxObsTypes];
    int listed = 0;
    bool l2c = false;
    for (std::size_t k = 0; k < orderSize_ && listed < RawObsBlock::kMaxObsTypes; ++k) {
        const ObsType type = order_[k];
        if (used_[static_cast<std::size_t>(type)]) {
            available[listed++] = type;
            listed_[static_cast<std::size_t>(type)] = true;
            l2c = l2c || SignalTable::BandOf(type) == FreqL2C;
        }
    }
    epoch.AvailFreqTypesWrite(listed, available);
    epoch.SetL2CsWithLegacyFallback(l2c);
}

}  // namespace gn
