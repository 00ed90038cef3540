#include "GnDecoder/platform/FileMode.h"

#include <cstdio>

namespace gn {

mode_t NewFileMode() {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    unsigned mask = 022;
    if (status != nullptr) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                break;
            }
        }
        std::fclose(status);
    }
    return static_cast<mode_t>(0666U & ~mask);
}

}  // namespace gn
