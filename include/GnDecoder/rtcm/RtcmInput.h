// Moved to GnDecoder/formats/rtcm/RtcmInput.h;
// this header keeps older includes compiling for one release.

#ifndef GNDECODER_RTCM_RTCMINPUT_H_
#define GNDECODER_RTCM_RTCMINPUT_H_

#include "GnDecoder/formats/rtcm/RtcmInput.h"

#endif  // GNDECODER_RTCM_RTCMINPUT_H_
