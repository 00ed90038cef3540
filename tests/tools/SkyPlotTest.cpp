// The SVG picture: a well-formed document with one group per satellite.

#include "SkyPlot.h"

#include "SvgCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gn::record {
namespace {

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

std::vector<EpochSample> Pass(int epochs) {
    std::vector<EpochSample> samples;
    for (int i = 0; i < epochs; ++i) {
        EpochSample epoch{2400, 345600.0 + i, {}};
        epoch.satellites.push_back({5, 0, 10.0 + i * 0.01, 120.0 + i * 0.02, 40.0});
        epoch.satellites.push_back({45, -3, 60.0, 300.0 - i * 0.01, 47.5});
        samples.push_back(epoch);
    }
    return samples;
}

TEST(SkyPlot, WritesWellFormedSvg) {
    struct Case {
        const char* name;
        std::vector<EpochSample> epochs;
        std::size_t groups;
    };
    const Case cases[] = {
        {"no epochs", {}, 0},
        {"one epoch", Pass(1), 2},
        {"an hour, thinned", Pass(3600), 2},
    };
    for (const Case& c : cases) {
        const std::string svg = SkyPlotSvg(c.epochs, "demo <run> & \"test\"");
        std::string problem;
        EXPECT_TRUE(gn::test::WellFormedSvg(svg, problem)) << c.name << ": " << problem;
        EXPECT_EQ(svg.rfind("<?xml", 0), 0u) << c.name;
        EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
        EXPECT_EQ(Count(svg, "<g id="), c.groups) << c.name;
        EXPECT_NE(svg.find("demo &lt;run&gt; &amp; &quot;test&quot;"), std::string::npos);
    }
}

TEST(SkyPlot, NamesGpsAndGlonassSatellites) {
    const std::string svg = SkyPlotSvg(Pass(10), "t");
    EXPECT_NE(svg.find("<g id=\"G05\">"), std::string::npos);
    EXPECT_NE(svg.find("<g id=\"R08\">"), std::string::npos);
    // Each satellite: a sky track and a signal-to-noise line.
    EXPECT_EQ(Count(svg, "<polyline"), 4u);
}

TEST(SkyPlot, BreaksTracksAtGaps) {
    std::vector<EpochSample> epochs = Pass(20);
    epochs.erase(epochs.begin() + 5, epochs.begin() + 15);
    for (EpochSample& epoch : epochs) {
        epoch.satellites.resize(1);
    }
    const std::string svg = SkyPlotSvg(epochs, "t");
    EXPECT_EQ(Count(svg, "<polyline"), 4u);  // two segments, each drawn twice
}

}  // namespace
}  // namespace gn::record
