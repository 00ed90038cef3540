// Values as little-endian bytes, whatever the host's byte order: the conversion every record
// uses (a plain copy on little-endian hosts, a byte swap on big-endian ones).
//
// Thread-safety: pure functions.

#ifndef GNDECODER_FRAMEWORK_BYTEORDER_H_
#define GNDECODER_FRAMEWORK_BYTEORDER_H_

#include <bit>
#include <cstddef>
#include <cstring>

namespace gn::detail {

template <typename T>
inline T ByteSwapped(T value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T) / 2; ++i) {
        const unsigned char b = bytes[i];
        bytes[i] = bytes[sizeof(T) - 1 - i];
        bytes[sizeof(T) - 1 - i] = b;
    }
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

// Copies a value into 'out' as little-endian bytes.
template <typename T>
inline void PutLittleEndian(unsigned char* out, T value) {
    if constexpr (std::endian::native == std::endian::big) {
        value = ByteSwapped(value);
    }
    std::memcpy(out, &value, sizeof(T));
}

// Reads a value from little-endian bytes.
template <typename T>
inline T GetLittleEndian(const unsigned char* in) {
    T value;
    std::memcpy(&value, in, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) {
        value = ByteSwapped(value);
    }
    return value;
}

}  // namespace gn::detail

#endif  // GNDECODER_FRAMEWORK_BYTEORDER_H_
