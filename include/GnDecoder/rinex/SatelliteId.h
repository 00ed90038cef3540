// Moved to GnDecoder/gnss/Satellites.h;
// this header keeps older includes compiling for one release.

#ifndef GNDECODER_RINEX_SATELLITEID_H_
#define GNDECODER_RINEX_SATELLITEID_H_

#include "GnDecoder/gnss/Satellites.h"

namespace gn::rinex {

using gn::GlonassG1Frequency;
using gn::GlonassG2Frequency;
using gn::IsGlonassChannel;
using gn::kGlonassIdOffset;
using gn::kGlonassMaxChannel;
using gn::kGlonassMaxSlot;
using gn::kGlonassMinChannel;
using gn::kGpsMaxPrn;
using gn::ParseSatellite;
using gn::SatelliteId;
using gn::SatelliteName;
using gn::SatelliteNumber;
using gn::System;
using gn::SystemLetter;
using gn::SystemOfId;
using gn::SystemOfLetter;

}  // namespace gn::rinex

#endif  // GNDECODER_RINEX_SATELLITEID_H_
