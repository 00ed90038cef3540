// Helpers of the RTCM tests: frames built from message bodies, a decoder that keeps every
// block it hands on, and damaged copies of streams.

#ifndef GNDECODER_TESTS_RTCM_RTCMTESTSUPPORT_H_
#define GNDECODER_TESTS_RTCM_RTCMTESTSUPPORT_H_

#include <memory>
#include <vector>

#include "GnDecoder/rtcm/RtcmDecoder.h"
#include "support/TestHost.h"

namespace gn::test {

// Every block a decoder handed on, deleted with the collection.
struct CollectedBlocks {
    std::vector<NotifyData*> all;
    ~CollectedBlocks() {
        for (NotifyData* block : all) {
            block->Delete();
        }
    }
    template <class T>
    std::vector<T*> Of() const {
        std::vector<T*> found;
        for (NotifyData* block : all) {
            if (auto* typed = dynamic_cast<T*>(block)) {
                found.push_back(typed);
            }
        }
        return found;
    }
    rtcm::RtcmDecoder::Sink Sink() {
        return [this](NotifyData* block) { all.push_back(block); };
    }
};

inline std::vector<unsigned char> Concatenate(
    const std::vector<std::vector<unsigned char>>& parts) {
    std::vector<unsigned char> out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

}  // namespace gn::test

#endif  // GNDECODER_TESTS_RTCM_RTCMTESTSUPPORT_H_
