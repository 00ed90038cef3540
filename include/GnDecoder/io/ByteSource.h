// Where a stream of bytes comes from, named by one string: a file, standard input ("-") or an
// NTRIP caster's mount point ("ntrip://user:password@host:port/mount"), read in chunks. Other
// schemes ("tcp://", "serial://") are names kept for sources to come: today they are refused
// with a message that says so.
//
// Example:
//   std::string error;
//   auto source = gn::io::OpenByteSource("ntrip://127.0.0.1:2101/MOUNT", {}, &error);
//   if (!source) { /* error says why */ }
//   unsigned char buffer[4096];
//   while (long n = source->Read(buffer)) { if (n < 0) break; decoder.Feed({buffer, n}); }
//
// Thread-safety: one source per reader thread.

#ifndef GNDECODER_IO_BYTESOURCE_H_
#define GNDECODER_IO_BYTESOURCE_H_

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "GnDecoder/Export.h"

namespace gn::io {

class GNDECODER_EXPORT ByteSource {
public:
    virtual ~ByteSource();
    // Bytes into `buffer`: their count, 0 at the end of the stream or when the stop request
    // ended the wait, -1 on an error (Error()).
    virtual long Read(std::span<unsigned char> buffer) = 0;
    const std::string& Error() const { return error_; }
    // The source as messages may name it (an NTRIP URL without its credentials).
    const std::string& Name() const { return name_; }

protected:
    std::string error_;
    std::string name_;
};

struct ByteSourceOptions {
    // NTRIP: the limit for connecting plus the answer's header, and for each read.
    int timeoutMs = 10000;
    // NTRIP: the password, in place of one in the URL (which then needs a user).
    std::optional<std::string> password;
    // Asked in every wait (at least ten times a second, and at once after a signal): true
    // ends it, so that Open fails and Read gives 0. Empty: never.
    std::function<bool()> stopRequested;
};

// Checks the source `name` (a file, "-" or a URL), and the options with it, without opening it:
// false, with `error` set, for an ntrip:// URL that does not parse or has a password but no user,
// for a scheme this library does not read yet (tcp://, serial://), and for a URL of another scheme
// ("http://..."), which is no file name.
GNDECODER_EXPORT bool CheckByteSource(const std::string& name, const ByteSourceOptions& options,
                                      std::string* error);

// Opens `name`; null, with `error` set, when its name is bad (CheckByteSource), it cannot be
// opened, the caster refuses, or the stop request came first.
GNDECODER_EXPORT std::unique_ptr<ByteSource> OpenByteSource(const std::string& name,
                                                            const ByteSourceOptions& options,
                                                            std::string* error);

}  // namespace gn::io

#endif  // GNDECODER_IO_BYTESOURCE_H_
