#include "SkyPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "GnDecoder/gnss/Satellites.h"
#include "Numbers.h"
#include "Plausibility.h"

namespace gn::record {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kWidth = 1120;
constexpr int kHeight = 640;

// The sky plot: centre and radius of the horizon circle.
constexpr double kSkyX = 290.0;
constexpr double kSkyY = 305.0;
constexpr double kSkyRadius = 225.0;

// The signal-to-noise chart's plotting area.
constexpr double kChartLeft = 640.0;
constexpr double kChartRight = 1090.0;
constexpr double kChartTop = 80.0;
constexpr double kChartBottom = 530.0;

// Identifiers up to the GLONASS offset are GPS, as every producer of blocks names them.
constexpr int kLastGpsId = gn::kGlonassIdOffset;
constexpr std::size_t kMaxPointsPerTrack = 360;

struct Point {
    double seconds;  // since the first epoch
    double elevation;
    double azimuth;
    double snr;
};

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Without trailing zeros: "40", "0.5".
std::string Short(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 character at the start of `text` (RFC 3629: no overlong
// form, no surrogate, nothing beyond U+10FFFF), or 0.
std::size_t Utf8Length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range of the second byte
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// `text` as XML character data: markup characters escaped, and what an XML document cannot
// hold (control characters, bytes that are not UTF-8) replaced by U+FFFD.
std::string Escaped(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const std::size_t length = Utf8Length(text.substr(at));
        if (length == 0 || (static_cast<unsigned char>(c) < 0x20 && c != '\t')) {
            out += kReplacement;
            ++at;
            continue;
        }
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += text.substr(at, length);
        }
        at += length;
    }
    return out;
}

bool IsGps(int id) {
    return id <= kLastGpsId;
}

// "G05", "R14"; the number for an identifier of no satellite.
std::string Label(int id) {
    std::string name = gn::SatelliteName(id);
    return name.empty() ? std::to_string(id) : name;
}

// Blues and greens for GPS, reds and oranges for GLONASS, spread by identifier.
std::string Colour(int id) {
    const double hue = IsGps(id) ? 150.0 + std::fmod(id * 37.0, 110.0)
                                 : 350.0 + std::fmod((id - kLastGpsId) * 23.0, 55.0);
    const double h = std::fmod(hue, 360.0) / 60.0;
    const double chroma = 0.75;
    const double x = chroma * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
    double rgb[3] = {0.0, 0.0, 0.0};
    const int sector = static_cast<int>(h);
    const int primary[6] = {0, 1, 1, 2, 2, 0};
    const int secondary[6] = {1, 0, 2, 1, 0, 2};
    rgb[primary[sector % 6]] = chroma;
    rgb[secondary[sector % 6]] = x;
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<int>((rgb[0] + 0.1) * 255),
                  static_cast<int>((rgb[1] + 0.1) * 255), static_cast<int>((rgb[2] + 0.1) * 255));
    return text;
}

// An epoch without directions leaves elevation and azimuth both 0: the satellite's direction
// is not known, not due north on the horizon.
bool KnownDirection(double elevation, double azimuth) {
    return elevation != 0.0 || azimuth != 0.0;
}

// A signal-to-noise value of 0 is one the epoch does not hold.
bool KnownSnr(double snr) {
    return snr != 0.0;
}

// "3 satellites without elevation/azimuth left out" for the satellites of `seen` that have no
// points in `drawn`; nothing when every one has.
void SayLeftOut(const std::set<int>& seen, const std::map<int, std::vector<Point>>& drawn,
                const std::string& without, std::vector<std::string>& leftOut) {
    const auto missing = static_cast<std::size_t>(
        std::count_if(seen.begin(), seen.end(), [&](int id) { return !drawn.contains(id); }));
    if (missing > 0) {
        leftOut.push_back(Counted(missing, "satellite") + " without " + without + " left out");
    }
}

double SkyX(const Point& p) {
    const double r = kSkyRadius * (90.0 - std::clamp(p.elevation, 0.0, 90.0)) / 90.0;
    return kSkyX + r * std::sin(p.azimuth * kPi / 180.0);
}

double SkyY(const Point& p) {
    const double r = kSkyRadius * (90.0 - std::clamp(p.elevation, 0.0, 90.0)) / 90.0;
    return kSkyY - r * std::cos(p.azimuth * kPi / 180.0);
}

