#include "Text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace gn::rinex::detail {

std::string_view Columns(std::string_view line, std::size_t first, std::size_t width) {
    if (first >= line.size()) {
        return {};
    }
    return line.substr(first, width);
}

std::string_view Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) {
        ++begin;
    }
    while (end > begin &&
           (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) {
        --end;
    }
    return text.substr(begin, end - begin);
}

bool IsBlank(std::string_view text) {
    return Trim(text).empty();
}

std::optional<double> ParseReal(std::string_view field) {
    std::string_view text = Trim(field);
    if (text.empty() || text.size() > 40) {
        return std::nullopt;
    }
    char buffer[48];
    std::size_t n = 0;
    std::size_t at = 0;
    if (text[0] == '+') {
        at = 1;
    }
    for (; at < text.size(); ++at) {
        char c = text[at];
        if (c == 'D' || c == 'd') {
            c = 'E';
        }
        buffer[n++] = c;
    }
    // from_chars refuses a fraction without leading digit after a sign ("-.5") only in
    // some versions; it accepts ".5" and "-.5" in libstdc++, so no rewriting is needed.
    double value = 0.0;
    const auto [end, error] = std::from_chars(buffer, buffer + n, value);
    if (error != std::errc() || end != buffer + n || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<long> ParseInteger(std::string_view field) {
    std::string_view text = Trim(field);
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string HeaderLine(std::string_view contents, std::string_view label) {
    std::string line(contents.substr(0, 60));
    line.resize(60, ' ');
    line += label.substr(0, 20);
    line.resize(80, ' ');
    line += '\n';
    return line;
}

std::string Padded(std::string_view text, std::size_t width) {
    std::string out(text.substr(0, width));
    out.resize(width, ' ');
    return out;
}

namespace {

std::string RunDate() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d %H%M%S UTC", &utc);
    return text;
}

}  // namespace

std::string FirstHeaderLines(std::string_view type, std::string_view program,
                             std::string_view runBy) {
    char line[96];
    std::snprintf(line, sizeof line, "%9.2f           %-20s%-20s", 3.04, std::string(type).c_str(),
                  "M: Mixed");
    return HeaderLine(line, "RINEX VERSION / TYPE") +
           HeaderLine(Padded(program, 20) + Padded(runBy, 20) + Padded(RunDate(), 20),
                      "PGM / RUN BY / DATE");
}

void AppendFixed(std::string& out, double value, int width, int decimals) {
    // to_chars rounds exactly as printf does, without its cost.
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    const auto length = static_cast<int>(end - buffer);
    if (error != std::errc() || length > width) {
        // Too wide for its columns: asterisks, as Fortran prints them. Writers check the
        // range first and count such values instead.
        out.append(static_cast<std::size_t>(width), '*');
        return;
    }
    out.append(static_cast<std::size_t>(width - length), ' ');
    out.append(buffer, static_cast<std::size_t>(length));
}

bool FitsFixedPrinted(double value, int width, int decimals) {
    if (!std::isfinite(value)) {
        return false;
    }
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return error == std::errc() && end - buffer <= width;
}

bool FitsNavNumber(double value) {
    // " d.ddddddddddddE+XX": a third exponent digit takes the leading blank (or a 20th column).
    char buffer[40];
    return std::isfinite(value) && std::snprintf(buffer, sizeof buffer, "%19.12E", value) == 19 &&
           buffer[15] == 'E';
}

void AppendNavNumber(std::string& out, double value) {
    char buffer[40];
    // Exponents of three digits (beyond 1e+99) are no broadcast value: written as zero, and
    // writers check with FitsNavNumber first.
    const int n =
        std::snprintf(buffer, sizeof buffer, "%19.12E", FitsNavNumber(value) ? value : 0.0);
    for (int i = 0; i < n; ++i) {
        if (buffer[i] == 'E') {
            buffer[i] = 'D';
        }
    }
    out.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace gn::rinex::detail
