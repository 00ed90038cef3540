#include "GnDecoder/gnss/EpochSignals.h"

#include <algorithm>

namespace gn {
namespace {

// A representative signal type of each band: ModeRead of any type of a band gives its mode.
constexpr ObsType kBandTypes[kBandCount] = {ObsC1, ObsP1, ObsP2, Obs12, Obs16};
// An entry of the own-type cache not looked up yet.
constexpr ObsType kNotLookedUp = static_cast<ObsType>(-2);

}  // namespace

bool EpochInstants::IsRepeat(ARawObsBlock& epoch) {
    const int week = epoch.Week();
    const double seconds = epoch.Sec();
    if (accepted_ && week == week_ && seconds == seconds_) {
        return true;
    }
    accepted_ = true;
    week_ = week;
    seconds_ = seconds;
    return false;
}

EpochSignals::EpochSignals(ARawObsBlock& epoch, const SignalTable& table)
    : epoch_(epoch), table_(table) {
    std::fill(&own_[0][0], &own_[0][0] + 2 * kObsTypeCount, kNotLookedUp);
    const int listed = std::clamp(epoch.NumFreq(), 0, int{RawObsBlock::kMaxObsTypes});
    const ObsType* types = epoch.AvailFreqTypes();
    for (System system : {System::kGps, System::kGlonass}) {
        ObsType* row = listed_[system == System::kGps ? 0 : 1];
        std::fill(row, row + kBandCount, kObsUnset);
        for (int k = 0; k < listed; ++k) {
            const FreqType band = SignalTable::BandOf(types[k]);
            if (band == FreqNone || row[band] != kObsUnset ||
                table.CodeOf(system, types[k]).empty()) {
                continue;
            }
            row[band] = types[k];
        }
        // A band listed only under another system's type (the list holds at most five) still
        // holds this system's values.
        for (int k = 0; k < listed; ++k) {
            const FreqType band = SignalTable::BandOf(types[k]);
            if (band != FreqNone && row[band] == kObsUnset) {
                row[band] = OwnType(system, types[k]);
            }
        }
    }
}

ObsType EpochSignals::TypeOf(int i, System system, int band) const {
    const ObsType mode = epoch_.ModeRead(i, kBandTypes[band]);
    if (mode >= 0 && mode < kObsTypeCount) {
        return OwnType(system, mode);
    }
    return listed_[system == System::kGps ? 0 : 1][band];
}

ObsType EpochSignals::OwnType(System system, ObsType type) const {
    if (type < 0 || type >= kObsTypeCount) {
        return kObsUnset;
    }
    ObsType& own = own_[system == System::kGps ? 0 : 1][type];
    if (own == kNotLookedUp) {
        // The table names the system's own signal of the band (a GLONASS value written under
        // GPS Obs14 is GLONASS L2C, Obs12).
        own = !table_.CodeOf(system, type).empty()
                  ? type
                  : table_.TypeOf(system, table_.SignalOf(system, type));
    }
    return own;
}

}  // namespace gn
