#include "GnDecoder/framework/ClassNameChecksum.h"

#include <cstddef>

unsigned int ClassNameChecksum(const char* name, int length) {
    if (name == nullptr || length <= 0) {
        return gn::ClassNameCrc({});
    }
    return gn::ClassNameCrc({name, static_cast<std::size_t>(length)});
}
