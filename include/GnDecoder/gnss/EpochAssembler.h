// What every decoder does when it fills a RawObsBlock (the readers' side; EpochSignals.h is
// the writers'): one signal per band and satellite, the one the signal table ranks first; the
// availability list of the signal types the epoch holds, band by band in the table's order
// (writers of loaded epochs rely on that order); and the L2C flag, set when the list holds a
// type of the L2C band, so that users of the epoch take L2C where a satellite has it and fall
// back to L2 elsewhere.
//
// Example:
//   gn::EpochAssembler assembler(table);   // once per stream
//   assembler.Clear();                     // per epoch
//   gn::BandChoice choice;                 // per satellite
//   for (signal : satellite) { choice.Offer(band, table.Rank(system, code)); }
//   ... keep the signals whose rank choice.Rank(band) is, and assembler.Use(type) for each ...
//   assembler.WriteTypes(epoch);           // the availability list and the L2C flag
//   if (assembler.Listed(type)) { epoch.CodeWrite(i, type, metres); }
//
// Nothing allocates after construction. Thread-safety: one object per stream, used by one
// thread at a time.

#ifndef GNDECODER_GNSS_EPOCHASSEMBLER_H_
#define GNDECODER_GNSS_EPOCHASSEMBLER_H_

#include <array>
#include <cstddef>

#include "GnDecoder/Export.h"
#include "GnDecoder/gnss/SignalTable.h"
#include "GnDecoder/observations/RawObsBlock.h"

namespace gn {

// The signal a satellite keeps in each band: the lowest rank wins, the first offered among
// equal ranks.
class BandChoice {
public:
    // Offers a signal of `band` (0 to 4) with `rank` (0 or more); true when it now holds the
    // band, false when a signal offered before holds it.
    bool Offer(int band, int rank) {
        int& held = rank_[static_cast<std::size_t>(band)];
        if (held >= 0 && held <= rank) {
            return false;
        }
        held = rank;
        return true;
    }
    // The rank of the signal holding `band`; -1 when none was offered.
    int Rank(int band) const { return rank_[static_cast<std::size_t>(band)]; }

private:
    std::array<int, kBandCount> rank_{-1, -1, -1, -1, -1};
};

class GNDECODER_EXPORT EpochAssembler {
public:
    explicit EpochAssembler(const SignalTable& table);

    // Starts an epoch: no signal type held yet.
    void Clear() {
        used_.fill(false);
        listed_.fill(false);
    }
    // The epoch holds a value of signal type `type`.
    void Use(ObsType type) { used_[static_cast<std::size_t>(type)] = true; }
    // Writes the availability list (the types used, band by band in the table's order, at
    // most RawObsBlock::kMaxObsTypes) and the L2C flag into `epoch`.
    void WriteTypes(RawObsBlock& epoch);
    // After WriteTypes: `type` is in the availability list (the epoch keeps values of listed
    // types only).
    bool Listed(ObsType type) const { return listed_[static_cast<std::size_t>(type)]; }

private:
    // Every signal type of the table, band by band, each band's in the table's order.
    std::array<ObsType, kObsTypeCount> order_{};
    std::size_t orderSize_ = 0;
    std::array<bool, kObsTypeCount> used_{};
    std::array<bool, kObsTypeCount> listed_{};
};

}  // namespace gn

#endif  // GNDECODER_GNSS_EPOCHASSEMBLER_H_
