// Helpers of the tool tests: files in the temporary folder, programs run as a user would.

#ifndef GNDECODER_TESTS_TOOLS_TOOLTESTSUPPORT_H_
#define GNDECODER_TESTS_TOOLS_TOOLTESTSUPPORT_H_

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace gn::test {

using Bytes = std::vector<unsigned char>;

// A path in the temporary folder that no other test process uses.
inline std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
}

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string WriteBytes(const std::string& name, const Bytes& bytes) {
    std::string path = TempPath(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    return path;
}

struct Outcome {
    int code;  // the exit code; 128 + the signal for a program a signal ended
    std::string out;
    std::string err;
};

// Runs `command` with the shell, its standard output and error caught in files.
inline Outcome RunShell(const std::string& command) {
    const std::string out = TempPath("shell.out");
    const std::string err = TempPath("shell.err");
    const std::string line = "{ " + command + " ; } >" + out + " 2>" + err;
    const int status = std::system(line.c_str());
    int code = -1;
    if (WIFEXITED(status)) {
        code = WEXITSTATUS(status);
    }
    Outcome outcome{code, Slurp(out), Slurp(err)};
    std::remove(out.c_str());
    std::remove(err.c_str());
    return outcome;
}

}  // namespace gn::test

#endif  // GNDECODER_TESTS_TOOLS_TOOLTESTSUPPORT_H_
