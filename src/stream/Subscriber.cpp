#include "GnDecoder/stream/Subscriber.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include <GnDecoder/GnDecoder.h>

#include "ConnectionImpl.h"
#include "Subjects.h"

namespace gn::stream {

namespace {

constexpr std::size_t kKeptRejections = 10000;
// The wait for messages: fetches answered at once, 1 ms apart at first, at most 8 ms apart.
constexpr int kFirstPauseMs = 1;
constexpr int kLongestPauseMs = 8;
constexpr int kMaxFetchRounds = 1000000;
constexpr int64_t kNanosPerMilli = 1000000;
// How long a fetch waits for the server's immediate answer.
constexpr int64_t kReplyWaitMs = 1000;
// An ephemeral consumer whose subscriber vanished without a word is removed after this.
constexpr int64_t kEphemeralInactiveNanos = 60LL * 1000 * kNanosPerMilli;

// One fetch of up to `batch` messages that the server answers at once, with what it has.
natsStatus FetchAvailable(natsSubscription* subscription, int batch, natsMsgList& list) {
    jsFetchRequest request;
    jsFetchRequest_Init(&request);
    request.Batch = batch;
    request.NoWait = true;
    request.Expires = kReplyWaitMs * kNanosPerMilli;
    return natsSubscription_FetchRequest(&list, subscription, &request);
}

// Messages already waiting in the subscription: the answer to a fetch that gave up before it
// came (a slow server, a reconnect).
int Waiting(natsSubscription* subscription) {
    int messages = 0;
    natsSubscription_GetPending(subscription, &messages, nullptr);
    return messages;
}

}  // namespace

struct Subscriber::Impl {
    Connection::Impl& connection;
    SubscriberOptions options;
    natsSubscription* subscription = nullptr;
    std::string error;

    SubscriberCounts counts;
    mutable std::mutex mutex;  // counts and rejections, read from other threads
    std::deque<Rejection> rejections;

    Impl(Connection::Impl& c, SubscriberOptions o) : connection(c), options(std::move(o)) {}

    void Reject(natsMsg* msg, std::string_view subject, std::uint64_t sequence,
                std::string reason) {
        // Terminated: the server never delivers it again, whatever the consumer's limits.
        natsMsg_Term(msg, nullptr);
        Rejection rejection{std::string(subject), sequence, std::move(reason)};
        if (options.onRejection) {
            options.onRejection(rejection);
        }
        std::lock_guard lock(mutex);
        ++counts.rejected;
        rejections.push_back(std::move(rejection));
        if (rejections.size() > kKeptRejections) {
            rejections.pop_front();
        }
    }

