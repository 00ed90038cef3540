// The NATS objects behind a Connection, shared with the publisher, subscriber and store.

#ifndef GNDECODER_SRC_STREAM_CONNECTIONIMPL_H_
#define GNDECODER_SRC_STREAM_CONNECTIONIMPL_H_

#include <string>

#include <nats.h>

#include "GnDecoder/stream/Connection.h"

namespace gn::stream {

struct GNDECODER_HIDDEN Connection::Impl {
    natsConnection* connection = nullptr;
    jsCtx* jetStream = nullptr;  // for requests; publishers make their own for their acks
    std::string url;             // masked
    int timeoutMs = 5000;

    ~Impl();
};

namespace detail {

// An English description of a failed call: the status, the client's detail and, for JetStream
// errors, the server's code.
std::string Describe(natsStatus status, jsErrCode jsError = static_cast<jsErrCode>(0));

}  // namespace detail

}  // namespace gn::stream

#endif  // GNDECODER_SRC_STREAM_CONNECTIONIMPL_H_
