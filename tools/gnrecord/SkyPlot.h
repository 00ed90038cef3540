// An SVG picture of stored epochs for a person to look at: a polar sky plot of every
// satellite's track (azimuth clockwise from north, elevation from the horizon at the rim to the
// zenith at the centre) beside a chart of each satellite's signal-to-noise value over time,
// with one legend entry per satellite.
//
// Thread-safety: one thread per object; SkyPlotSvg is a pure function.

#ifndef GNDECODER_TOOLS_GNRECORD_SKYPLOT_H_
#define GNDECODER_TOOLS_GNRECORD_SKYPLOT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "RecordBlocks.h"

namespace gn::record {

// Keeps an evenly thinned selection of a stream of epochs in fixed memory (at most about
// twice as many as a plot shows), leaving out epochs with an impossible time.
class EpochThinner {
public:
    void Add(EpochSample epoch);

    const std::vector<EpochSample>& Epochs() const { return kept_; }
    std::uint64_t Seen() const { return seen_; }
    std::uint64_t Skipped() const { return skipped_; }

private:
    std::vector<EpochSample> kept_;
    std::uint64_t seen_ = 0;  // epochs offered, skipped ones included
    std::uint64_t skipped_ = 0;
    std::uint64_t stride_ = 1;
    std::uint64_t plausible_ = 0;
};

struct SkyPlot {
    std::string svg;            // a whole SVG document
    std::uint64_t skipped = 0;  // satellite values left out: impossible directions, NaN, ...
    // What the picture leaves out for want of values, as the picture says it: "3 satellites
    // without elevation/azimuth left out".
    std::vector<std::string> leftOut;
};

// Satellite identifiers up to 37 are drawn as GPS, higher ones as GLONASS. Long runs are
// thinned to at most about 360 points per track. Without epochs the picture says so.
// Values the epochs do not hold are not drawn: a direction of elevation and azimuth both 0
// (RINEX and RTCM 3 carry none; drawn, it would put the satellite on the north horizon) and a
// signal-to-noise value of 0. Satellites left without a track or a line are counted in
// `leftOut`, which the picture shows too.
SkyPlot SkyPlotSvg(const std::vector<EpochSample>& epochs, std::string_view title);

}  // namespace gn::record

#endif  // GNDECODER_TOOLS_GNRECORD_SKYPLOT_H_
