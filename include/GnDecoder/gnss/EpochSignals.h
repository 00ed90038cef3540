// What the writers of epochs (RINEX and RTCM 3 alike) share: which epochs of a record file
// they write, and which signal type holds each band of a satellite.
//
// One epoch per instant: a record file holds a quality-processed copy of an epoch right after
// it (and a source may repeat an epoch); the first epoch of an instant is written, an epoch
// with the time of the epoch accepted before it is a repeat, counted and not written again.
//
// An epoch built in memory records it in its mode table; an epoch loaded from a record has no
// mode table (records do not keep it), so the band's signal is then the first type of the
// epoch's availability list in that band that the signal table maps for the satellite's
// system. Readers list types band by band in the table's order of precedence, so that a mixed
// epoch (GPS 2X and GLONASS 2C in the L2C band) keeps each system's signal.
//
// Example:
//   gn::EpochInstants instants;
//   if (instants.IsRepeat(epoch)) { ++repeats; return; }
//   const gn::EpochSignals signals(epoch, table);
//   ObsType type = signals.TypeOf(i, gn::System::kGlonass, FreqL2C);  // Obs12: 2C
//
// Thread-safety: one object per stream of epochs, used by one thread at a time.

#ifndef GNDECODER_GNSS_EPOCHSIGNALS_H_
#define GNDECODER_GNSS_EPOCHSIGNALS_H_

#include "GnDecoder/Export.h"
#include "GnDecoder/gnss/Satellites.h"
#include "GnDecoder/gnss/SignalTable.h"
#include "GnDecoder/observations/RawObsBlock.h"

namespace gn {

class GNDECODER_EXPORT EpochInstants {
public:
    // True when `epoch` has the time (week and seconds) of the epoch accepted before it;
    // otherwise `epoch` is accepted and the answer is false.
    bool IsRepeat(ARawObsBlock& epoch);

private:
    bool accepted_ = false;
    int week_ = 0;
    double seconds_ = 0.0;
};

class GNDECODER_EXPORT EpochSignals {
public:
    EpochSignals(ARawObsBlock& epoch, const SignalTable& table);

    // The signal type of `band` (0 to 4) of satellite `i`, always one that `system` has in the
    // table; kObsUnset when none.
    ObsType TypeOf(int i, System system, int band) const;

private:
    // `type` when `system` has it, else the system's own type of the same band.
    ObsType OwnType(System system, ObsType type) const;

    ARawObsBlock& epoch_;
    const SignalTable& table_;
    ObsType listed_[2][kBandCount];
    // OwnType per system (GPS, GLONASS) and type, looked up once per epoch on first use.
    mutable ObsType own_[2][kObsTypeCount];
};

}  // namespace gn

#endif  // GNDECODER_GNSS_EPOCHSIGNALS_H_
