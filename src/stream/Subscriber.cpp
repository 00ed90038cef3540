#include "GnDecoder/stream/Subscriber.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "GnDecoder/framework/ADataBlock.h"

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
// Finished sequences kept before the server is asked how far its acknowledgements reach.
constexpr std::size_t kFinishedBeforeAsking = 8192;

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

struct GNDECODER_HIDDEN Subscriber::Impl {
    Connection::Impl& connection;
    SubscriberOptions options;
    natsSubscription* subscription = nullptr;
    std::string consumer;  // the consumer's name on the server
    std::string error;

    SubscriberCounts counts;
    mutable std::mutex mutex;  // counts and rejections, read from other threads
    std::deque<Rejection> rejections;

    // Stream sequences this subscriber finished (acknowledged or terminated) above `floor`, the
    // highest acknowledgement floor the server has reported: everything at or below it was
    // finished by some subscriber. `refused`: handed back for a later delivery.
    std::set<std::uint64_t> finished;
    std::set<std::uint64_t> refused;
    std::uint64_t floor = 0;
    std::uint64_t highest = 0;                  // the highest stream sequence received
    std::size_t askAt = kFinishedBeforeAsking;  // the size of `finished` that asks the server

    Impl(Connection::Impl& c, SubscriberOptions o) : connection(c), options(std::move(o)) {}

    // Creates or binds the consumer; from `startSequence` when it is made anew and above 1.
    bool Subscribe(std::uint64_t startSequence) {
        jsSubOptions subOptions;
        jsSubOptions_Init(&subOptions);
        subOptions.Stream = options.stream.c_str();
        subOptions.ManualAck = true;
        subOptions.Config.AckPolicy = js_AckExplicit;
        subOptions.Config.DeliverPolicy = js_DeliverAll;
        if (startSequence > 1) {
            subOptions.Config.DeliverPolicy = js_DeliverByStartSequence;
            subOptions.Config.OptStartSeq = startSequence;
        }
        subOptions.Config.AckWait = static_cast<int64_t>(options.ackWaitMs) * kNanosPerMilli;
        if (options.durable.empty()) {
            subOptions.Config.InactiveThreshold = kEphemeralInactiveNanos;
        }
        const char* durable = options.durable.empty() ? nullptr : options.durable.c_str();
        jsErrCode jsError = static_cast<jsErrCode>(0);
        const natsStatus status =
            js_PullSubscribe(&subscription, connection.jetStream, options.filter.c_str(), durable,
                             nullptr, &subOptions, &jsError);
        if (status != NATS_OK) {
            error = "cannot consume " + options.filter + " from stream " + options.stream + " on " +
                    connection.url + ": " + detail::Describe(status, jsError);
            subscription = nullptr;
            return false;
        }
        consumer = options.durable;
        if (consumer.empty()) {
            jsConsumerInfo* info = nullptr;
            if (natsSubscription_GetConsumerInfo(&info, subscription, nullptr, nullptr) ==
                NATS_OK) {
                consumer = info->Name;
                jsConsumerInfo_Destroy(info);
            }
        }
        return true;
    }

    // The first record this subscriber has not finished: where a consumer made again starts.
    std::uint64_t ResumeSequence() const {
        const std::uint64_t next = std::max(highest, floor) + 1;
        return refused.empty() ? next : std::min(*refused.begin(), next);
    }

    // The consumer's state on the server; null with `error` set, and `vanished` when the
    // server says the consumer does not exist.
    jsConsumerInfo* AskConsumer(bool& vanished) {
        vanished = false;
        jsConsumerInfo* info = nullptr;
        jsErrCode jsError = static_cast<jsErrCode>(0);
        // Asked by name: the client refuses to describe a subscription bound to a durable
        // consumer that existed before.
        const natsStatus status =
            consumer.empty()
                ? natsSubscription_GetConsumerInfo(&info, subscription, nullptr, &jsError)
                : js_GetConsumerInfo(&info, connection.jetStream, options.stream.c_str(),
                                     consumer.c_str(), nullptr, &jsError);
        if (status != NATS_OK) {
            vanished = jsError == JSConsumerNotFoundErr;
            error = "cannot ask the server about the consumer of " + options.filter + ": " +
                    detail::Describe(status, jsError);
            return nullptr;
        }
        RaiseFloor(info->AckFloor.Stream);
        return info;
    }

    void RaiseFloor(std::uint64_t serverFloor) {
        if (serverFloor <= floor) {
            return;
        }
        floor = serverFloor;
        finished.erase(finished.begin(), finished.upper_bound(floor));
        askAt = std::min(askAt, finished.size() + kFinishedBeforeAsking);
    }

