// Small pieces shared by the byte sources' parsers of their names.

#ifndef GNDECODER_SRC_IO_SOURCENAMES_H_
#define GNDECODER_SRC_IO_SOURCENAMES_H_

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

namespace gn::io::detail {

// Sets `*error` (when given) to `text`; false.
inline bool FailWith(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
    return false;
}

// The value of `text` when it is 1 to `maxDigits` decimal digits and nothing else.
inline std::optional<int> DigitsValue(std::string_view text, std::size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return std::nullopt;
    }
    return std::stoi(std::string(text));
}

}  // namespace gn::io::detail

#endif  // GNDECODER_SRC_IO_SOURCENAMES_H_
