// Moved to GnDecoder/formats/rinex/ObservationFile.h;
// this header keeps older includes compiling for one release.

#ifndef GNDECODER_RINEX_OBSERVATIONFILE_H_
#define GNDECODER_RINEX_OBSERVATIONFILE_H_

#include "GnDecoder/formats/rinex/ObservationFile.h"

#endif  // GNDECODER_RINEX_OBSERVATIONFILE_H_
