#include "GnDecoder/stream/Subscriber.h"

#include <deque>
#include <mutex>

#include <GnDecoder/GnDecoder.h>

#include "ConnectionImpl.h"
#include "Subjects.h"

namespace gn::stream {

namespace {

constexpr std::size_t kKeptRejections = 10000;
constexpr int64_t kNanosPerMilli = 1000000;
// An ephemeral consumer whose subscriber vanished without a word is removed after this.
constexpr int64_t kEphemeralInactiveNanos = 60LL * 1000 * kNanosPerMilli;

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
    int received = 0;
    while (received < maxMessages) {
        const int batch = std::min(impl.options.batch, maxMessages - received);
        natsMsgList list{};
        jsErrCode jsError = static_cast<jsErrCode>(0);
        const natsStatus status =
            natsSubscription_Fetch(&list, impl.subscription, batch, timeoutMs, &jsError);
        if (status == NATS_TIMEOUT) {
            break;
        }
        if (status != NATS_OK) {
            impl.error = "cannot fetch from " + impl.options.filter + ": " +
                         detail::Describe(status, jsError);
            return received > 0 ? received : -1;
        }
        const int count = list.Count;
        for (int i = 0; i < count; ++i) {
            impl.Handle(list.Msgs[i], handler);
        }
        natsMsgList_Destroy(&list);
        received += count;
        // Only the first fetch waits; the rest take what is already there.
        timeoutMs = 1;
        if (count < batch) {
            break;
        }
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
