// Moved to GnDecoder/io/NtripClient.h (GnDecoder::Io); this header keeps the RTCM names
// compiling for one release.

#ifndef GNDECODER_FORMATS_RTCM_NTRIPCLIENT_H_
#define GNDECODER_FORMATS_RTCM_NTRIPCLIENT_H_

#include "GnDecoder/io/NtripClient.h"

namespace gn::rtcm {

using io::NtripClient;
using io::NtripUrl;
using io::ParseNtripUrl;

}  // namespace gn::rtcm

#endif  // GNDECODER_FORMATS_RTCM_NTRIPCLIENT_H_
