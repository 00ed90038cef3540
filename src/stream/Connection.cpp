/*
 * Opens a NATS connection with a JetStream context and makes sure that a stream exists with the
 * wanted settings. Open splits the comma-separated server list, applies the options one after
 * another, connects, and then creates the context, which EnsureStream uses for its requests.
 * Failures come back as a null pointer or false with a text in the error argument. Those texts and
 * the stored URL carry the masked form, so credentials inside a server URL do not reach them.
 */
#include "GnDecoder/stream/Connection.h"

#include <chrono>
#include <thread>
#include <vector>

#include "ConnectionImpl.h"

namespace gn::stream {

namespace {

std::vector<std::string> SplitUrls(std::string_view urls) {
    std::vector<std::string> parts;
    while (!urls.empty()) {
        const std::size_t comma = urls.find(',');
        // Without a comma the count is npos and substr takes the whole rest, which the check
        // further down then ends the loop on.
        std::string_view part = urls.substr(0, comma);
        while (!part.empty() && part.front() == ' ') {
            part.remove_prefix(1);
        }
        while (!part.empty() && part.back() == ' ') {
            part.remove_suffix(1);
        }
        // Blank parts vanish, so "a, ,b" gives "a" and "b", and a list of commas and spaces gives
        // an empty vector, which Open reports as a missing URL.
        if (!part.empty()) {
            parts.emplace_back(part);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        urls.remove_prefix(comma + 1);
    }
    return parts;
}

// Masks the user information of one URL: user:password@ becomes user:***@, token@ becomes ***@.
std::string MaskOne(std::string_view url) {
    const std::size_t scheme = url.find("://");
    const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    const std::size_t at = url.find('@', start);
    if (at == std::string_view::npos) {
        return std::string(url);
    }
    const std::string_view userInfo = url.substr(start, at - start);
    const std::size_t colon = userInfo.find(':');
    std::string masked(url.substr(0, start));
    if (colon == std::string_view::npos) {
        masked += "***";
    } else {
        masked.append(userInfo.substr(0, colon)).append(":***");
    }
    // The rest is appended from the '@' on, so the separator comes along with the host.
    masked.append(url.substr(at));
    return masked;
}

// The explanation of a failed first connection, for an operator.
std::string ConnectFailure(natsStatus status, const std::string& url) {
    // The URL goes into the text as given, so the caller must pass the masked one.
    std::string what;
    switch (status) {
        case NATS_CONNECTION_AUTH_FAILED:
            what = "the server refused the credentials (authorization violation)";
            break;
        case NATS_SECURE_CONNECTION_REQUIRED:
            what = "the server accepts TLS connections only (give a CA file or a tls:// URL)";
            break;
        case NATS_SECURE_CONNECTION_WANTED:
            what = "TLS was asked for but the server does not offer it";
            break;
        case NATS_SSL_ERROR:
            what = "TLS failed (" + detail::Describe(status) + ")";
            break;
        case NATS_NO_SERVER:
            what = "no server answered";
            break;
        default:
            what = detail::Describe(status);
            break;
    }
    return "cannot connect to " + url + ": " + what;
}

}  // namespace

std::string MaskedUrl(std::string_view urls) {
    std::string masked;
    // The list is put together again from the split parts, so spaces around the commas and blank
    // parts do not appear in the result.
    for (const std::string& url : SplitUrls(urls)) {
        if (!masked.empty()) {
            masked += ",";
        }
        masked += MaskOne(url);
    }
    return masked;
}

namespace detail {

std::string Describe(natsStatus status, jsErrCode jsError) {
    std::string text = natsStatus_GetText(status);
    // The client library keeps the last error for each thread, and it may stem from an earlier
    // call. Its text is added only when its status equals the one being described.
    natsStatus last = NATS_OK;
    const char* lastText = nats_GetLastError(&last);
    if (lastText != nullptr && *lastText != '\0' && last == status) {
        text.append(": ").append(lastText);
    }
    // Zero is the default argument and stands for no JetStream error, so plain NATS failures get
    // no server code.
    if (static_cast<int>(jsError) != 0) {
        text.append(" (JetStream error ").append(std::to_string(static_cast<int>(jsError)));
        text.append(")");
    }
    return text;
}

}  // namespace detail

// The context goes first because it works on the connection. The flush gives buffered output up to
// 1000 ms to reach the server before the connection closes. The null checks let Open drop a
// half-built Impl on any of its error returns.
Connection::Impl::~Impl() {
    if (jetStream != nullptr) {
        jsCtx_Destroy(jetStream);
    }
    if (connection != nullptr) {
        natsConnection_FlushTimeout(connection, 1000);
        natsConnection_Destroy(connection);
    }
}

Connection::Connection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Connection::~Connection() = default;

std::unique_ptr<Connection> Connection::Open(const ConnectionOptions& options, std::string& error) {
    const std::vector<std::string> urls = SplitUrls(options.url);
    auto impl = std::make_unique<Impl>();
    impl->url = MaskedUrl(options.url);
    impl->timeoutMs = options.timeoutMs;
    if (urls.empty()) {
        error = "no server URL given";
        return nullptr;
    }
    // The user information is set only when a user is given, so without this check a lone password
    // would be ignored silently.
    if (!options.password.empty() && options.user.empty()) {
        error = "a password needs a user name";
        return nullptr;
    }

    natsOptions* opts = nullptr;
    natsStatus status = natsOptions_Create(&opts);
    // These pointers refer to the strings in urls, which must stay unchanged until the options
    // have been set.
    std::vector<const char*> servers;
    servers.reserve(urls.size());
    for (const std::string& url : urls) {
        servers.push_back(url.c_str());
    }
    // Each step runs only while status is still NATS_OK. The first failure therefore skips the
    // others and arrives unchanged at the common check before connecting.
    if (status == NATS_OK) {
        status = natsOptions_SetServers(opts, servers.data(), static_cast<int>(servers.size()));
    }
    if (status == NATS_OK) {
        status = natsOptions_SetName(opts, options.name.c_str());
    }
    if (status == NATS_OK) {
        status = natsOptions_SetTimeout(opts, options.timeoutMs);
    }
    if (status == NATS_OK) {
        status = natsOptions_SetMaxReconnect(opts, options.maxReconnects);
    }
    if (status == NATS_OK) {
        status = natsOptions_SetReconnectWait(opts, options.reconnectWaitMs);
    }
    if (status == NATS_OK) {
        // Publishes made while reconnecting wait in this buffer instead of failing at once.
        status = natsOptions_SetReconnectBufSize(opts, 64 * 1024 * 1024);
    }
    if (status == NATS_OK && !options.user.empty()) {
        status = natsOptions_SetUserInfo(opts, options.user.c_str(), options.password.c_str());
    }
    if (status == NATS_OK && !options.token.empty()) {
        status = natsOptions_SetToken(opts, options.token.c_str());
    }
    if (status == NATS_OK && !options.caFile.empty()) {
        status = natsOptions_SetSecure(opts, true);
        if (status == NATS_OK) {
            status = natsOptions_LoadCATrustedCertificates(opts, options.caFile.c_str());
            // Reported here and not at the common check, so that the message can name the file.
            // Every early return from here on has to destroy opts itself.
            if (status != NATS_OK) {
                error =
                    "cannot load the CA file " + options.caFile + ": " + detail::Describe(status);
                natsOptions_Destroy(opts);
                return nullptr;
            }
        }
    }
    if (status == NATS_OK && !options.certFile.empty()) {
        status = natsOptions_LoadCertificatesChain(opts, options.certFile.c_str(),
                                                   options.keyFile.c_str());
        if (status != NATS_OK) {
            error = "cannot load the client certificate " + options.certFile + ": " +
                    detail::Describe(status);
            natsOptions_Destroy(opts);
            return nullptr;
        }
    }
    if (status != NATS_OK) {
        error = "cannot set the connection options: " + detail::Describe(status);
        natsOptions_Destroy(opts);
        return nullptr;
    }

    status = natsConnection_Connect(&impl->connection, opts);
    // The connection works on its own copy of the options, so they can go at once, whether
    // connecting succeeded or not.
    natsOptions_Destroy(opts);
    if (status != NATS_OK) {
        error = ConnectFailure(status, impl->url);
        impl->connection = nullptr;
        return nullptr;
    }
    jsOptions jsOpts;
    jsOptions_Init(&jsOpts);
    // The time-out for connecting also becomes the wait for JetStream requests made through this
    // context.
    jsOpts.Wait = options.timeoutMs;
    status = natsConnection_JetStream(&impl->jetStream, impl->connection, &jsOpts);
    if (status != NATS_OK) {
        error = "cannot use JetStream on " + impl->url + ": " + detail::Describe(status);
        return nullptr;
    }
    return std::unique_ptr<Connection>(new Connection(std::move(impl)));
}

bool Connection::EnsureStream(const StreamSettings& settings, std::string& error) {
    jsStreamConfig config;
    jsStreamConfig_Init(&config);
    // The config only borrows these strings, so settings and this array must outlive the calls in
    // the loop below.
    const char* subjects[] = {settings.subjects.c_str()};
    config.Name = settings.name.c_str();
    config.Subjects = subjects;
    config.SubjectsLen = 1;
    config.Storage = settings.memory ? js_MemoryStorage : js_FileStorage;
    config.Replicas = settings.replicas;
    // JetStream counts in nanoseconds: 120 seconds become 120000000000. The cast comes before the
    // multiplication because such a value does not fit 32 bits. A maximum age of 0 means that
    // messages do not expire.
    config.Duplicates = static_cast<int64_t>(settings.duplicateWindowSeconds) * 1000000000LL;
    config.MaxAge = static_cast<int64_t>(settings.maxAgeSeconds) * 1000000000LL;

    // A cluster that has just started may not have elected its JetStream leader yet: retry
    // for a few time-outs.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(4 * impl_->timeoutMs);
    std::string last;
    // The deadline is tested after an attempt, so at least one is made. With a time-out of 5000 ms
    // new attempts stop after about 20 seconds, unless 1000 attempts are used up first.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        jsErrCode jsError = static_cast<jsErrCode>(0);
        natsStatus status = js_AddStream(nullptr, impl_->jetStream, &config, nullptr, &jsError);
        // Adding a stream that exists with other settings fails with this code, and the settings
        // are then applied as an update. Any other failure goes to the retry.
        if (status != NATS_OK && jsError == JSStreamNameExistErr) {
            status = js_UpdateStream(nullptr, impl_->jetStream, &config, nullptr, &jsError);
        }
        if (status == NATS_OK) {
            return true;
        }
        last = detail::Describe(status, jsError);
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    error =
        "cannot create or update the stream " + settings.name + " on " + impl_->url + ": " + last;
    return false;
}

const std::string& Connection::Url() const {
    return impl_->url;
}

bool Connection::Connected() const {
    // False also while the client is trying to reconnect, when the connection object itself still
    // exists.
    return natsConnection_Status(impl_->connection) == NATS_CONN_STATUS_CONNECTED;
}

bool Connection::Flush(int timeoutMs) {
    // Waits until the server has answered for everything sent so far on the connection. This says
    // nothing about JetStream having stored a message.
    return natsConnection_FlushTimeout(impl_->connection, timeoutMs) == NATS_OK;
}

std::string_view ForeignScheme(std::string_view urls) {
    for (;;) {
        const std::size_t comma = urls.find(',');
        const std::string_view url = urls.substr(0, comma);
        const std::size_t end = url.find("://");
        if (end != std::string_view::npos) {
            const std::string_view scheme = url.substr(0, end);
            if (scheme != "nats" && scheme != "tls") {
                return scheme;
            }
        }
        if (comma == std::string_view::npos) {
            return {};
        }
        urls.remove_prefix(comma + 1);
    }
}

}  // namespace gn::stream
