// Store and load of the same 24-satellite epoch with Boost.Serialization's binary archive, a
// struct per satellite and per signal, beside the unchecked field-by-field copy of the
// observation record. The archives work on a fixed buffer, so no stream allocates.

#include <benchmark/benchmark.h>

#include <array>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/array.hpp>
#include <boost/serialization/vector.hpp>
#include <streambuf>
#include <vector>

#include "BenchSupport.h"
#include "EpochContent.h"

namespace {

using gn::bench::EpochContent;
using gn::bench::RunBesideBaseline;

// MakeEpoch fills this by position from a braced list, so the order of the fields matters there as
// well as in serialize.
struct Signal {
    int lli;
    float snr;
    double code;
    double phase;
    double doppler;

    template <typename Archive>
    void serialize(Archive& archive, unsigned /*version*/) {
        // One function serves both directions: & writes with an output archive and reads with an
        // input archive. The order of the fields is the format, so both directions stay in step.
        archive& lli& snr& code& phase& doppler;
    }
};

// Also initialized by position in MakeEpoch; a field added or moved here needs the same change in
// that list.
struct Satellite {
    unsigned char id;
    double elevation;
    double azimuth;
    unsigned char flags;
    int frequencyId;
    int reserved;
    double rawRange;
    std::array<double, 3> position;
    std::vector<Signal> signals;

    template <typename Archive>
    void serialize(Archive& archive, unsigned /*version*/) {
        // The array and the vector rely on the two boost/serialization headers included above.
        // Each element of signals goes through Signal::serialize.
        archive& id& elevation& azimuth& flags& frequencyId& reserved& rawRange& position& signals;
    }
};

struct Epoch {
    int status;
    int stationId;
    std::vector<int> availableTypes;
    double seconds;
    double clockOffset;
    double gpsToGloOffset;
    int raimInfo;
    unsigned char headerFlags;
    int week;
    unsigned flags;
    float referenceDelay;
    std::vector<Satellite> satellites;
    std::vector<int> issueOfData;
    bool c1Valid;
    double c1ClockError;
    bool p1Valid;
    double p1ClockError;
    bool l2cFallback;

    template <typename Archive>
    void serialize(Archive& archive, unsigned /*version*/) {
        // Includes the fields MakeEpoch leaves at zero, so the archive carries the full set
        // whatever the content fills.
        archive& status& stationId& availableTypes& seconds& clockOffset& gpsToGloOffset& raimInfo&
            headerFlags& week& flags& referenceDelay& satellites& issueOfData& c1Valid&
                c1ClockError& p1Valid& p1ClockError& l2cFallback;
    }
};

Epoch MakeEpoch(const EpochContent& content) {
    // The braces zero every field, which matters for those not assigned below, such as
    // gpsToGloOffset, raimInfo and p1ClockError: they are archived too and would otherwise be
    // indeterminate.
    Epoch epoch{};
    epoch.status = content.status;
    epoch.stationId = content.stationId;
    epoch.availableTypes.assign(std::begin(content.availability), std::end(content.availability));
    epoch.seconds = content.seconds;
    epoch.clockOffset = content.clockOffset;
    epoch.week = content.week;
    for (int i = 0; i < content.satellites; ++i) {
        // The two empty braces at the end stand for position, zeroed and filled by the next loop,
        // and signals, which starts empty.
        Satellite satellite{content.ids[i],
                            content.elevations[i],
                            content.azimuths[i],
                            content.svFlags[i],
                            content.frequencyIds[i],
                            content.reserved[i],
                            content.rawRanges[i],
                            {},
                            {}};
        for (int k = 0; k < 3; ++k) {
            // The positions lie flat, three per satellite: coordinate 2 of satellite 5 is element
            // 17.
            satellite.position[static_cast<std::size_t>(k)] = content.positions[3 * i + k];
        }
        for (int band = 0; band < gn::bench::kBands; ++band) {
            satellite.signals.push_back({content.lli[i][band], content.snr[i][band],
                                         content.code[i][band], content.phase[i][band],
                                         content.doppler[i][band]});
        }
        epoch.satellites.push_back(satellite);
    }
    epoch.issueOfData.assign(std::begin(content.issueOfData), std::end(content.issueOfData));
    epoch.c1Valid = content.c1Valid;
    epoch.c1ClockError = content.c1ClockError;
    epoch.l2cFallback = content.l2cFallback;
    return epoch;
}

// A stream buffer over a fixed byte range, rewound before every use.
class FixedBuffer : public std::streambuf {
public:
    // Keeps a reference and raw pointers into the vector, so the vector must outlive the buffer
    // and must not be resized while it is in use.
    explicit FixedBuffer(std::vector<char>& bytes) : bytes_(bytes) { Rewind(); }

