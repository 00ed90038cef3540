// Moved to GnDecoder/formats/rtcm/RtcmFramer.h;
// this header keeps older includes compiling for one release.

#ifndef GNDECODER_RTCM_RTCMFRAMER_H_
#define GNDECODER_RTCM_RTCMFRAMER_H_

#include "GnDecoder/formats/rtcm/RtcmFramer.h"

#endif  // GNDECODER_RTCM_RTCMFRAMER_H_
