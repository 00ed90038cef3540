// Passwords kept off the command line, where every local user reads them in the process list.
//
// Thread-safety: pure functions.

#ifndef GNDECODER_TOOLS_GNRECORD_PASSWORDFILE_H_
#define GNDECODER_TOOLS_GNRECORD_PASSWORDFILE_H_

#include <optional>
#include <string>

namespace gn::record {

// The first line of the file at `path`, without its line end ("\n" or "\r\n"); nullopt, with
// `error` set, when the file cannot be read or its first line is empty.
std::optional<std::string> ReadPasswordFile(const std::string& path, std::string* error);

// The value of the environment variable `name`; nullopt when it is unset or empty.
std::optional<std::string> PasswordFromEnvironment(const char* name);

}  // namespace gn::record

#endif  // GNDECODER_TOOLS_GNRECORD_PASSWORDFILE_H_