    void Handle(natsMsg* msg, const Handler& handler) {
        Delivery delivery;
        delivery.subject = natsMsg_GetSubject(msg);
        jsMsgMetaData* meta = nullptr;
        if (natsMsg_GetMetaData(&meta, msg) == NATS_OK) {
            delivery.streamSequence = meta->Sequence.Stream;
            delivery.deliveries = static_cast<int>(meta->NumDelivered);
            jsMsgMetaData_Destroy(meta);
        }
        const auto* data = reinterpret_cast<const unsigned char*>(natsMsg_GetData(msg));
        delivery.record = {data, static_cast<std::size_t>(natsMsg_GetDataLength(msg))};
        if (!detail::SplitSubject(delivery.subject, delivery.station, delivery.kind)) {
            Reject(msg, delivery.subject, delivery.streamSequence,
                   "subject is not gn.<network>.<station>.<kind>");
            return;
        }
        std::string reason;
        NotifyData* block = detail::LoadRecord(delivery.record, reason);
        if (block == nullptr) {
            Reject(msg, delivery.subject, delivery.streamSequence, std::move(reason));
            return;
        }
        const std::optional<std::string_view> kind = detail::KindOf(*block);
        if (!kind || *kind != delivery.kind) {
            block->Delete();
            Reject(msg, delivery.subject, delivery.streamSequence,
                   "a " + std::string(kind.value_or("record")) + " record on a " +
                       std::string(delivery.kind) + " subject");
            return;
        }
        delivery.block = block;
        const bool keep = handler(delivery);
        block->Delete();
        {
            std::lock_guard lock(mutex);
            ++counts.delivered;
            if (delivery.deliveries > 1) {
                ++counts.redelivered;
            }
            if (keep) {
                ++counts.acknowledged;
            } else {
                ++counts.refused;
            }
        }
        if (keep) {
            natsMsg_Ack(msg, nullptr);
        } else {
            natsMsg_Nak(msg, nullptr);
        }
    }
};

Subscriber::Subscriber(Connection& connection, SubscriberOptions options)
    : impl_(std::make_unique<Impl>(connection.impl(), std::move(options))) {
    Impl& impl = *impl_;
    jsSubOptions subOptions;
    jsSubOptions_Init(&subOptions);
    subOptions.Stream = impl.options.stream.c_str();
    subOptions.ManualAck = true;
    subOptions.Config.AckPolicy = js_AckExplicit;
    subOptions.Config.DeliverPolicy = js_DeliverAll;
    subOptions.Config.AckWait = static_cast<int64_t>(impl.options.ackWaitMs) * kNanosPerMilli;
    if (impl.options.durable.empty()) {
        subOptions.Config.InactiveThreshold = kEphemeralInactiveNanos;
    }
    const char* durable = impl.options.durable.empty() ? nullptr : impl.options.durable.c_str();
    jsErrCode jsError = static_cast<jsErrCode>(0);
    const natsStatus status =
        js_PullSubscribe(&impl.subscription, impl.connection.jetStream, impl.options.filter.c_str(),
                         durable, nullptr, &subOptions, &jsError);
    if (status != NATS_OK) {
        impl.error = "cannot consume " + impl.options.filter + " from stream " +
                     impl.options.stream + " on " + impl.connection.url + ": " +
                     detail::Describe(status, jsError);
        impl.subscription = nullptr;
    }
}

Subscriber::~Subscriber() {
    if (impl_->subscription == nullptr) {
        return;
    }
    // The acknowledgements sent last reach the server before the subscription goes.
    natsConnection_FlushTimeout(impl_->connection.connection, impl_->connection.timeoutMs);
    if (impl_->options.durable.empty()) {
        natsSubscription_Unsubscribe(impl_->subscription);
    }
    natsSubscription_Destroy(impl_->subscription);
}

bool Subscriber::Ok() const {
    return impl_->subscription != nullptr;
}

const std::string& Subscriber::Error() const {
    return impl_->error;
}

int Subscriber::Poll(const Handler& handler, int maxMessages, int timeoutMs) {
    Impl& impl = *impl_;
    if (impl.subscription == nullptr) {
        return -1;
    }
    // Every fetch is one the server answers at once, so that no request stays behind at the
    // server whose messages arrive after the fetch returned. Messages that did arrive late are
    // taken one by one: the client library of Debian 12 overruns its list when one fetch both
    // takes waiting messages and asks the server for more. The wait for the first message is a
    // bounded series of fetches, closer together while messages flow.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int pause = kFirstPauseMs;
    int received = 0;
    for (int round = 0; round < kMaxFetchRounds && received < maxMessages; ++round) {
        const int batch = Waiting(impl.subscription) > 0
                              ? 1
                              : std::min(impl.options.batch, maxMessages - received);
        natsMsgList list{};
        const natsStatus status = FetchAvailable(impl.subscription, batch, list);
        if (status == NATS_OK && list.Count > 0) {
            const int count = list.Count;
            for (int i = 0; i < count; ++i) {
                impl.Handle(list.Msgs[i], handler);
            }
            natsMsgList_Destroy(&list);
            received += count;
            pause = kFirstPauseMs;
            if (count < batch) {
                break;  // nothing more there now
            }
            continue;
        }
        natsMsgList_Destroy(&list);
        if (status != NATS_OK && status != NATS_TIMEOUT && status != NATS_NOT_FOUND) {
            impl.error =
                "cannot fetch from " + impl.options.filter + ": " + detail::Describe(status);
            return received > 0 ? received : -1;
        }
        if (received > 0 || std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        pause = std::min(pause * 2, kLongestPauseMs);
    }
    return received;
}

SubscriberCounts Subscriber::Counts() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->counts;
}

std::vector<Rejection> Subscriber::TakeRejections() {
    std::lock_guard lock(impl_->mutex);
    std::vector<Rejection> taken(impl_->rejections.begin(), impl_->rejections.end());
    impl_->rejections.clear();
    return taken;
}

}  // namespace gn::stream
