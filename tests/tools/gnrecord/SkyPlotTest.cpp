// The SVG picture: a well-formed document with one group and one legend entry per satellite,
// a time axis with ticks for any length, a note when there is nothing to draw, and the epochs
// of a long file thinned in fixed memory.

#include "SkyPlot.h"

#include "SvgCheck.h"

#include <gtest/gtest.h>

#include <cmath>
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
        const std::string svg = SkyPlotSvg(c.epochs, "demo <run> & \"test\"").svg;
        std::string problem;
        EXPECT_TRUE(gn::test::WellFormedSvg(svg, problem)) << c.name << ": " << problem;
        EXPECT_EQ(svg.rfind("<?xml", 0), 0u) << c.name;
        EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
        EXPECT_EQ(Count(svg, "<g id="), c.groups) << c.name;
        EXPECT_NE(svg.find("demo &lt;run&gt; &amp; &quot;test&quot;"), std::string::npos);
    }
}

// A title of any bytes gives a document an XML parser accepts: control characters and bytes
// that are not UTF-8 become U+FFFD, well-formed UTF-8 stays as it is.
TEST(SkyPlot, TitleOfAnyBytesStaysWellFormedXml) {
    struct Case {
        std::string title;
        std::string shown;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a\x01"
         "b\x1b[31mc",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD[31mc"},
        {"line\nbreak",
         "line\xEF\xBF\xBD"
         "break"},
        {"Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x9B\xB0",
         "Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x9B\xB0"},
        {"cut \xC3", "cut \xEF\xBF\xBD"},
        {"lone \x80 byte", "lone \xEF\xBF\xBD byte"},
        {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const std::string svg = SkyPlotSvg(Pass(2), c.title).svg;
        EXPECT_NE(svg.find(">" + c.shown + "</text>"), std::string::npos);
        for (const char byte : svg) {
            const auto value = static_cast<unsigned char>(byte);
            EXPECT_TRUE(value >= 0x20 || byte == '\n' || byte == '\t') << int{value};
        }
    }
}

TEST(SkyPlot, NamesGpsAndGlonassSatellites) {
    const std::string svg = SkyPlotSvg(Pass(10), "t").svg;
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
    const std::string svg = SkyPlotSvg(epochs, "t").svg;
    EXPECT_EQ(Count(svg, "<polyline"), 4u);  // two segments, each drawn twice
}

// The labels of the time axis: the text of every label under the chart.
std::vector<std::string> AxisLabels(const std::string& svg) {
    std::vector<std::string> labels;
    const std::string marker = "y=\"546.0\" font-size=\"11\" text-anchor=\"middle\">";
    for (std::size_t at = svg.find(marker); at != std::string::npos;
         at = svg.find(marker, at + 1)) {
        const std::size_t begin = at + marker.size();
        labels.push_back(svg.substr(begin, svg.find('<', begin) - begin));
    }
    return labels;
}

TEST(SkyPlot, TimeAxisHasTicksForAnyLength) {
    struct Case {
        int epochs;
        const char* unit;
        const char* secondLabel;
    };
    const Case cases[] = {
        {30, "seconds since first epoch", "5"},
        {3600, "minutes since first epoch", "10"},
        {86400, "hours since first epoch", "5"},
    };
    for (const Case& c : cases) {
        EpochThinner thinner;
        for (const EpochSample& epoch : Pass(c.epochs)) {
            thinner.Add(epoch);
        }
        const std::string svg = SkyPlotSvg(thinner.Epochs(), "t").svg;
        EXPECT_NE(svg.find(c.unit), std::string::npos) << c.epochs;
        const std::vector<std::string> labels = AxisLabels(svg);
        EXPECT_GE(labels.size(), 4u) << c.epochs;
        EXPECT_LE(labels.size(), 11u) << c.epochs;
        ASSERT_GE(labels.size(), 2u) << c.epochs;
        EXPECT_EQ(labels[0], "0") << c.epochs;
        EXPECT_EQ(labels[1], c.secondLabel) << c.epochs;
    }
}

TEST(SkyPlot, EmptyFileSaysSo) {
    const std::string svg = SkyPlotSvg({}, "t").svg;
    EXPECT_NE(svg.find("no epochs in this file"), std::string::npos);
}

TEST(SkyPlot, OneLegendEntryAndLabelPerSatellite) {
    const std::string svg = SkyPlotSvg(Pass(10), "t").svg;
    // In each group a sky label and a chart label; then one legend entry.
    EXPECT_EQ(Count(svg, ">G05</text>"), 3u);
    EXPECT_EQ(Count(svg, ">R08</text>"), 3u);
    EXPECT_EQ(Count(svg, "<rect x="), 1u + 2u);  // the chart's frame and two swatches
}

TEST(SkyPlot, ImpossibleValuesAreLeftOut) {
    std::vector<EpochSample> epochs = Pass(10);
    epochs[3].satellites[0].elevation = -3983.0;
    epochs[4].satellites[1].azimuth = std::nan("");
    epochs[5].satellites[1].snr = std::nan("");
    const SkyPlot plot = SkyPlotSvg(epochs, "t");
    EXPECT_EQ(plot.skipped, 3u);
    EXPECT_EQ(plot.svg.find("nan"), std::string::npos);
}

// Elevation and azimuth both 0 and a signal-to-noise value of 0 are what an epoch without
// them holds: not drawn (no track on the north horizon), and the picture says what it left out.
TEST(SkyPlot, UnknownValuesAreLeftOutAndSaid) {
    struct Case {
        const char* name;
        int withoutDirection;  // of the two satellites, from the first
        int withoutSnr;
        std::size_t polylines;
        std::vector<std::string> leftOut;
    };
    const Case cases[] = {
        {"everything known", 0, 0, 4, {}},
        {"one without direction", 1, 0, 3, {"1 satellite without elevation/azimuth left out"}},
        {"none with direction", 2, 0, 2, {"2 satellites without elevation/azimuth left out"}},
        {"none with anything",
         2,
         2,
         0,
         {"2 satellites without elevation/azimuth left out",
          "2 satellites without signal-to-noise left out"}},
    };
    for (const Case& c : cases) {
        std::vector<EpochSample> epochs = Pass(10);
        for (EpochSample& epoch : epochs) {
            for (int k = 0; k < c.withoutDirection; ++k) {
                epoch.satellites[k].elevation = 0.0;
                epoch.satellites[k].azimuth = 0.0;
            }
            for (int k = 0; k < c.withoutSnr; ++k) {
                epoch.satellites[k].snr = 0.0;
            }
        }
        const SkyPlot plot = SkyPlotSvg(epochs, "t");
        EXPECT_EQ(plot.leftOut, c.leftOut) << c.name;
        EXPECT_EQ(plot.skipped, 0u) << c.name;
        EXPECT_EQ(Count(plot.svg, "<polyline"), c.polylines) << c.name;
        for (const std::string& said : c.leftOut) {
            EXPECT_NE(plot.svg.find(">" + said + "</text>"), std::string::npos) << c.name;
        }
        std::string problem;
        EXPECT_TRUE(gn::test::WellFormedSvg(plot.svg, problem)) << c.name << ": " << problem;
    }
}

// A direction known only at some epochs draws those; elevation 0 with an azimuth, or azimuth
// 0 with an elevation, is a known direction.
TEST(SkyPlot, PartlyKnownDirectionsDrawWhatIsKnown) {
    std::vector<EpochSample> epochs = Pass(10);
    for (std::size_t i = 0; i < epochs.size(); ++i) {
        SatelliteSample& gps = epochs[i].satellites[0];
        if (i % 2 == 1) {
            gps.elevation = 0.0;
            gps.azimuth = 0.0;
        }
        epochs[i].satellites[1].elevation = 0.0;                 // on the horizon
        epochs[i].satellites[1].azimuth = i == 0 ? 0.0 : 300.0;  // due north at first
    }
    epochs[0].satellites[1].elevation = 5.0;
    const SkyPlot plot = SkyPlotSvg(epochs, "t");
    EXPECT_TRUE(plot.leftOut.empty());
    EXPECT_EQ(Count(plot.svg, "<polyline"), 4u);
}

// A long stream keeps a bounded, evenly spaced selection.
TEST(EpochThinner, KeepsFixedMemoryEvenlySpaced) {
    EpochThinner thinner;
    for (int i = 0; i < 200000; ++i) {
        thinner.Add(EpochSample{2400, 1000.0 + i, {}});
    }
    thinner.Add(EpochSample{2400, std::nan(""), {}});
    const std::vector<EpochSample>& kept = thinner.Epochs();
    EXPECT_LE(kept.size(), 720u);
    EXPECT_GE(kept.size(), 360u);
    EXPECT_EQ(thinner.Seen(), 200001u);
    EXPECT_EQ(thinner.Skipped(), 1u);
    ASSERT_GE(kept.size(), 3u);
    const double step = kept[1].seconds - kept[0].seconds;
    for (std::size_t i = 1; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].seconds - kept[i - 1].seconds, step) << i;
    }
}

}  // namespace
}  // namespace gn::record