    void Rewind() {
        // Resets both positions to the start and leaves the bytes alone, so a stored archive can
        // be read again after a rewind. As overflow is not overridden, writing past the end fails
        // instead of growing the range.
        setp(bytes_.data(), bytes_.data() + bytes_.size());
        setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
    }
    // Counts from the last Rewind, so it has to be read before the next one.
    std::size_t Written() const { return static_cast<std::size_t>(pptr() - pbase()); }

private:
    std::vector<char>& bytes_;
};

// no_header leaves out the archive's signature and version prefix, and no_codecvt leaves the
// buffer's locale as it is. Storing and loading must agree on the header, hence one shared
// constant.
constexpr unsigned kArchiveFlags = boost::archive::no_header | boost::archive::no_codecvt;

void BM_EpochStore_BoostBinary(benchmark::State& state) {
    const EpochContent content = gn::bench::MakeEpochContent();
    const Epoch epoch = MakeEpoch(content);
    // 65536 bytes, allocated once outside the measured work; a whole archive has to fit.
    std::vector<char> bytes(1 << 16);
    FixedBuffer buffer(bytes);
    std::vector<unsigned char> baselineBuffer(gn::bench::kEpochRecordSize);
    RunBesideBaseline(
        state,
        [&] {
            // Without this, each archive would follow the previous one until the fixed range was
            // full.
            buffer.Rewind();
            // A new archive for each store, because an archive remembers the classes it has
            // already described and would write less the second time.
            boost::archive::binary_oarchive archive(buffer, kArchiveFlags);
            archive << epoch;
            benchmark::ClobberMemory();
        },
        [&] {
            benchmark::DoNotOptimize(gn::bench::StoreUnchecked(content, baselineBuffer.data()));
            benchmark::ClobberMemory();
        });
    // The buffer still holds the last archive stored, so this is the size of one epoch.
    state.counters["bytes"] = static_cast<double>(buffer.Written());
}
BENCHMARK(BM_EpochStore_BoostBinary);

void BM_EpochLoad_BoostBinary(benchmark::State& state) {
    EpochContent content = gn::bench::MakeEpochContent();
    std::vector<char> bytes(1 << 16);
    FixedBuffer buffer(bytes);
    {
        // Stored once, before the measurement. The inner scope ends the output archive before an
        // input archive reads the same buffer.
        boost::archive::binary_oarchive archive(buffer, kArchiveFlags);
        archive << MakeEpoch(content);
    }
    std::vector<unsigned char> baselineBuffer(gn::bench::kEpochRecordSize);
    // Gives the baseline a valid record to load, again outside the measured work.
    gn::bench::StoreUnchecked(content, baselineBuffer.data());
    // Kept across iterations, so its vectors can reuse the storage of the previous load.
    Epoch loaded{};
    RunBesideBaseline(
        state,
        [&] {
            // Puts the read position back on the first byte, so every iteration loads the same
            // archive.
            buffer.Rewind();
            boost::archive::binary_iarchive archive(buffer, kArchiveFlags);
            archive >> loaded;
            benchmark::DoNotOptimize(loaded);
        },
        [&] {
            benchmark::DoNotOptimize(gn::bench::LoadUnchecked(content, baselineBuffer.data()));
            benchmark::ClobberMemory();
        });
}
BENCHMARK(BM_EpochLoad_BoostBinary);

}  // namespace
