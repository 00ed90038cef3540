#include "HttpAnswer.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace gn::io::detail {

namespace {

constexpr std::uint64_t kMaxUint64 = std::numeric_limits<std::uint64_t>::max();

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Each line of the header after the status line, its line end removed.
std::vector<std::string_view> FieldLines(std::string_view header) {
    std::vector<std::string_view> lines;
    std::size_t at = header.find('\n');
    while (at != std::string_view::npos && at + 1 < header.size()) {
        const std::size_t end = header.find('\n', at + 1);
        const std::string_view line =
            Trim(header.substr(at + 1, end == std::string_view::npos ? end : end - at - 1));
        if (!line.empty()) {
            lines.push_back(line);
        }
        at = end;
    }
    return lines;
}

// A decimal number of digits only that fits in 64 bits.
std::optional<std::uint64_t> ParseDecimal(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (!IsDigit(c) || value > (kMaxUint64 - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

int HexValue(char c) {
    if (IsDigit(c)) {
        return c - '0';
    }
    return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

}  // namespace

std::string Printable(std::string_view text, std::size_t limit) {
    std::string shown;
    for (const char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            shown += c;
        }
    }
    if (shown.size() > limit) {
        shown.resize(limit);
        shown += "...";
    }
    return shown;
}

std::optional<std::size_t> HeaderEnd(std::string_view bytes) {
    for (std::size_t at = bytes.find('\n'); at != std::string_view::npos;
         at = bytes.find('\n', at + 1)) {
        if (bytes.substr(at + 1, 1) == "\n") {
            return at + 2;
        }
        if (bytes.substr(at + 1, 2) == "\r\n") {
            return at + 3;
        }
    }
    return std::nullopt;
}

std::optional<int> StatusCode(std::string_view statusLine) {
    std::string_view rest;
    if (statusLine.starts_with("ICY ")) {
        rest = statusLine.substr(4);
    } else if (statusLine.starts_with("HTTP/1.") && statusLine.size() > 9 &&
               IsDigit(statusLine[7]) && statusLine[8] == ' ') {
        rest = statusLine.substr(9);
    } else {
        return std::nullopt;
    }
    if (rest.size() < 3 || !std::all_of(rest.begin(), rest.begin() + 3, IsDigit) ||
        (rest.size() > 3 && rest[3] != ' ')) {
        return std::nullopt;
    }
    return (rest[0] - '0') * 100 + (rest[1] - '0') * 10 + (rest[2] - '0');
}

std::optional<BodyFraming> FramingOf(std::string_view header, std::string* error) {
    std::vector<std::string> codings;
    std::optional<std::uint64_t> length;
    for (const std::string_view line : FieldLines(header)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;  // not a field; nothing the client needs
        }
        const std::string name = Lower(Trim(line.substr(0, colon)));
        const std::string_view value = Trim(line.substr(colon + 1));
        if (name == "transfer-encoding") {
            for (std::size_t at = 0; at <= value.size();) {
                const std::size_t comma = std::min(value.find(',', at), value.size());
                const std::string coding = Lower(Trim(value.substr(at, comma - at)));
                if (!coding.empty()) {
                    codings.push_back(coding);
                }
                at = comma + 1;
            }
        } else if (name == "content-length") {
            const std::optional<std::uint64_t> announced = ParseDecimal(value);
            if (!announced || (length && *length != *announced)) {
                *error = "the caster announced a bad Content-Length \"" + Printable(value) + "\"";
                return std::nullopt;
            }
            length = announced;
        }
    }
    if (!codings.empty()) {
        if (codings.size() == 1 && codings.front() == "chunked") {
            return BodyFraming{BodyFraming::Kind::kChunked, 0};
        }
        std::string list;
        for (const std::string& coding : codings) {
            list += (list.empty() ? "" : ", ") + coding;
        }
        *error = "the caster sends the transfer coding \"" + Printable(list) +
                 "\", which the client does not read";
        return std::nullopt;
    }
    if (length) {
        return BodyFraming{BodyFraming::Kind::kLength, *length};
    }
    return BodyFraming{};
}

HttpBody::HttpBody(BodyFraming framing) : framing_(framing) {
    switch (framing_.kind) {
        case BodyFraming::Kind::kToClose:
            state_ = State::kData;
            chunkLeft_ = kMaxUint64;
            break;
        case BodyFraming::Kind::kLength:
            state_ = framing_.length == 0 ? State::kDone : State::kData;
            chunkLeft_ = framing_.length;
            break;
        case BodyFraming::Kind::kChunked:
            state_ = State::kSizeLine;
            break;
    }
}

std::size_t HttpBody::Take(std::vector<unsigned char>& raw, std::span<unsigned char> out) {
    std::size_t used = 0;
    std::size_t given = 0;
    while (used < raw.size() && given < out.size() && error_.empty() && !Complete()) {
        const auto rest = std::span<const unsigned char>(raw).subspan(used);
        if (state_ == State::kData) {
            const std::size_t n = TakeData(rest, out.subspan(given));
            used += n;
            given += n;
        } else {
            used += TakeLine(rest);
        }
    }
    raw.erase(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(used));
    return given;
}

std::size_t HttpBody::TakeData(std::span<const unsigned char> raw, std::span<unsigned char> out) {
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>(std::min(raw.size(), out.size()), chunkLeft_));
    std::copy_n(raw.begin(), n, out.begin());
    delivered_ += n;
    if (framing_.kind == BodyFraming::Kind::kToClose) {
        return n;
    }
    chunkLeft_ -= n;
    if (chunkLeft_ == 0) {
        state_ = framing_.kind == BodyFraming::Kind::kLength ? State::kDone : State::kDataEnd;
    }
    return n;
}

std::size_t HttpBody::TakeLine(std::span<const unsigned char> raw) {
    const auto end = std::find(raw.begin(), raw.end(), static_cast<unsigned char>('\n'));
    const auto n = static_cast<std::size_t>(end - raw.begin());
    if (line_.size() + n > kMaxLineBytes) {
        Fail("the caster sent a chunk-size or trailer line longer than " +
             std::to_string(kMaxLineBytes) + " bytes");
        return n;
    }
    line_.append(raw.begin(), end);
    if (end == raw.end()) {
        return n;
    }
    EndLine();
    return n + 1;
}

void HttpBody::EndLine() {
    const std::string line(Trim(line_));
    line_.clear();
    switch (state_) {
        case State::kSizeLine:
            StartChunk(line);
            break;
        case State::kDataEnd:
            if (!line.empty()) {
                Fail("the caster sent more chunk data than the chunk's size");
            } else {
                state_ = State::kSizeLine;
            }
            break;
        case State::kTrailer:
            if (line.empty()) {
                state_ = State::kDone;  // the trailer's fields are not used
            }
            break;
        case State::kData:
        case State::kDone:
            break;
    }
}

void HttpBody::StartChunk(std::string_view line) {
    std::uint64_t size = 0;
    std::size_t at = 0;
    for (; at < line.size() && std::isxdigit(static_cast<unsigned char>(line[at])); ++at) {
        if (size > (kMaxUint64 >> 4)) {
            Fail("the caster sent a chunk size \"" + Printable(line) + "\" too large for 64 bits");
            return;
        }
        size = size << 4 | static_cast<std::uint64_t>(HexValue(line[at]));
    }
    std::size_t after = at;
    while (after < line.size() && IsBlank(line[after])) {
        ++after;
    }
    // Digits, then nothing or an extension (";name=value"), which is not used.
    if (at == 0 || (after < line.size() && line[after] != ';')) {
        Fail("the caster sent a malformed chunk size \"" + Printable(line) + "\"");
        return;
    }
    chunkLeft_ = size;
    state_ = size == 0 ? State::kTrailer : State::kData;
}

void HttpBody::Fail(std::string text) {
    error_ = std::move(text);
}

}  // namespace gn::io::detail