struct ChartScale {
    double span;  // seconds shown
    double snrLow;
    double snrHigh;

    double X(const Point& p) const {
        return kChartLeft + (kChartRight - kChartLeft) * p.seconds / span;
    }
    double Y(const Point& p) const {
        const double snr = std::clamp(p.snr, snrLow, snrHigh);
        return kChartBottom - (kChartBottom - kChartTop) * (snr - snrLow) / (snrHigh - snrLow);
    }
};

// Runs of points without a gap longer than `maxGap` seconds.
std::vector<std::vector<Point>> Segments(const std::vector<Point>& points, double maxGap) {
    std::vector<std::vector<Point>> segments;
    for (const Point& p : points) {
        if (segments.empty() || p.seconds - segments.back().back().seconds > maxGap) {
            segments.emplace_back();
        }
        segments.back().push_back(p);
    }
    return segments;
}

template <typename ToX, typename ToY>
std::string Polyline(const std::vector<Point>& points, const std::string& colour, ToX toX, ToY toY,
                     double width) {
    std::string out = "<polyline fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" +
                      Number(width) + "\" points=\"";
    for (const Point& p : points) {
        out += Number(toX(p)) + "," + Number(toY(p)) + " ";
    }
    out += "\"/>\n";
    return out;
}

std::string Text(double x, double y, const std::string& text, const char* anchor = "middle",
                 int size = 13) {
    return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" font-size=\"" +
           std::to_string(size) + "\" text-anchor=\"" + anchor + "\">" + Escaped(text) +
           "</text>\n";
}

std::string Line(double x1, double y1, double x2, double y2, const char* colour = "#bbbbbb") {
    return "<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) +
           "\" y2=\"" + Number(y2) + "\" stroke=\"" + colour + "\" stroke-width=\"1\"/>\n";
}

// Text with a white outline, readable over lines.
std::string HaloText(double x, double y, const std::string& text, const char* anchor, int size) {
    return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" font-size=\"" +
           std::to_string(size) + "\" text-anchor=\"" + anchor +
           "\" stroke=\"white\" stroke-width=\"3\" paint-order=\"stroke\">" + Escaped(text) +
           "</text>\n";
}

// Elevation labels sit on the south-west spoke, just inside their ring.
struct RingLabel {
    double x;
    double y;
};

RingLabel RingLabelAt(int elevation) {
    const double r = kSkyRadius * (90.0 - elevation) / 90.0 - 10.0;
    const double a = 225.0 * kPi / 180.0;
    return {kSkyX + r * std::sin(a), kSkyY - r * std::cos(a) + 4.0};
}

std::string SkyGrid() {
    std::string out;
    for (int elevation = 0; elevation < 90; elevation += 30) {
        const double r = kSkyRadius * (90.0 - elevation) / 90.0;
        out += "<circle cx=\"" + Number(kSkyX) + "\" cy=\"" + Number(kSkyY) + "\" r=\"" +
               Number(r) + "\" fill=\"" + (elevation == 0 ? "#f7f7f7" : "none") +
               "\" stroke=\"#bbbbbb\" stroke-width=\"1\"/>\n";
        const RingLabel label = RingLabelAt(elevation);
        out += HaloText(label.x, label.y, std::to_string(elevation) + "\u00b0", "middle", 10);
    }
    for (int azimuth = 0; azimuth < 360; azimuth += 30) {
        const double a = azimuth * kPi / 180.0;
        out +=
            Line(kSkyX, kSkyY, kSkyX + kSkyRadius * std::sin(a), kSkyY - kSkyRadius * std::cos(a));
    }
    const char* names[4] = {"N", "E", "S", "W"};
    for (int i = 0; i < 4; ++i) {
        const double a = i * kPi / 2.0;
        out += Text(kSkyX + (kSkyRadius + 16.0) * std::sin(a),
                    kSkyY - (kSkyRadius + 16.0) * std::cos(a) + 5.0, names[i]);
    }
    return out;
}

// A time axis with four to ten ticks at round values: seconds for short files, minutes, then
// hours.
struct TimeAxis {
    double unit;  // seconds per unit
    const char* name;
    double step;  // in units
};

