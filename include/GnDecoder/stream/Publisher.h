// Publishes blocks with a byte format as records to a JetStream stream.
//
// Each block is stored into a record and published asynchronously to
// gn.<network>.<station>.<kind>, with at most `maxPending` messages waiting for the server's
// acknowledgement. Every message carries an id built from station, kind, time (satellite for
// ephemerides) and a digest of the record, so that a record published again, after a lost
// acknowledgement or a reconnect, is stored once, while two different records never share an
// id (an epoch repeating the time of another with other content is stored, and counted). A publish
// that the server did not acknowledge is never dropped silently: it is counted and handed to
// `onFailure` (and kept for TakeFailures) with its bytes, ready for Retry.
//
// Example:
//   gn::stream::Publisher publisher(*connection, {.network = "alps"});
//   publisher.Publish("ZIMM", *block);            // block: RawObsBlock, RawEphBlock, ...
//   if (!publisher.Flush(10000)) { for (auto& f : publisher.TakeFailures()) publisher.Retry(f); }
//
// Thread-safety: Publish, Retry, Flush and the counts may be called from several threads.

#ifndef GNDECODER_STREAM_PUBLISHER_H_
#define GNDECODER_STREAM_PUBLISHER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "GnDecoder/Export.h"
#include "GnDecoder/stream/Connection.h"

class NotifyData;

namespace gn::stream {

// A publish that was refused or not acknowledged.
struct PublishFailure {
    std::string subject;
    std::string messageId;
    std::string reason;
    std::vector<unsigned char> record;
};

struct PublisherOptions {
    // The network's name, the second subject token: letters, digits, '-' and '_'.
    std::string network = "net";
    // Messages published and not yet acknowledged at most; Publish waits for room.
    int maxPending = 4096;
    // A message not acknowledged within this time is a failure.
    int ackWaitMs = 5000;
    // The key-value bucket for the newest ephemeris per satellite; empty: none.
    std::string navigationBucket = "gn-navigation";
    // Copies of that bucket kept on a cluster, when the publisher creates it.
    int navigationReplicas = 1;
    // Called for every failure, on a thread of the NATS client: keep it short.
    std::function<void(const PublishFailure&)> onFailure;
    // The satellite of an ephemeris block, for its message id and its navigation key.
    // Unset: the first integer field of the ephemeris record (int1), where decoders put the
    // satellite number (the GLONASS slot for GLONASS).
    std::function<int(NotifyData&)> satelliteOf;
};

// Records on the stream's subjects; the navigation bucket's copies are counted apart.
struct PublisherCounts {
    std::uint64_t published = 0;     // handed to the client
    std::uint64_t acknowledged = 0;  // stored by the server (duplicates included)
    std::uint64_t duplicates = 0;    // acknowledged as already stored
    std::uint64_t failed = 0;        // refused or not acknowledged (navigation copies included)
    std::uint64_t navigation = 0;    // newest ephemerides stored in the navigation bucket
    // Epochs whose station, kind and time an earlier epoch of this publisher had, with other
    // content (stored as records of their own). Among the newest 1048576 epoch times.
    std::uint64_t sameTime = 0;
};

class GNDECODER_EXPORT Publisher {
public:
    // The connection must outlive the publisher. The navigation bucket is created when
    // missing; `Error()` tells when that failed (ephemerides are then only published).
    Publisher(Connection& connection, PublisherOptions options);
    // Waits up to ackWaitMs for outstanding acknowledgements; those still missing are failures.
    ~Publisher();
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    // Stores `block` and publishes the record for `station` (letters, digits, '-' and '_').
    // False, with a failure reported, when the block has no byte format, the station name is
    // not usable or the client refused the message at once.
    bool Publish(std::string_view station, NotifyData& block);
    // Publishes a whole record as it is (for instance one read from a record file); the record
    // is loaded once through the library to learn its kind and time. False as Publish, and for
    // a record the library refuses.
    bool PublishRecord(std::string_view station, std::span<const unsigned char> record);
    // Publishes a failure's record again under its subject and message id.
    bool Retry(const PublishFailure& failure);
    // Waits until every publish is acknowledged. False when some were not within `timeoutMs`;
    // those become failures.
    bool Flush(int timeoutMs);
    // Flushes, then publishes again every failure under its message id (a record that had
    // arrived after all is stored once), for at most `rounds` rounds of `timeoutMs` each;
    // returns the failures of the last round, empty when everything is stored.
    std::vector<PublishFailure> FlushAndRetry(int timeoutMs, int rounds);

    PublisherCounts Counts() const;
    // The failures so far (at most the newest 10000), oldest first; the list is emptied.
    std::vector<PublishFailure> TakeFailures();
    // The last set-up problem, such as a navigation bucket that could not be created.
    std::string Error() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace gn::stream

#endif  // GNDECODER_STREAM_PUBLISHER_H_
