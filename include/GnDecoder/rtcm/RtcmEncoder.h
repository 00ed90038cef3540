// Moved to GnDecoder/formats/rtcm/RtcmEncoder.h;
// this header keeps older includes compiling for one release.

#ifndef GNDECODER_RTCM_RTCMENCODER_H_
#define GNDECODER_RTCM_RTCMENCODER_H_

#include "GnDecoder/formats/rtcm/RtcmEncoder.h"

#endif  // GNDECODER_RTCM_RTCMENCODER_H_
