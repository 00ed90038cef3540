// Every public declaration of the RTCM 3 component (GnDecoder::Rtcm), the core and the RINEX
// conventions included.

#ifndef GNDECODER_GNDECODERRTCM_H_
#define GNDECODER_GNDECODERRTCM_H_

#include "GnDecoder/GnDecoder.h"
#include "GnDecoder/GnDecoderRinex.h"
#include "GnDecoder/rtcm/NtripClient.h"
#include "GnDecoder/rtcm/RtcmDecoder.h"
#include "GnDecoder/rtcm/RtcmEncoder.h"
#include "GnDecoder/rtcm/RtcmFramer.h"
#include "GnDecoder/rtcm/RtcmInput.h"

#endif  // GNDECODER_GNDECODERRTCM_H_