    // Makes the consumer again after it vanished, at the first record not finished here.
    bool Reopen() {
        const std::uint64_t start = ResumeSequence();
        natsSubscription_Destroy(subscription);
        subscription = nullptr;
        if (!Subscribe(start)) {
            return false;
        }
        std::lock_guard lock(mutex);
        ++counts.reopened;
        return true;
    }

    // After a failed fetch: makes the consumer again if it vanished. False when the consumer is
    // still not usable (Error() says why).
    bool Recover() {
        bool vanished = false;
        jsConsumerInfo* info = AskConsumer(vanished);
        if (info != nullptr) {
            jsConsumerInfo_Destroy(info);
            return true;
        }
        return vanished && Reopen();
    }

    bool Finished(std::uint64_t sequence) const {
        return (sequence != 0 && sequence <= floor) || finished.count(sequence) > 0;
    }

    void Finish(std::uint64_t sequence) {
        if (sequence > floor) {
            finished.insert(sequence);
        }
        refused.erase(sequence);
        highest = std::max(highest, sequence);
        if (finished.size() >= askAt) {
            askAt = finished.size() + kFinishedBeforeAsking;
            bool vanished = false;
            if (jsConsumerInfo* info = AskConsumer(vanished)) {
                jsConsumerInfo_Destroy(info);
            }
        }
    }

    void Reject(natsMsg* msg, std::string_view subject, std::uint64_t sequence,
                std::string reason) {
        // Terminated: the server never delivers it again, whatever the consumer's limits.
        natsMsg_Term(msg, nullptr);
        Finish(sequence);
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
        if (Finished(delivery.streamSequence)) {
            // Finished here before: the server lost the acknowledgement (or the consumer was
            // made again); it is acknowledged again and not handed on twice.
            natsMsg_Ack(msg, nullptr);
            std::lock_guard lock(mutex);
            ++counts.repeated;
            return;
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
        // Acknowledged only now that the handler has returned: a record is never lost to a
        // handler that did not finish.
        if (keep) {
            natsMsg_Ack(msg, nullptr);
            Finish(delivery.streamSequence);
        } else {
            natsMsg_Nak(msg, nullptr);
            refused.insert(delivery.streamSequence);
            highest = std::max(highest, delivery.streamSequence);
        }
    }

    // Hands the messages that arrived after their fetch gave up back to the server, so that
    // they are delivered again at once instead of after the acknowledgement wait.
    void HandBackWaiting() {
        for (int i = 0; i < kMaxFetchRounds && Waiting(subscription) > 0; ++i) {
            natsMsg* msg = nullptr;
            if (natsSubscription_NextMsg(&msg, subscription, 0) != NATS_OK) {
                break;
            }
            natsMsg_Nak(msg, nullptr);
            natsMsg_Destroy(msg);
        }
    }
};

Subscriber::Subscriber(Connection& connection, SubscriberOptions options)
    : impl_(std::make_unique<Impl>(connection.impl(), std::move(options))) {
    impl_->Subscribe(0);
}

Subscriber::~Subscriber() {
    if (impl_->subscription == nullptr) {
        return;
    }
    impl_->HandBackWaiting();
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
        // The client answers a fetch with a time-out both when the server had nothing and
        // when the connection is down: only a connected client's time-out means "nothing".
        const bool nothing =
            status == NATS_OK || status == NATS_TIMEOUT || status == NATS_NOT_FOUND;
        if (!nothing ||
            natsConnection_Status(impl.connection.connection) != NATS_CONN_STATUS_CONNECTED) {
            if (received > 0) {
                break;
            }
            if (nothing) {
                impl.error =
                    "the connection to " + impl.connection.url + " is lost; the client reconnects";
            } else {
                impl.error =
                    "cannot fetch from " + impl.options.filter + ": " + detail::Describe(status);
                if (natsConnection_Status(impl.connection.connection) ==
                        NATS_CONN_STATUS_CONNECTED &&
                    impl.Recover()) {
                    continue;
                }
            }
            return -1;
        }
        if (received > 0 || std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        pause = std::min(pause * 2, kLongestPauseMs);
    }
    return received;
}

std::optional<std::uint64_t> Subscriber::Pending() {
    Impl& impl = *impl_;
    if (impl.subscription == nullptr) {
        return std::nullopt;
    }
    if (natsConnection_FlushTimeout(impl.connection.connection, impl.connection.timeoutMs) !=
        NATS_OK) {
        impl.error = "the connection to " + impl.connection.url + " is lost; the client reconnects";
        return std::nullopt;
    }
    bool vanished = false;
    jsConsumerInfo* info = impl.AskConsumer(vanished);
    if (info == nullptr) {
        if (vanished) {
            impl.Reopen();
        }
        return std::nullopt;
    }
    const std::uint64_t pending =
        info->NumPending + static_cast<std::uint64_t>(std::max<int64_t>(info->NumAckPending, 0));
    jsConsumerInfo_Destroy(info);
    return pending;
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
