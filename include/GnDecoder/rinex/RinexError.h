// Moved to GnDecoder/formats/rinex/RinexError.h;
// this header keeps older includes compiling for one release.

#ifndef GNDECODER_RINEX_RINEXERROR_H_
#define GNDECODER_RINEX_RINEXERROR_H_

#include "GnDecoder/formats/rinex/RinexError.h"

#endif  // GNDECODER_RINEX_RINEXERROR_H_
