/*
 * Publishes blocks and finished records to JetStream without waiting for each acknowledgement. A
 * record gets its subject and message id from the decoded block, Send passes it to the client
 * library, and OnAck later counts the answer or files a failure with everything needed to send it
 * again. Navigation records are also copied into a key-value bucket when one is usable. Failures
 * gather in a bounded list, which TakeFailures empties and Retry can work through. The Connection
 * must outlive the publisher.
 */
#include "GnDecoder/stream/Publisher.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "GnDecoder/framework/ADataBlock.h"
#include "GnDecoder/gnss/EphemerisFields.h"
#include "GnDecoder/navigation/RawEphBlock.h"
#include "GnDecoder/navigation/RawEphGloBlock.h"
#include "GnDecoder/observations/RawObsBlock.h"
#include "GnDecoder/records/RecordBytes.h"

#include "ConnectionImpl.h"
#include "Subjects.h"

namespace gn::stream {

namespace {

// Beyond this number the oldest failure is discarded, record included, while the failed counter
// still covers it.
constexpr std::size_t kKeptFailures = 10000;
constexpr const char* kMessageIdHeader = "Nats-Msg-Id";
// Epoch times remembered for telling a record that repeats another's time with other content.
constexpr std::size_t kRememberedTimes = 1U << 20U;

// The PRN of a GPS ephemeris, the slot of a GLONASS one.
int DefaultSatellite(NotifyData& block) {
    // Any other block gives 0. When options.satelliteOf is set, PublishBlock asks that instead of
    // this function.
    if (auto* gps = dynamic_cast<ARawEphBlock*>(&block)) {
        return FromKepler(*gps->GetKepler()).prn;
    }
    if (auto* glonass = dynamic_cast<ARawEphGloBlock*>(&block)) {
        return FromGlonassEph(*glonass->GetEph()).slot;
    }
    return 0;
}

}  // namespace

// The counters are atomic because OnAck runs on a thread of the client library while others
// publish. The library also keeps the address of this object as the callback's closure, so it must
// not move while the context exists.
struct GNDECODER_HIDDEN Publisher::Impl {
    Connection::Impl& connection;
    PublisherOptions options;
    jsCtx* jetStream = nullptr;
    std::string navigationPrefix;  // "$KV.<bucket>." when the bucket is usable

    std::atomic<std::uint64_t> published{0};
    std::atomic<std::uint64_t> acknowledged{0};
    std::atomic<std::uint64_t> duplicates{0};
    std::atomic<std::uint64_t> failed{0};
    std::atomic<std::uint64_t> navigation{0};
    std::atomic<std::uint64_t> sameTime{0};

    mutable std::mutex mutex;
    std::deque<PublishFailure> failures;
    std::string error;
    // Digests of the newest epochs by station, kind and time (hashed), oldest first in `timeOrder`.
    std::mutex timesMutex;
    // Both containers hold the same keys and change together under timesMutex. The map finds a
    // time, and the queue tells which one to forget first.
    std::unordered_map<std::uint64_t, std::uint64_t> timeDigests;
    std::deque<std::uint64_t> timeOrder;

    Impl(Connection::Impl& c, PublisherOptions o) : connection(c), options(std::move(o)) {}

    void Fail(PublishFailure failure) {
        ++failed;
        // The callback runs before the mutex is taken, so it may call TakeFailures or Error
        // without a deadlock. The failure is not in the list yet at that point. It can run on the
        // publishing thread or on the library's.
        if (options.onFailure) {
            options.onFailure(failure);
        }
        std::lock_guard lock(mutex);
        failures.push_back(std::move(failure));
        if (failures.size() > kKeptFailures) {
            failures.pop_front();
        }
    }

    static PublishFailure FailureOf(natsMsg* msg, std::string reason) {
        PublishFailure failure;
        failure.subject = natsMsg_GetSubject(msg);
        const char* id = nullptr;
        // JetStream carries the message id as a header, so it can be read back here and a retry
        // can use the same one.
        if (natsMsgHeader_Get(msg, kMessageIdHeader, &id) == NATS_OK && id != nullptr) {
            failure.messageId = id;
        }
        const auto* data = reinterpret_cast<const unsigned char*>(natsMsg_GetData(msg));
        // The bytes are copied, so the failure stays valid after the message is destroyed, which
        // remains the caller's task.
        failure.record.assign(data, data + natsMsg_GetDataLength(msg));
        failure.reason = std::move(reason);
        return failure;
    }

