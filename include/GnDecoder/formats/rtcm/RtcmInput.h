// Where an RTCM 3 stream comes from: a file, standard input ("-") or an NTRIP caster
// ("ntrip://user:password@host:port/mount"), read in chunks.
//
// Thread-safety: one input per reader thread.

#ifndef GNDECODER_FORMATS_RTCM_RTCMINPUT_H_
#define GNDECODER_FORMATS_RTCM_RTCMINPUT_H_

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "GnDecoder/Export.h"

namespace gn::rtcm {

class GNDECODER_EXPORT RtcmInput {
public:
    virtual ~RtcmInput();
    // Bytes into `buffer`: their count, 0 at the end of the stream or when the stop request
    // ended the wait, -1 on an error (Error()).
    virtual long Read(std::span<unsigned char> buffer) = 0;
    const std::string& Error() const { return error_; }
    // The input as messages may name it (an NTRIP URL without its credentials).
    const std::string& Name() const { return name_; }

protected:
    std::string error_;
    std::string name_;
};

struct RtcmInputOptions {
    // NTRIP: the limit for connecting plus the answer's header, and for each read.
    int timeoutMs = 10000;
    // NTRIP: the password, in place of one in the URL (which then needs a user).
    std::optional<std::string> password;
    // Asked in every wait (at least ten times a second, and at once after a signal): true
    // ends it, so that Open fails and Read gives 0. Empty: never.
    std::function<bool()> stopRequested;
};

// Checks what `input` names, and the options with it, without opening it: false, with `error`
// set, for an ntrip:// URL that does not parse or has a password but no user, and for a URL
// of another scheme ("http://..."), which is no file name.
GNDECODER_EXPORT bool CheckRtcmInput(const std::string& input, const RtcmInputOptions& options,
                                     std::string* error);

// Opens `input`; null, with `error` set, when its name is bad (CheckRtcmInput), it cannot
// be opened, the caster refuses, or the stop request came first.
GNDECODER_EXPORT std::unique_ptr<RtcmInput> OpenRtcmInput(const std::string& input,
                                                          const RtcmInputOptions& options,
                                                          std::string* error);
GNDECODER_EXPORT std::unique_ptr<RtcmInput> OpenRtcmInput(const std::string& input,
                                                          std::string* error,
                                                          int timeoutMs = 10000);

}  // namespace gn::rtcm

#endif  // GNDECODER_FORMATS_RTCM_RTCMINPUT_H_
