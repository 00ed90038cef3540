// A connection to a NATS server (or cluster) with JetStream, shared by the publishers,
// subscribers and navigation stores of one process.
//
// The transport carries records: each message's payload is exactly the bytes one Serialize
// wrote, on the subject gn.<network>.<station>.<kind> (kind: obs, qobs, eph, geph). Blocks
// decoded on one machine reach consumers on any other through a JetStream stream that keeps
// them until they are consumed.
//
// Example:
//   gn::stream::ConnectionOptions options;
//   options.url = "nats://gn:secret@10.0.0.5:4222,nats://10.0.0.6:4222";
//   std::string error;
//   auto connection = gn::stream::Connection::Open(options, error);
//   if (!connection || !connection->EnsureStream({}, error)) { /* error says why */ }
//
// Thread-safety: a connection may be used from several threads at once; it outlives every
// publisher, subscriber and store made on it.

#ifndef GNDECODER_STREAM_CONNECTION_H_
#define GNDECODER_STREAM_CONNECTION_H_

#include <memory>
#include <string>
#include <string_view>

#include "GnDecoder/Export.h"

namespace gn::stream {

struct ConnectionOptions {
    // One or several server URLs separated by commas; each may carry user:password@ or a
    // token@. tls:// asks for TLS.
    std::string url = "nats://127.0.0.1:4222";
    // When set, these take the place of credentials in the URL.
    std::string user;
    std::string password;
    std::string token;
    // TLS: the server's certificate is verified against this CA file (PEM). Setting it asks
    // for TLS on every URL.
    std::string caFile;
    // An optional client certificate and its key (PEM), for servers that verify clients.
    std::string certFile;
    std::string keyFile;
    // The client name the server shows.
    std::string name = "gndecoder";
    // Time-out of the first connection and of every JetStream request, in milliseconds.
    int timeoutMs = 5000;
    // After a lost connection: attempts per server (-1 without end) and the pause between them.
    int maxReconnects = -1;
    int reconnectWaitMs = 250;
};

// The JetStream stream that keeps the records.
struct StreamSettings {
    std::string name = "GN";
    // The subjects it keeps; gn.> holds every network.
    std::string subjects = "gn.>";
    // Copies kept on a cluster's servers (1 to 5).
    int replicas = 1;
    // Memory instead of files (lost when the server stops).
    bool memory = false;
    // A message id seen again within this window is stored once.
    int duplicateWindowSeconds = 120;
    // Records older than this are removed; 0 keeps them until the stream's limits say.
    int maxAgeSeconds = 0;
};

// The first scheme of a comma-separated URL list that the client does not speak ("http" of
// "nats://a:4222,http://b"); empty when every URL is nats://, tls:// or has no scheme.
GNDECODER_EXPORT std::string_view ForeignScheme(std::string_view urls);

// Names that become part of subjects and requests, checked before they are used. A subject
// token (a network, a station): letters, digits, '-' and '_', at least one.
GNDECODER_EXPORT bool IsSubjectToken(std::string_view name);
// A subject filter: subject tokens separated by '.', '*' for any one token, '>' as the last
// token for the rest (gn.alps.*.obs, gn.>).
GNDECODER_EXPORT bool IsSubjectFilter(std::string_view filter);
// A stream or consumer name: printable ASCII without spaces, '.', '*', '>', '/' or '\'.
GNDECODER_EXPORT bool IsStreamName(std::string_view name);

// `urls` with every password and token replaced by "***", for messages and logs.
GNDECODER_EXPORT std::string MaskedUrl(std::string_view urls);

class GNDECODER_EXPORT Connection {
public:
    // Connects; null with `error` set (in English, credentials masked) when no server could be
    // reached, the server refused the credentials or TLS failed.
    static std::unique_ptr<Connection> Open(const ConnectionOptions& options, std::string& error);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Creates the stream or brings its subjects, replicas and limits to `settings`. Retries
    // within the time-out while a cluster elects its leader. False with `error` set.
    bool EnsureStream(const StreamSettings& settings, std::string& error);
    // The URLs connected to, credentials masked.
    const std::string& Url() const;
    // Whether the connection is up now (false while it reconnects or after it closed).
    bool Connected() const;
    // Messages sent but not yet written to the socket, and the pending data are flushed.
    // False when the server did not answer within `timeoutMs`.
    bool Flush(int timeoutMs);

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    GNDECODER_HIDDEN explicit Connection(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace gn::stream

#endif  // GNDECODER_STREAM_CONNECTION_H_