    // Counts an epoch that repeats the time of an earlier one with other content.
    void NoteTime(std::string_view station, std::string_view kind, NotifyData& block,
                  std::span<const unsigned char> record) {
        auto* epoch = dynamic_cast<ARawObsBlock*>(&block);
        if (epoch == nullptr) {
            return;
        }
        std::string timeKey(station);
        timeKey.append(".").append(kind).append(".").append(detail::EpochTime(*epoch));
        // Keeping a 64-bit hash instead of the text bounds the memory used for each remembered
        // time.
        const std::uint64_t key = std::hash<std::string>{}(timeKey);
        const std::uint64_t digest = detail::Digest(record);
        std::lock_guard lock(timesMutex);
        // try_emplace leaves an existing digest alone, so later records are compared with the
        // first one for that time. Contents A, B, A count once, for B.
        const auto [place, added] = timeDigests.try_emplace(key, digest);
        if (!added) {
            if (place->second != digest) {
                ++sameTime;
            }
            return;
        }
        timeOrder.push_back(key);
        // The limit is 1048576 times, and one more drops the oldest from both containers. A time
        // forgotten this way counts as new when it comes again.
        if (timeOrder.size() > kRememberedTimes) {
            timeDigests.erase(timeOrder.front());
            timeOrder.pop_front();
        }
    }

    // Copies into the navigation bucket go to its $KV subjects.
    static bool IsNavigationCopy(natsMsg* msg) { return natsMsg_GetSubject(msg)[0] == '$'; }

    static void OnAck(jsCtx*, natsMsg* msg, jsPubAck* ack, jsPubAckErr* error, void* closure) {
        auto* self = static_cast<Impl*>(closure);
        // Bucket copies have a counter of their own, just as Send leaves them out of published, so
        // published and acknowledged describe the same messages.
        if (ack != nullptr && IsNavigationCopy(msg)) {
            ++self->navigation;
        } else if (ack != nullptr) {
            ++self->acknowledged;
            // A duplicate is a success, as the server already has the message. It raises both
            // acknowledged and duplicates.
            if (ack->Duplicate) {
                ++self->duplicates;
            }
        } else if (error != nullptr) {
            std::string reason = "not stored: ";
            if (error->Err == NATS_TIMEOUT) {
                reason +=
                    "no acknowledgement within " + std::to_string(self->options.ackWaitMs) + " ms";
            } else {
                reason += detail::Describe(error->Err, error->ErrCode);
                if (error->ErrText != nullptr && *error->ErrText != '\0') {
                    reason.append(" (").append(error->ErrText).append(")");
                }
            }
            self->Fail(FailureOf(msg, std::move(reason)));
        }
        // The library hands the message over to this callback, so it is released here on every
        // path, after FailureOf has copied what it needs.
        natsMsg_Destroy(msg);
    }

    // Publishes asynchronously; a message id, when given, makes a repeat a duplicate.
    bool Send(const std::string& subject, std::span<const unsigned char> bytes,
              const std::string& messageId) {
        // The message takes its own copy of the bytes, so the caller may reuse its buffer as soon
        // as this returns.
        natsMsg* msg = nullptr;
        natsStatus status = natsMsg_Create(&msg, subject.c_str(), nullptr,
                                           reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<int>(bytes.size()));
        if (status != NATS_OK) {
            Fail({subject,
                  messageId,
                  "cannot make the message: " + detail::Describe(status),
                  {bytes.begin(), bytes.end()}});
            return false;
        }
        jsPubOptions pubOptions;
        jsPubOptions_Init(&pubOptions);
        pubOptions.MaxWait = options.ackWaitMs;
        if (!messageId.empty()) {
            pubOptions.MsgId = messageId.c_str();
        }
        // Counted before the call because the acknowledgement can arrive on another thread before
        // the call returns. Messages that then fail to go out, and retries, are counted as well.
        if (subject[0] != '$') {
            ++published;
        }
        // On success the library owns the message until it is acknowledged. On failure it may
        // still be in msg, to be copied and destroyed here, or already be gone, and then the
        // failure is built from the arguments.
        status = js_PublishMsgAsync(jetStream, &msg, &pubOptions);
        if (status != NATS_OK) {
            std::string reason = "not published: " + detail::Describe(status);
            if (msg != nullptr) {
                Fail(FailureOf(msg, std::move(reason)));
                natsMsg_Destroy(msg);
            } else {
                Fail({subject, messageId, std::move(reason), {bytes.begin(), bytes.end()}});
            }
            return false;
        }
        return true;
    }

