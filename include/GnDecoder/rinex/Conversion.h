// Moved to GnDecoder/formats/rinex/Conversion.h;
// this header keeps older includes compiling for one release.

#ifndef GNDECODER_RINEX_CONVERSION_H_
#define GNDECODER_RINEX_CONVERSION_H_

#include "GnDecoder/formats/rinex/Conversion.h"

#endif  // GNDECODER_RINEX_CONVERSION_H_