TimeAxis AxisFor(double span) {
    TimeAxis axis{1.0, "seconds", 1.0};
    if (span > 3.0 * 3600.0) {
        axis = {3600.0, "hours", 1.0};
    } else if (span > 180.0) {
        axis = {60.0, "minutes", 1.0};
    }
    const double units = span / axis.unit;
    const double steps[] = {1.0, 2.0, 5.0};
    for (double power = 1.0;; power *= 10.0) {
        for (double step : steps) {
            if (units / (step * power) <= 10.0) {
                axis.step = step * power;
                return axis;
            }
        }
    }
}

std::string ChartGrid(const ChartScale& scale) {
    std::string out = "<rect x=\"" + Number(kChartLeft) + "\" y=\"" + Number(kChartTop) +
                      "\" width=\"" + Number(kChartRight - kChartLeft) + "\" height=\"" +
                      Number(kChartBottom - kChartTop) +
                      "\" fill=\"#f7f7f7\" stroke=\"#bbbbbb\"/>\n";
    const int snrLines = static_cast<int>(std::lround((scale.snrHigh - scale.snrLow) / 10.0));
    for (int line = 0; line <= snrLines; ++line) {
        const double snr = scale.snrLow + 10.0 * line;
        const double y = scale.Y({0.0, 0.0, 0.0, snr});
        out += Line(kChartLeft, y, kChartRight, y);
        out += Text(kChartLeft - 6.0, y + 4.0, Short(snr), "end", 11);
    }
    const TimeAxis axis = AxisFor(scale.span);
    const int ticks = static_cast<int>(std::floor(scale.span / axis.unit / axis.step + 1e-9));
    for (int tick = 0; tick <= ticks; ++tick) {
        const double value = axis.step * tick;
        const double x = scale.X({value * axis.unit, 0.0, 0.0, 0.0});
        out += Line(x, kChartTop, x, kChartBottom);
        out += Text(x, kChartBottom + 16.0, Short(value), "middle", 11);
    }
    out += Text((kChartLeft + kChartRight) / 2.0, kChartBottom + 36.0,
                std::string(axis.name) + " since first epoch");
    out += Text((kChartLeft + kChartRight) / 2.0, kChartTop - 12.0,
                "signal-to-noise, first frequency (dB-Hz)");
    return out;
}

// One entry per satellite, in rows under the pictures.
std::string Legend(const std::vector<int>& ids) {
    std::string out;
    constexpr double kLeft = 40.0;
    constexpr double kTop = 585.0;
    constexpr double kEntryWidth = 52.0;
    constexpr int kPerRow = 20;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const double x = kLeft + kEntryWidth * static_cast<double>(i % kPerRow);
        const std::size_t row = i / kPerRow;
        const double y = kTop + 20.0 * static_cast<double>(row);
        out += "<rect x=\"" + Number(x) + "\" y=\"" + Number(y - 7.0) +
               "\" width=\"14\" height=\"6\" fill=\"" + Colour(ids[i]) + "\"/>\n";
        out += Text(x + 18.0, y, Label(ids[i]), "start", 11);
    }
    return out;
}

// A track's label at its last point, or at its first when the last is near a ring label.
Point LabelPoint(const std::vector<Point>& points) {
    for (int elevation = 0; elevation < 90; elevation += 30) {
        const RingLabel label = RingLabelAt(elevation);
        if (std::hypot(SkyX(points.back()) - label.x, SkyY(points.back()) - 6.0 - label.y) < 24.0) {
            return points.front();
        }
    }
    return points.back();
}

}  // namespace

void EpochThinner::Add(EpochSample epoch) {
    ++seen_;
    if (!PlausibleTime(epoch.week, epoch.seconds)) {
        ++skipped_;
        return;
    }
    if (plausible_++ % stride_ != 0) {
        return;
    }
    kept_.push_back(std::move(epoch));
    if (kept_.size() >= 2 * kMaxPointsPerTrack) {
        std::size_t out = 0;
        for (std::size_t i = 0; i < kept_.size(); i += 2) {
            kept_[out++] = std::move(kept_[i]);
        }
        kept_.resize(out);
        stride_ *= 2;
    }
}

