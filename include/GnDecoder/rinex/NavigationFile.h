// Moved to GnDecoder/formats/rinex/NavigationFile.h;
// this header keeps older includes compiling for one release.

#ifndef GNDECODER_RINEX_NAVIGATIONFILE_H_
#define GNDECODER_RINEX_NAVIGATIONFILE_H_

#include "GnDecoder/formats/rinex/NavigationFile.h"

#endif  // GNDECODER_RINEX_NAVIGATIONFILE_H_
