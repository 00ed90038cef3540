// Passwords for gnrecord's network commands from outside the command line, which every local
// user can read in the process list: the first line of a file, or an environment variable.
//
// Thread-safety: each call works on its own data (the environment is only read).

#ifndef GNDECODER_TOOLS_GNRECORD_PASSWORDSOURCE_H_
#define GNDECODER_TOOLS_GNRECORD_PASSWORDSOURCE_H_

#include <optional>
#include <string>

namespace gn::record {

// The first line of `path` without its line end; nullopt, with `error` set, when the file
// cannot be read or its first line is empty.
std::optional<std::string> ReadPasswordFile(const std::string& path, std::string& error);

// The password of `file` when it is given, else of the environment variable `variable` when
// it is set and not empty; an empty string when neither gives one; nullopt, with `error`
// set, when the file cannot be read.
std::optional<std::string> PasswordFrom(const std::string& file, const char* variable,
                                        std::string& error);

}  // namespace gn::record

#endif  // GNDECODER_TOOLS_GNRECORD_PASSWORDSOURCE_H_