SkyPlot SkyPlotSvg(const std::vector<EpochSample>& epochs, std::string_view title) {
    SkyPlot plot;
    const std::size_t stride = std::max<std::size_t>(1, epochs.size() / kMaxPointsPerTrack);
    const double start = epochs.empty() ? 0.0 : epochs.front().FullSeconds();
    std::map<int, std::vector<Point>> tracks;
    std::map<int, std::vector<Point>> snrs;
    std::set<int> seen;
    double snrLow = 30.0;
    double snrHigh = 50.0;
    double last = 0.0;
    for (std::size_t i = 0; i < epochs.size(); i += stride) {
        const double seconds = epochs[i].FullSeconds() - start;
        last = std::max(last, seconds);
        for (const SatelliteSample& s : epochs[i].satellites) {
            const Point point{seconds, s.elevation, s.azimuth, s.snr};
            const bool direction = PlausibleDirection(s.elevation, s.azimuth);
            const bool snr = PlausibleValue(s.snr) && s.snr >= 0.0 && s.snr < 1000.0;
            if (!direction || !snr) {
                ++plot.skipped;
            }
            seen.insert(s.id);
            if (direction && KnownDirection(s.elevation, s.azimuth)) {
                tracks[s.id].push_back(point);
            }
            if (snr && KnownSnr(s.snr)) {
                snrs[s.id].push_back(point);
            }
            if (snr && s.snr > 0.0) {
                snrLow = std::min(snrLow, std::floor(s.snr / 10.0) * 10.0);
                snrHigh = std::max(snrHigh, std::ceil(s.snr / 10.0) * 10.0);
            }
        }
    }
    double maxGap = 3.0;
    if (epochs.size() > stride) {
        maxGap = 3.0 * (epochs[stride].FullSeconds() - start);
    }
    const ChartScale scale{last > 0.0 ? last : 1.0, snrLow, snrHigh};
    SayLeftOut(seen, tracks, "elevation/azimuth", plot.leftOut);
    SayLeftOut(seen, snrs, "signal-to-noise", plot.leftOut);

    std::string& svg = plot.svg;
    svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kWidth) +
           "\" height=\"" + std::to_string(kHeight) + "\" viewBox=\"0 0 " + std::to_string(kWidth) +
           " " + std::to_string(kHeight) + "\" font-family=\"sans-serif\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += Text(kWidth / 2.0, 28.0, std::string(title), "middle", 17);
    svg += SkyGrid();
    svg += ChartGrid(scale);
    std::vector<int> ids;
    ids.reserve(snrs.size() + tracks.size());
    for (const auto& [id, points] : snrs) {
        ids.push_back(id);
    }
    for (const auto& [id, points] : tracks) {
        if (!snrs.contains(id)) {
            ids.push_back(id);
        }
    }
    std::sort(ids.begin(), ids.end());
    for (int id : ids) {
        const std::string colour = Colour(id);
        svg += "<g id=\"" + Label(id) + "\">\n";
        const std::vector<Point>& track = tracks[id];
        for (const std::vector<Point>& segment : Segments(track, maxGap)) {
            svg += Polyline(segment, colour, SkyX, SkyY, 2.0);
        }
        const std::vector<Point>& snr = snrs[id];
        for (const std::vector<Point>& segment : Segments(snr, maxGap)) {
            svg += Polyline(
                segment, colour, [&](const Point& p) { return scale.X(p); },
                [&](const Point& p) { return scale.Y(p); }, 1.2);
        }
        if (!track.empty()) {
            const Point at = LabelPoint(track);
            svg += HaloText(SkyX(at), SkyY(at) - 6.0, Label(id), "middle", 11);
        }
        if (!snr.empty()) {
            svg += HaloText(scale.X(snr.back()) + 3.0, scale.Y(snr.back()) + 3.0, Label(id),
                            "start", 9);
        }
        svg += "</g>\n";
    }
    if (epochs.empty()) {
        svg += Text(kWidth / 2.0, kSkyY, "no epochs in this file", "middle", 20);
    }
    for (std::size_t k = 0; k < plot.leftOut.size(); ++k) {
        svg +=
            Text(kWidth / 2.0, 48.0 + 14.0 * static_cast<double>(k), plot.leftOut[k], "middle", 11);
    }
    svg += Legend(ids);
    svg += "</svg>\n";
    return plot;
}

}  // namespace gn::record
