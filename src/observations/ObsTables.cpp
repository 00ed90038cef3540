#include "observations/ObsTables.h"

#include <cstring>

void gn::detail::FillBytes(void* destination, unsigned char value, std::size_t size) {
    std::memset(destination, value, size);
}

void gn::detail::CopyBytes(void* destination, const void* source, std::size_t size) {
    std::memcpy(destination, source, size);
}
