#include "PasswordSource.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace gn::record {

std::optional<std::string> ReadPasswordFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (in.bad()) {
        error = path + ": cannot be read";
        return std::nullopt;
    }
    if (line.empty()) {
        error = path + ": the first line, the password, is empty";
        return std::nullopt;
    }
    return line;
}

std::optional<std::string> PasswordFrom(const std::string& file, const char* variable,
                                        std::string& error) {
    if (!file.empty()) {
        return ReadPasswordFile(file, error);
    }
    const char* value = std::getenv(variable);
    return value != nullptr ? std::string(value) : std::string();
}

}  // namespace gn::record
