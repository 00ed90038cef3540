// Every public declaration of the RTCM 3 component (GnDecoder::Rtcm), the core (its satellites
// and signals included).

#ifndef GNDECODER_GNDECODERRTCM_H_
#define GNDECODER_GNDECODERRTCM_H_

#include "GnDecoder/GnDecoder.h"
#include "GnDecoder/formats/rtcm/Conversion.h"
#include "GnDecoder/formats/rtcm/NtripClient.h"
#include "GnDecoder/formats/rtcm/RtcmDecoder.h"
#include "GnDecoder/formats/rtcm/RtcmEncoder.h"
#include "GnDecoder/formats/rtcm/RtcmFramer.h"
#include "GnDecoder/formats/rtcm/RtcmInput.h"

#endif  // GNDECODER_GNDECODERRTCM_H_