    bool PublishBlock(std::string_view station, NotifyData& block,
                      std::span<const unsigned char> record) {
        // The kind is needed for the subject, so a block without one is refused first, with
        // neither subject nor record in the failure.
        const std::optional<std::string_view> kind = detail::KindOf(block);
        if (!kind) {
            Fail({"", "", "the block has no byte format", {}});
            return false;
        }
        const std::string subject = detail::Subject(options.network, station, *kind);
        // The station becomes one part of a dotted subject, so a dot or wildcard in it would
        // change which subject is meant.
        if (!IsSubjectToken(station)) {
            Fail({subject,
                  "",
                  "unusable station name '" + std::string(station) +
                      "' (letters, digits, '-' and '_' only)",
                  {record.begin(), record.end()}});
            return false;
        }
        const bool navigation = detail::IsNavigationKind(*kind);
        const int satellite = navigation ? (options.satelliteOf ? options.satelliteOf(block)
                                                                : DefaultSatellite(block))
                                         : 0;
        const std::string id = detail::MessageId(station, *kind, block, satellite, record);
        const bool sent = Send(subject, record, id);
        // A record is remembered only once the library has accepted it, so one that failed here
        // does not make its retry look like a repeated time.
        if (sent) {
            NoteTime(station, *kind, block, record);
        }
        // With bucket "nav", network "net", station "S1", kind "K" and satellite 12 the key is
        // "$KV.nav.net.S1.K.12". No message id is given, so a repeated record is written again and
        // not dropped as a duplicate. A failing copy is filed like any failure but does not change
        // the returned result, which speaks for the main record.
        if (sent && navigation && !navigationPrefix.empty()) {
            std::string key = navigationPrefix;
            key.append(options.network).append(".").append(station).append(".");
            key.append(*kind).append(".").append(std::to_string(satellite));
            Send(key, record, "");
        }
        return sent;
    }

