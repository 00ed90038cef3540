// Where an RTCM 3 stream comes from: a file, standard input ("-") or an NTRIP caster
// ("ntrip://user:password@host:port/mount"), read in chunks.
//
// Thread-safety: one input per reader thread.

#ifndef GNDECODER_RTCM_RTCMINPUT_H_
#define GNDECODER_RTCM_RTCMINPUT_H_

#include <memory>
#include <span>
#include <string>

#include "GnDecoder/Export.h"

namespace gn::rtcm {

class GNDECODER_EXPORT RtcmInput {
public:
    virtual ~RtcmInput();
    // Bytes into `buffer`: their count, 0 at the end of the stream, -1 on an error (Error()).
    virtual long Read(std::span<unsigned char> buffer) = 0;
    const std::string& Error() const { return error_; }
    // The input as messages may name it (an NTRIP URL without its credentials).
    const std::string& Name() const { return name_; }

protected:
    std::string error_;
    std::string name_;
};

// Opens `input`; null, with `error` set, when it cannot be opened or the caster refuses.
GNDECODER_EXPORT std::unique_ptr<RtcmInput> OpenRtcmInput(const std::string& input,
                                                          std::string* error,
                                                          int timeoutMs = 10000);

}  // namespace gn::rtcm

#endif  // GNDECODER_RTCM_RTCMINPUT_H_
