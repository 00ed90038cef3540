// An SVG picture of stored epochs for a person to look at: a polar sky plot of every
// satellite's track (azimuth clockwise from north, elevation from the horizon at the rim to the
// zenith at the centre) beside a chart of each satellite's signal-to-noise value over time.
//
// Thread-safety: a pure function.

#ifndef GNDECODER_TOOLS_GNRECORD_SKYPLOT_H_
#define GNDECODER_TOOLS_GNRECORD_SKYPLOT_H_

#include <string>
#include <string_view>
#include <vector>

#include "RecordBlocks.h"

namespace gn::record {

// A whole SVG document. Satellite identifiers up to 37 are drawn as GPS, higher ones as
// GLONASS. Long runs are thinned to at most about 360 points per track.
std::string SkyPlotSvg(const std::vector<EpochSample>& epochs, std::string_view title);

}  // namespace gn::record

#endif  // GNDECODER_TOOLS_GNRECORD_SKYPLOT_H_
