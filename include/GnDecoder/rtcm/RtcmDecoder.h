// Moved to GnDecoder/formats/rtcm/RtcmDecoder.h;
// this header keeps older includes compiling for one release.

#ifndef GNDECODER_RTCM_RTCMDECODER_H_
#define GNDECODER_RTCM_RTCMDECODER_H_

#include "GnDecoder/formats/rtcm/RtcmDecoder.h"

#endif  // GNDECODER_RTCM_RTCMDECODER_H_
