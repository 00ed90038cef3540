// Checked text output of gnrecord: standard output or a file, every write checked.
//
// A write that fails throws OutputError with the destination and the system's reason, so a
// command never ends with its output silently cut short. A file is written beside its target
// ("<target>.partial-XXXXXX") and renamed over it by Commit, so a failed run leaves an existing
// target untouched; a target that is not a regular file (a device, a pipe) is written directly.
//
// Thread-safety: one thread per object.

#ifndef GNDECODER_TOOLS_GNRECORD_OUTPUT_H_
#define GNDECODER_TOOLS_GNRECORD_OUTPUT_H_

#include <stdexcept>
#include <string>
#include <string_view>

namespace gn::record {

class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Output {
public:
    // Standard output ("-" as a target means the same).
    Output();
    // `target` itself, or a temporary file beside it; throws OutputError when it cannot be made.
    explicit Output(const std::string& target);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    // Removes the temporary file unless Commit succeeded.
    ~Output();

    void Write(std::string_view text);
    Output& operator<<(std::string_view text) {
        Write(text);
        return *this;
    }
    // Writes what is buffered, and for a file syncs, closes and renames it over the target.
    void Commit();

    const std::string& Name() const { return name_; }

private:
    void Flush();
    [[noreturn]] void Fail(int error);

    int fd_ = 1;
    bool owned_ = false;
    std::string name_ = "standard output";
    std::string target_;
    std::string temporary_;
    std::string buffer_;
};

}  // namespace gn::record

#endif  // GNDECODER_TOOLS_GNRECORD_OUTPUT_H_
