// Helpers of the RTCM tests: epochs with every value set, a decoder sink that keeps every
// block it hands on, and streams joined from parts.

#ifndef GNDECODER_TESTS_RTCM_RTCMTESTSUPPORT_H_
#define GNDECODER_TESTS_RTCM_RTCMTESTSUPPORT_H_

#include <algorithm>
#include <memory>
#include <vector>

#include "GnDecoder/formats/rtcm/RtcmDecoder.h"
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

constexpr double kWeek = 1709;
constexpr double kSecond = 604784.0;  // Saturday 2012/10/13, 23:59:44

struct Observation {
    int id;
    int frequencyId;
    ObsType type;
    double code;
    double phase;
    double doppler;
    float snr;
    int lli;
};

// An epoch of week kWeek with every value of `values` set.
inline std::unique_ptr<RawObsBlock> Epoch(double second, const std::vector<Observation>& values) {
    auto block = std::make_unique<RawObsBlock>();
    block->WeekWrite(static_cast<int>(kWeek));
    block->SecWrite(second);
    std::vector<ObsType> types;
    std::vector<int> ids;
    for (const Observation& value : values) {
        if (std::find(types.begin(), types.end(), value.type) == types.end()) {
            types.push_back(value.type);
        }
        auto at = std::find(ids.begin(), ids.end(), value.id);
        const int index = static_cast<int>(at - ids.begin());
        if (at == ids.end()) {
            ids.push_back(value.id);
        }
        block->IdWrite(index, value.id);
        block->FreqIdWrite(index, value.frequencyId);
        block->CodeWrite(index, value.type, value.code);
        block->PhaseWrite(index, value.type, value.phase);
        block->DopplerWrite(index, value.type, value.doppler);
        block->SNRWrite(index, value.type, value.snr);
        block->LliWrite(index, value.type, value.lli);
    }
    block->AvailFreqTypesWrite(static_cast<int>(types.size()), types.data());
    block->NumSatWrite(static_cast<int>(ids.size()));
    return block;
}

// GPS and GLONASS satellites with signals on several bands.
inline std::vector<Observation> Sample() {
    return {
        {1, 0, ObsC1, 24922227.578, 130967156.067, 3694.043, 35.5F, 0},
        {1, 0, ObsP2, 24922248.613, 102051918.206, 2878.4, 19.25F, 0},
        {1, 0, Obs14, 24922248.379, 102051918.209, 2878.4, 39.5F, 0},
        {1, 0, Obs18, 24922250.090, 97800269.704, 2758.5, 43.0F, 0},
        {3, 0, ObsC1, 20049697.695, 105361698.464, -729.375, 53.0F, 0},
        {50, -2, ObsC1, 23196803.094, 123868945.364, -3665.058, 41.75F, 0},
        {50, -2, ObsP1, 23196801.195, 123868981.381, -3665.058, 40.5F, 0},
        {50, -2, ObsP2, 23196814.586, 96342516.910, -2850.6, 36.5F, 0},
        {61, 2, ObsC1, 21196051.000, 113344926.256, -3328.418, 50.75F, 0},
    };
}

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
