// Blocks, records and connections for the transport's tests.

#ifndef GNDECODER_TESTS_STREAM_STREAMTESTSUPPORT_H_
#define GNDECODER_TESTS_STREAM_STREAMTESTSUPPORT_H_

#include <memory>
#include <string>
#include <vector>

#include <GnDecoder/GnDecoder.h>
#include <GnDecoder/GnDecoderStream.h>

namespace gn::test {

inline constexpr int kWeek = 2400;
inline constexpr double kFirstSecond = 345600.0;

// The observation epoch of station `station` at second `t` of the run: eight satellites whose
// values depend on both, so every record differs.
inline RawObsBlock* MakeEpoch(int station, int t) {
    static constexpr ObsType kTypes[] = {ObsC1, ObsP2};
    auto* epoch = new RawObsBlock();
    epoch->AvailFreqTypesWrite(2, kTypes);
    epoch->WeekWrite(kWeek);
    epoch->SecWrite(kFirstSecond + t);
    for (int i = 0; i < 8; ++i) {
        epoch->IdWrite(i, i + 1 + station % 3);
        for (ObsType type : kTypes) {
            epoch->CodeWrite(i, type, 2.0e7 + 1000.0 * station + 0.25 * t + i);
            epoch->PhaseWrite(i, type, 1.1e8 + 10.0 * station + 3.5 * t + i);
        }
    }
    epoch->NumSatWrite(8);
    return epoch;
}

// A GPS ephemeris of `satellite`, issue `issue`.
inline RawEphBlock* MakeEphemeris(int satellite, int issue) {
    KeplerData record;
    record.int1 = satellite;
    record.int2 = issue;
    record.real1 = 1.0e-3 * issue;
    return new RawEphBlock(&record);
}

// The record a block stores.
inline std::vector<unsigned char> RecordOf(NotifyData& block) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(block.BinarySize()));
    SOArchive archive(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kStore);
    if (block.Serialize(archive) != 1) {
        return {};
    }
    bytes.resize(static_cast<std::size_t>(archive.cursor - bytes.data()));
    return bytes;
}

inline std::string StationName(int station) {
    return "ST" + std::to_string(station);
}

inline std::unique_ptr<stream::Connection> Connect(const std::string& url, std::string& error,
                                                   int timeoutMs = 5000) {
    stream::ConnectionOptions options;
    options.url = url;
    options.timeoutMs = timeoutMs;
    return stream::Connection::Open(options, error);
}

// Publishes every failure again until none is left, at most `rounds` times.
inline bool RetryFailures(stream::Publisher& publisher, int rounds) {
    for (int round = 0; round < rounds; ++round) {
        const bool flushed = publisher.Flush(5000);
        const std::vector<stream::PublishFailure> failures = publisher.TakeFailures();
        if (flushed && failures.empty()) {
            return true;
        }
        for (const stream::PublishFailure& failure : failures) {
            publisher.Retry(failure);
        }
    }
    return publisher.Flush(5000) && publisher.TakeFailures().empty();
}

}  // namespace gn::test

#endif  // GNDECODER_TESTS_STREAM_STREAMTESTSUPPORT_H_
