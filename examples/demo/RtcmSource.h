// The demo's --rtcm source: an RTCM 3 stream (a file, - or an NTRIP caster) decoded into
// blocks in place of the simulated receiver.
//
// Thread-safety: the source runs on the thread that calls it.

#ifndef GNDECODER_EXAMPLES_DEMO_RTCMSOURCE_H_
#define GNDECODER_EXAMPLES_DEMO_RTCMSOURCE_H_

#include <optional>
#include <string>

#include "Demo.h"

namespace gn::demo {

// Decodes `input` when called; `referenceGpsSeconds` is the approximate time of the stream.
BlockSource RtcmBlockSource(const std::string& input, std::optional<double> referenceGpsSeconds);

}  // namespace gn::demo

#endif  // GNDECODER_EXAMPLES_DEMO_RTCMSOURCE_H_