    void OpenNavigationBucket() {
        kvStore* store = nullptr;
        natsStatus status =
            js_KeyValue(&store, connection.jetStream, options.navigationBucket.c_str());
        // Only a missing bucket is created. Any other failure goes straight to the error text and
        // leaves navigationPrefix empty, which turns off the copies but not publishing.
        if (status == NATS_NOT_FOUND) {
            kvConfig config;
            kvConfig_Init(&config);
            config.Bucket = options.navigationBucket.c_str();
            // One value per key, so the bucket holds the newest record for each satellite, kind
            // and station.
            config.History = 1;
            config.Replicas = options.navigationReplicas;
            status = js_CreateKeyValue(&store, connection.jetStream, &config);
        }
        if (status != NATS_OK) {
            error = "navigation bucket " + options.navigationBucket +
                    " not usable: " + detail::Describe(status);
            return;
        }
        // The handle served to show that the bucket is there. The copies are plain publishes to
        // its subjects and do without it.
        kvStore_Destroy(store);
        navigationPrefix = "$KV." + options.navigationBucket + ".";
    }
};

Publisher::Publisher(Connection& connection, PublisherOptions options)
    : impl_(std::make_unique<Impl>(connection.impl(), std::move(options))) {
    Impl& impl = *impl_;
    // Construction goes on after this, so Publish and PublishRecord test the network name again
    // and refuse each block with the stored error.
    if (!IsSubjectToken(impl.options.network)) {
        impl.error = "unusable network name '" + impl.options.network +
                     "' (letters, digits, '-' and '_' only)";
    }
    // The publisher makes its own context because the acknowledgement handler, its closure and the
    // pending limit belong to a context. OpenNavigationBucket uses the connection's context for
    // its requests instead.
    jsOptions jsOpts;
    jsOptions_Init(&jsOpts);
    jsOpts.Wait = impl.connection.timeoutMs;
    jsOpts.PublishAsync.MaxPending = impl.options.maxPending;
    jsOpts.PublishAsync.AckHandler = &Impl::OnAck;
    jsOpts.PublishAsync.AckHandlerClosure = &impl;
    // Publish waits this long for room among the pending messages before it gives up.
    jsOpts.PublishAsync.StallWait = impl.options.ackWaitMs;
    const natsStatus status =
        natsConnection_JetStream(&impl.jetStream, impl.connection.connection, &jsOpts);
    if (status != NATS_OK) {
        impl.error = "cannot use JetStream: " + detail::Describe(status);
        impl.jetStream = nullptr;
        return;
    }
    if (!impl.options.navigationBucket.empty()) {
        impl.OpenNavigationBucket();
    }
}

Publisher::~Publisher() {
    if (impl_->jetStream != nullptr) {
        // Flushing first gives outstanding messages time to be acknowledged. Those that are not
        // become failures, so onFailure can still be called during destruction. The context is
        // destroyed while Impl, its closure, still exists.
        Flush(impl_->options.ackWaitMs);
        jsCtx_Destroy(impl_->jetStream);
    }
}

bool Publisher::Publish(std::string_view station, NotifyData& block) {
    if (impl_->jetStream == nullptr || !IsSubjectToken(impl_->options.network)) {
        impl_->Fail({"", "", impl_->error, {}});
        return false;
    }
    // One buffer per thread, reused between calls to save allocations. Threads can publish at the
    // same time without sharing it.
    thread_local std::vector<unsigned char> record;
    if (!StoreRecordBytes(block, record)) {
        impl_->Fail({"", "", "the block has no byte format or could not be stored", {}});
        return false;
    }
    return impl_->PublishBlock(station, block, record);
}

bool Publisher::PublishRecord(std::string_view station, std::span<const unsigned char> record) {
    if (impl_->jetStream == nullptr || !IsSubjectToken(impl_->options.network)) {
        impl_->Fail({"", "", impl_->error, {record.begin(), record.end()}});
        return false;
    }
    std::string reason;
    // The record is decoded just to learn its kind, satellite and time. What goes out is the given
    // bytes, not a newly stored form, and the block is deleted once PublishBlock is done with it.
    NotifyData* block = detail::LoadRecord(record, reason);
    if (block == nullptr) {
        impl_->Fail({"", "", "record refused: " + reason, {record.begin(), record.end()}});
        return false;
    }
    const bool sent = impl_->PublishBlock(station, *block, record);
    block->Delete();
    return sent;
}

bool Publisher::Retry(const PublishFailure& failure) {
    // A failure without a subject never got as far as a message, so there is nothing to send
    // again.
    if (impl_->jetStream == nullptr || failure.subject.empty()) {
        return false;
    }
    // The old message id goes along, so if the first attempt did arrive, the server drops this one
    // as a duplicate within the stream's duplicate window.
    return impl_->Send(failure.subject, failure.record, failure.messageId);
}

bool Publisher::Flush(int timeoutMs) {
    if (impl_->jetStream == nullptr) {
        return false;
    }
    jsPubOptions options;
    jsPubOptions_Init(&options);
    options.MaxWait = timeoutMs;
    const natsStatus status = js_PublishAsyncComplete(impl_->jetStream, &options);
    if (status == NATS_OK) {
        return true;
    }
    natsMsgList pending{};
    // This takes the unanswered messages out of the context and gives them to the list. Each is
    // copied into a failure before the list destroys them.
    if (js_PublishAsyncGetPendingList(&pending, impl_->jetStream) == NATS_OK) {
        for (int i = 0; i < pending.Count; ++i) {
            impl_->Fail(Impl::FailureOf(
                pending.Msgs[i], "not acknowledged within " + std::to_string(timeoutMs) + " ms"));
        }
        natsMsgList_Destroy(&pending);
    }
    return false;
}

PublisherCounts Publisher::Counts() const {
    // Each counter is read on its own, so while messages are in flight the values need not belong
    // to one moment.
    return {impl_->published.load(), impl_->acknowledged.load(), impl_->duplicates.load(),
            impl_->failed.load(),    impl_->navigation.load(),   impl_->sameTime.load()};
}

std::vector<PublishFailure> Publisher::FlushAndRetry(int timeoutMs, int rounds) {
    std::vector<PublishFailure> failures;
    for (int round = 0; round < rounds; ++round) {
        // Flush comes before TakeFailures because a time-out there is what turns unanswered
        // messages into failures.
        const bool flushed = Flush(timeoutMs);
        failures = TakeFailures();
        if (flushed && failures.empty()) {
            break;
        }
        for (const PublishFailure& failure : failures) {
            Retry(failure);
        }
    }
    return failures;
}

std::vector<PublishFailure> Publisher::TakeFailures() {
    // Moving and clearing under one lock means that a failure filed meanwhile by the
    // acknowledgement thread is either taken now or kept for the next call.
    std::lock_guard lock(impl_->mutex);
    std::vector<PublishFailure> taken(std::make_move_iterator(impl_->failures.begin()),
                                      std::make_move_iterator(impl_->failures.end()));
    impl_->failures.clear();
    return taken;
}

std::string Publisher::Error() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->error;
}

}  // namespace gn::stream
