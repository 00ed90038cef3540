// An NTRIP 2.0 client: receives a caster's stream of one mount point over HTTP.
//
// The request is an HTTP/1.1 GET of the mount point with the Ntrip-Version header and, when
// the URL has a user, basic authentication. The client accepts an HTTP 200 answer (with or
// without chunked transfer coding, which it removes) and the "ICY 200 OK" answer of older
// casters; anything else is an error with the caster's status. Credentials are sent only in
// the request: no error text or other output contains the password.
//
// Example:
//   std::string error;
//   auto url = gn::rtcm::ParseNtripUrl("ntrip://user:secret@127.0.0.1:2101/MOUNT", &error);
//   gn::rtcm::NtripClient client;
//   if (!url || !client.Connect(*url, &error)) { /* error says why */ }
//   unsigned char buffer[4096];
//   while (long n = client.Read(buffer)) { if (n < 0) break; decoder.Feed({buffer, n}); }
//
// Thread-safety: one client per connection, used by one thread at a time.

#ifndef GNDECODER_RTCM_NTRIPCLIENT_H_
#define GNDECODER_RTCM_NTRIPCLIENT_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "GnDecoder/Export.h"

namespace gn::rtcm {

struct NtripUrl {
    std::string user;
    std::string password;
    std::string host;
    int port = 2101;
    std::string mount;
    // "host:port/mount": the URL without its credentials, for messages.
    std::string Display() const;
};

// Parses "ntrip://[user[:password]@]host[:port]/mount" (IPv6 hosts in brackets). nullopt,
// with `error` set when given, for anything else.
GNDECODER_EXPORT std::optional<NtripUrl> ParseNtripUrl(const std::string& text,
                                                       std::string* error = nullptr);

class GNDECODER_EXPORT NtripClient {
public:
    NtripClient() = default;
    ~NtripClient();
    NtripClient(const NtripClient&) = delete;
    NtripClient& operator=(const NtripClient&) = delete;

    // Connects, sends the request and reads the answer's header, waiting at most
    // `timeoutMs` for each step. False, with `error` set, when the caster cannot be reached
    // or refuses (wrong credentials: "HTTP 401").
    bool Connect(const NtripUrl& url, std::string* error, int timeoutMs = 10000);
    // Stream bytes into `buffer`: their count, 0 at the end of the stream, -1 on an error
    // (Error() says which), including no data within `timeoutMs` and a chunked stream closed
    // before its last chunk.
    long Read(std::span<unsigned char> buffer, int timeoutMs = 10000);
    const std::string& Error() const { return error_; }
    void Close();

private:
    // Raw bytes from the socket appended to `raw_`; false at end or error.
    bool Fill(int timeoutMs);
    // Moves stream bytes out of `raw_`, removing chunked coding.
    std::size_t Take(std::span<unsigned char> buffer);

    int fd_ = -1;
    std::string error_;
    std::vector<unsigned char> raw_;
    bool chunked_ = false;
    enum class ChunkState { kSize, kData, kDataEnd, kDone } state_ = ChunkState::kSize;
    std::size_t chunkLeft_ = 0;
    std::string sizeLine_;
    bool ended_ = false;
};

}  // namespace gn::rtcm

#endif  // GNDECODER_RTCM_NTRIPCLIENT_H_
