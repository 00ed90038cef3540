// An NTRIP 2.0 client: receives a caster's stream of one mount point over HTTP.
//
// The request is an HTTP/1.1 GET of the mount point with the Ntrip-Version header and, when
// the URL has a user, basic authentication (NTRIP 2.0 over plain TCP: the password travels
// in clear, base64-coded). The client accepts an HTTP 200 answer (its body chunked, of a
// Content-Length, or up to the close) and the "ICY 200 OK" answer of older casters; anything
// else is an error with the caster's status line (printable characters only). Credentials
// are sent only in the request: no error text or other output contains the password.
//
// Example:
//   std::string error;
//   auto url = gn::io::ParseNtripUrl("ntrip://user:secret@127.0.0.1:2101/MOUNT", &error);
//   gn::io::NtripClient client;
//   if (!url || !client.Connect(*url, &error)) { /* error says why */ }
//   unsigned char buffer[4096];
//   while (long n = client.Read(buffer)) { if (n < 0) break; decoder.Feed({buffer, n}); }
//
// Thread-safety: one client per connection, used by one thread at a time.

#ifndef GNDECODER_IO_NTRIPCLIENT_H_
#define GNDECODER_IO_NTRIPCLIENT_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "GnDecoder/Export.h"

namespace gn::io {

struct GNDECODER_EXPORT NtripUrl {
    std::string user;
    std::string password;
    std::string host;
    int port = 2101;
    std::string mount;
    // "host:port/mount": the URL without its credentials, for messages.
    std::string Display() const;
};

// Parses "ntrip://[user[:password]@]host[:port]/mount" (IPv6 hosts in brackets; user and
// password taken as written, without percent-decoding). nullopt, with `error` set when given,
// for anything else: no mount point or host, a bad port, credentials without a user, a space
// or control character anywhere.
GNDECODER_EXPORT std::optional<NtripUrl> ParseNtripUrl(const std::string& text,
                                                       std::string* error = nullptr);

namespace detail {
class HttpBody;
}

class GNDECODER_EXPORT NtripClient {
public:
    NtripClient();
    ~NtripClient();
    NtripClient(const NtripClient&) = delete;
    NtripClient& operator=(const NtripClient&) = delete;

    // Asked before and during every wait (at least ten times a second): once it returns true,
    // Connect fails at once ("stopped") and Read gives 0, with Stopped() true. Typically it
    // reads a flag that a SIGINT or SIGTERM handler sets.
    void SetStopRequest(std::function<bool()> stopRequested);
    // Connects, sends the request and reads the answer's header, all within `timeoutMs`
    // (host name resolution excepted). False, with `error` set, when the caster cannot be
    // reached, refuses (wrong credentials: "HTTP 401"), answers anything but a well-formed
    // 200, or does not finish its header in time.
    bool Connect(const NtripUrl& url, std::string* error, int timeoutMs = 10000);
    // Stream bytes into `buffer`: their count; 0 at the end of the stream or when stopped;
    // -1 on an error (Error() says which): no data within `timeoutMs`, a body coding that is
    // broken (a malformed chunk size) or cut short (closed before its last chunk or its
    // announced length), and a stream that ends before it gave any byte.
    long Read(std::span<unsigned char> buffer, int timeoutMs = 10000);
    const std::string& Error() const { return error_; }
    // Whether the stop request ended a wait.
    bool Stopped() const { return stopped_; }
    void Close();

private:
    using Deadline = std::chrono::steady_clock::time_point;

    // The steps of Connect; each false with `reason` set.
    GNDECODER_HIDDEN bool OpenConnection(const NtripUrl& url, Deadline deadline,
                                         std::string* reason);
    GNDECODER_HIDDEN bool SendRequest(const std::string& request, Deadline deadline,
                                      std::string* reason);
    GNDECODER_HIDDEN bool ReadHeader(Deadline deadline, std::string* header, std::string* reason);
    // Why the answer's header could not be read, once no more bytes come; `seen` is what came.
    GNDECODER_HIDDEN std::string HeaderFailure(std::string_view seen);
    GNDECODER_HIDDEN bool AcceptAnswer(const std::string& header, std::string* reason);
    // Raw bytes from the socket appended to `raw_`; false when none came (closed_, stopped_,
    // or error_ set).
    GNDECODER_HIDDEN bool Fill(Deadline deadline);
    // A Read that found no body bytes: 0 at the end, -1 when the end is an error.
    GNDECODER_HIDDEN long EndOfBody();

    int fd_ = -1;
    std::string error_;
    std::vector<unsigned char> raw_;
    std::unique_ptr<detail::HttpBody> body_;
    std::function<bool()> stopRequested_;
    bool closed_ = false;  // the caster closed the connection
    bool stopped_ = false;
};

}  // namespace gn::io

#endif  // GNDECODER_IO_NTRIPCLIENT_H_
