// Moved to GnDecoder/io/ByteSource.h (GnDecoder::Io), where every format's byte sources live;
// this header keeps the RTCM names compiling for one release.

#ifndef GNDECODER_FORMATS_RTCM_RTCMINPUT_H_
#define GNDECODER_FORMATS_RTCM_RTCMINPUT_H_

#include <memory>
#include <string>

#include "GnDecoder/io/ByteSource.h"

namespace gn::rtcm {

using RtcmInput = io::ByteSource;
using RtcmInputOptions = io::ByteSourceOptions;

inline bool CheckRtcmInput(const std::string& input, const RtcmInputOptions& options,
                           std::string* error) {
    return io::CheckByteSource(input, options, error);
}

inline std::unique_ptr<RtcmInput> OpenRtcmInput(const std::string& input,
                                                const RtcmInputOptions& options,
                                                std::string* error) {
    return io::OpenByteSource(input, options, error);
}

inline std::unique_ptr<RtcmInput> OpenRtcmInput(const std::string& input, std::string* error,
                                                int timeoutMs = 10000) {
    RtcmInputOptions options;
    options.timeoutMs = timeoutMs;
    return io::OpenByteSource(input, options, error);
}

}  // namespace gn::rtcm

#endif  // GNDECODER_FORMATS_RTCM_RTCMINPUT_H_
