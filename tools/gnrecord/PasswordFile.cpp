#include "PasswordFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace gn::record {

std::optional<std::string> ReadPasswordFile(const std::string& path, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    std::string line;
    if (!file || (!std::getline(file, line) && !file.eof())) {
        *error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (line.empty()) {
        *error = path + ": no password on its first line";
        return std::nullopt;
    }
    return line;
}

std::optional<std::string> PasswordFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

}  // namespace gn::record
