// Every public declaration of the RINEX component (GnDecoder::Rinex), the core included.

#ifndef GNDECODER_GNDECODERRINEX_H_
#define GNDECODER_GNDECODERRINEX_H_

#include "GnDecoder/GnDecoder.h"

#include "GnDecoder/rinex/Conversion.h"
#include "GnDecoder/rinex/EphemerisFields.h"
#include "GnDecoder/rinex/EpochSignals.h"
#include "GnDecoder/rinex/NavigationFile.h"
#include "GnDecoder/rinex/ObservationFile.h"
#include "GnDecoder/rinex/RinexError.h"
#include "GnDecoder/rinex/SatelliteId.h"
#include "GnDecoder/rinex/SignalTable.h"

#endif  // GNDECODER_GNDECODERRINEX_H_
