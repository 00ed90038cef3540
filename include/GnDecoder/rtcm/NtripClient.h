// Moved to GnDecoder/formats/rtcm/NtripClient.h;
// this header keeps older includes compiling for one release.

#ifndef GNDECODER_RTCM_NTRIPCLIENT_H_
#define GNDECODER_RTCM_NTRIPCLIENT_H_

#include "GnDecoder/formats/rtcm/NtripClient.h"

#endif  // GNDECODER_RTCM_NTRIPCLIENT_H_
