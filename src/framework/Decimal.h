// Whole numbers as decimal text, for the library's messages.
//
// snprintf rather than std::to_string: the latter's digit table becomes a unique symbol that
// keeps the library from being unloaded with dlclose.

#ifndef GNDECODER_SRC_FRAMEWORK_DECIMAL_H_
#define GNDECODER_SRC_FRAMEWORK_DECIMAL_H_

#include <concepts>
#include <cstdio>
#include <string>

namespace gn::detail {

template <std::integral T>
std::string Decimal(T value) {
    char text[24];
    if constexpr (std::is_signed_v<T>) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    } else {
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
    }
    return text;
}

}  // namespace gn::detail

#endif  // GNDECODER_SRC_FRAMEWORK_DECIMAL_H_
