#include "GnDecoder/gnss/GpsLnav.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <utility>

#include "GnDecoder/gnss/EphemerisFields.h"
#include "GnDecoder/navigation/IonoRawBlock.h"
#include "GnDecoder/navigation/RawAlmBlock.h"
#include "GnDecoder/navigation/RawEphBlock.h"
#include "GnDecoder/navigation/UTCTimeBlock.h"
#include "gnss/NavigationChecks.h"

namespace gn {
namespace {

// The value of pi IS-GPS-200 scales semicircles with.
constexpr double kGpsPi = 3.1415926535898;
constexpr std::uint32_t kPreamble = 0x8B;
constexpr int kMaxPrn = 32;
constexpr int kWordsPerSubframe = 10;
constexpr int kDataBitsPerWord = 24;
constexpr std::uint32_t kDataMask = 0xFFFFFF;
// The SV ids of subframes 4 and 5 that are not almanacs of a satellite.
constexpr int kIonoUtcPage = 56;      // subframe 4 page 18
constexpr int kAlmanacWeekPage = 51;  // subframe 5 page 25
constexpr int kAlmanacWeeks = 256;    // WNa counts 8 bits
constexpr double kHalfWeek = 302400.0;

// The data bits d1..d24 of each source word that enter each parity bit D25..D30
// (IS-GPS-200 table 20-XIV), with which of D29* (0) or D30* (1) starts the sum.
struct ParityEquation {
    unsigned previous;
    std::uint32_t mask;  // bit 23 is d1
};

constexpr std::uint32_t MaskOf(std::initializer_list<int> bits) {
    std::uint32_t mask = 0;
    for (const int bit : bits) {
        mask |= 1U << (kDataBitsPerWord - bit);
    }
    return mask;
}

constexpr std::array<ParityEquation, 6> kParity = {{
    {0, MaskOf({1, 2, 3, 5, 6, 10, 11, 12, 13, 14, 17, 18, 20, 23})},
    {1, MaskOf({2, 3, 4, 6, 7, 11, 12, 13, 14, 15, 18, 19, 21, 24})},
    {0, MaskOf({1, 3, 4, 5, 7, 8, 12, 13, 14, 15, 16, 19, 20, 22})},
    {1, MaskOf({2, 4, 5, 6, 8, 9, 13, 14, 15, 16, 17, 20, 21, 23})},
    {1, MaskOf({1, 3, 5, 6, 7, 9, 10, 14, 15, 16, 17, 18, 21, 22, 24})},
    {0, MaskOf({3, 5, 6, 8, 9, 10, 11, 13, 15, 19, 22, 23, 24})},
}};

unsigned OddParity(std::uint32_t bits) {
    return static_cast<unsigned>(__builtin_parity(bits));
}

std::uint32_t ParityBits(std::uint32_t data, unsigned previousD29, unsigned previousD30) {
    std::uint32_t parity = 0;
    for (const ParityEquation& equation : kParity) {
        const unsigned start = equation.previous == 0 ? previousD29 : previousD30;
        parity = parity << 1 | (start ^ OddParity(data & equation.mask));
    }
    return parity;
}

// The ten words' data bits as one stream of 240 bits, read by IS-GPS-200's
// numbering: word 1 to 10, bit 1 (the first sent) to 24.
class Subframe {
public:
    explicit Subframe(const std::array<std::uint32_t, kWordsPerSubframe>& data) : data_(data) {}

    // `length` bits from bit `bit` of word `word` on, running into the next words.
    std::uint32_t Unsigned(int word, int bit, int length) const {
        std::uint64_t value = 0;
        int position = (word - 1) * kDataBitsPerWord + (bit - 1);
        for (int i = 0; i < length; ++i, ++position) {
            const std::uint32_t source =
                data_[static_cast<std::size_t>(position / kDataBitsPerWord)];
            const int shift = kDataBitsPerWord - 1 - position % kDataBitsPerWord;
            value = value << 1 | ((source >> shift) & 1U);
        }
        return static_cast<std::uint32_t>(value);
    }
    // The same in two's complement.
    std::int32_t Signed(int word, int bit, int length) const {
        const std::int64_t value = Unsigned(word, bit, length);
        const std::int64_t signBit = std::int64_t{1} << (length - 1);
        return static_cast<std::int32_t>((value ^ signBit) - signBit);
    }
    double Scaled(int word, int bit, int length, double scale) const {
        return static_cast<double>(Signed(word, bit, length)) * scale;
    }
    double ScaledUnsigned(int word, int bit, int length, double scale) const {
        return static_cast<double>(Unsigned(word, bit, length)) * scale;
    }

    int Id() const { return static_cast<int>(Unsigned(2, 20, 3)); }
    // The time of week of the HOW, the start of the next subframe (seconds).
    double HowTime() const { return Unsigned(2, 1, 17) * 6.0; }
    // The time of week the subframe began, 6 s before its HOW's: a HOW of 0 (the next week's
    // start) was sent in the last 6 s of the week.
    double SentTime() const {
        const double sent = HowTime() - 6.0;
        return sent < 0.0 ? sent + kSecondsPerWeek : sent;
    }

private:
    std::array<std::uint32_t, kWordsPerSubframe> data_;
};

double Pow2(int exponent) {
    return std::ldexp(1.0, exponent);
}

struct EphemerisKey {
    int iode = -1;
    int iodc = -1;
    double toe = -1.0;
    bool operator==(const EphemerisKey&) const = default;
};

struct SatelliteState {
    std::array<std::optional<Subframe>, 3> subframes;  // 1, 2 and 3
    std::array<bool, 3> used = {false, false, false};
    std::optional<EphemerisKey> lastEphemeris;
    std::optional<std::pair<double, int>> lastAlmanac;  // toa and week handed on
};

int IodOf(const Subframe& subframe) {
    switch (subframe.Id()) {
        case 1:
            return static_cast<int>(subframe.Unsigned(8, 1, 8));  // the low 8 bits of IODC
        case 2:
            return static_cast<int>(subframe.Unsigned(3, 1, 8));
        default:
            return static_cast<int>(subframe.Unsigned(10, 1, 8));
    }
}

GpsEphemerisFields EphemerisOf(int prn, const Subframe& one, const Subframe& two,
                               const Subframe& three, const WeekContext& context) {
    GpsEphemerisFields f;
    f.prn = prn;
    // Subframe 1.
    const int week10 = static_cast<int>(one.Unsigned(3, 1, 10));
    f.uraIndex = static_cast<int>(one.Unsigned(3, 13, 4));
    f.health = static_cast<int>(one.Unsigned(3, 17, 6));
    f.iodc = static_cast<int>(one.Unsigned(3, 23, 2) << 8 | one.Unsigned(8, 1, 8));
    f.tgd = one.Scaled(7, 17, 8, Pow2(-31));
    f.toc = one.ScaledUnsigned(8, 9, 16, 16.0);
    f.af2 = one.Scaled(9, 1, 8, Pow2(-55));
    f.af1 = one.Scaled(9, 9, 16, Pow2(-43));
    f.af0 = one.Scaled(10, 1, 22, Pow2(-31));
    // Subframe 2.
    f.iode = static_cast<int>(two.Unsigned(3, 1, 8));
    f.crs = two.Scaled(3, 9, 16, Pow2(-5));
    f.deltaN = two.Scaled(4, 1, 16, Pow2(-43) * kGpsPi);
    f.m0 = two.Scaled(4, 17, 32, Pow2(-31) * kGpsPi);
    f.cuc = two.Scaled(6, 1, 16, Pow2(-29));
    f.e = two.ScaledUnsigned(6, 17, 32, Pow2(-33));
    f.cus = two.Scaled(8, 1, 16, Pow2(-29));
    f.sqrtA = two.ScaledUnsigned(8, 17, 32, Pow2(-19));
    f.toe = two.ScaledUnsigned(10, 1, 16, 16.0);
    f.fitIntervalFlag = static_cast<int>(two.Unsigned(10, 17, 1));
    // Subframe 3.
    f.cic = three.Scaled(3, 1, 16, Pow2(-29));
    f.omega0 = three.Scaled(3, 17, 32, Pow2(-31) * kGpsPi);
    f.cis = three.Scaled(5, 1, 16, Pow2(-29));
    f.i0 = three.Scaled(5, 17, 32, Pow2(-31) * kGpsPi);
    f.crc = three.Scaled(7, 1, 16, Pow2(-5));
    f.omega = three.Scaled(7, 17, 32, Pow2(-31) * kGpsPi);
    f.omegaDot = three.Scaled(9, 1, 24, Pow2(-43) * kGpsPi);
    f.idot = three.Scaled(10, 9, 14, Pow2(-43) * kGpsPi);
    // The week of subframe 1 is the week it was sent in; toe may lie in the next or the
    // previous one.
    const double sent = one.SentTime();
    int week = FullWeek(week10, context);
    if (f.toe - sent > kHalfWeek) {
        --week;
    } else if (f.toe - sent < -kHalfWeek) {
        ++week;
    }
    f.week = week;
    f.transmissionTime = one.HowTime();
    return f;
}

IONOT IonosphereOf(const Subframe& page) {
    IONOT iono{};
    iono.alpha[0] = page.Scaled(3, 9, 8, Pow2(-30));
    iono.alpha[1] = page.Scaled(3, 17, 8, Pow2(-27));
    iono.alpha[2] = page.Scaled(4, 1, 8, Pow2(-24));
    iono.alpha[3] = page.Scaled(4, 9, 8, Pow2(-24));
    iono.beta[0] = page.Scaled(4, 17, 8, Pow2(11));
    iono.beta[1] = page.Scaled(5, 1, 8, Pow2(14));
    iono.beta[2] = page.Scaled(5, 9, 8, Pow2(16));
    iono.beta[3] = page.Scaled(5, 17, 8, Pow2(16));
    return iono;
}

// The UTC parameters with their weeks of 8 bits placed near the week the page was sent in.
UTCT UtcOf(const Subframe& page, const WeekContext& context) {
    UTCT utc{};
    utc.drift = page.Scaled(6, 1, 24, Pow2(-50));
    utc.offset = page.Scaled(7, 1, 32, Pow2(-30));
    utc.referenceTime = page.ScaledUnsigned(8, 9, 8, Pow2(12));
    const auto fullWeek = [&context](std::uint32_t week8) {
        const double placed =
            PlaceInstant(week8 * kSecondsPerWeek, kAlmanacWeeks * kSecondsPerWeek, context);
        return static_cast<int>(std::lround(placed / kSecondsPerWeek));
    };
    utc.referenceWeek = fullWeek(page.Unsigned(8, 17, 8));
    utc.leapSeconds = page.Signed(9, 1, 8);
    utc.changeWeek = fullWeek(page.Unsigned(9, 9, 8));
    utc.changeDay = static_cast<int>(page.Unsigned(9, 17, 8));
    utc.changeLeapSeconds = page.Signed(10, 1, 8);
    return utc;
}

GpsAlmanacFields AlmanacOf(const Subframe& page) {
    GpsAlmanacFields f;
    f.prn = static_cast<int>(page.Unsigned(3, 3, 6));
    f.e = page.ScaledUnsigned(3, 9, 16, Pow2(-21));
    f.toa = page.ScaledUnsigned(4, 1, 8, Pow2(12));
    f.i0 = (0.30 + page.Scaled(4, 9, 16, Pow2(-19))) * kGpsPi;
    f.omegaDot = page.Scaled(5, 1, 16, Pow2(-38) * kGpsPi);
    f.health = static_cast<int>(page.Unsigned(5, 17, 8));
    f.sqrtA = page.ScaledUnsigned(6, 1, 24, Pow2(-11));
    f.omega0 = page.Scaled(7, 1, 24, Pow2(-23) * kGpsPi);
    f.omega = page.Scaled(8, 1, 24, Pow2(-23) * kGpsPi);
    f.m0 = page.Scaled(9, 1, 24, Pow2(-23) * kGpsPi);
    const std::uint32_t af0 = page.Unsigned(10, 1, 8) << 3 | page.Unsigned(10, 20, 3);
    f.af0 = static_cast<double>(static_cast<std::int32_t>(af0 ^ 0x400U) - 0x400) * Pow2(-20);
    f.af1 = page.Scaled(10, 9, 11, Pow2(-38));
    return f;
}

}  // namespace

namespace detail {

std::int64_t CheckedDataBits(std::uint32_t word, unsigned previousD29, unsigned previousD30) {
    const std::uint32_t sent = (word >> 6) & kDataMask;
    const std::uint32_t data = previousD30 != 0 ? sent ^ kDataMask : sent;
    if (ParityBits(data, previousD29, previousD30) != (word & 0x3FU)) {
        return -1;
    }
    return data;
}

std::uint32_t EncodeGpsWord(std::uint32_t dataBits, unsigned previousD29, unsigned previousD30) {
    const std::uint32_t data = dataBits & kDataMask;
    const std::uint32_t sent = previousD30 != 0 ? data ^ kDataMask : data;
    return sent << 6 | ParityBits(data, previousD29, previousD30);
}

}  // namespace detail

struct GpsLnavDecoder::Impl {
    Decoder::Sink sink;
    GpsLnavStats stats;
    std::array<SatelliteState, kMaxPrn + 1> satellites{};  // by PRN
    std::optional<int> almanacWeek;                        // full week of the almanac's toa
    // Almanac pages waiting for the almanac week, by PRN.
    std::array<std::optional<Subframe>, kMaxPrn + 1> undatedPages{};

    void Ephemeris(int prn, SatelliteState& state, const Subframe& subframe,
                   const WeekContext& context);
    void Page(const Subframe& subframe, const WeekContext& context);
    void AddAlmanac(const Subframe& page);
};

void GpsLnavDecoder::Impl::Ephemeris(int prn, SatelliteState& state, const Subframe& subframe,
                                     const WeekContext& context) {
    const auto index = static_cast<std::size_t>(subframe.Id() - 1);
    if (state.subframes[index] && !state.used[index]) {
        ++stats.incompleteSets;
    }
    state.subframes[index] = subframe;
    state.used[index] = false;
    // Subframes that disagree with the newest belong to another issue of data: dropped, and
    // counted when they had not yet given an ephemeris (a new upload replaces used ones).
    const int iod = IodOf(subframe);
    bool mismatch = false;
    for (std::size_t other = 0; other < state.subframes.size(); ++other) {
        if (other != index && state.subframes[other] && IodOf(*state.subframes[other]) != iod) {
            mismatch = mismatch || !state.used[other];
            state.subframes[other].reset();
        }
    }
    if (mismatch) {
        ++stats.iodMismatches;
    }
    if (!state.subframes[0] || !state.subframes[1] || !state.subframes[2]) {
        return;
    }
    state.used = {true, true, true};
    const GpsEphemerisFields fields =
        EphemerisOf(prn, *state.subframes[0], *state.subframes[1], *state.subframes[2], context);
    const EphemerisKey key{fields.iode, fields.iodc, fields.toe};
    if (state.lastEphemeris == key) {
        return;
    }
    state.lastEphemeris = key;
    KeplerData record = ToKepler(fields);
    ++stats.ephemerides;
    sink(new RawEphBlock(&record));
}

void GpsLnavDecoder::Impl::Page(const Subframe& subframe, const WeekContext& context) {
    if (subframe.Unsigned(3, 1, 2) != 1) {
        return;  // a data id other than the LNAV one
    }
    const int svId = static_cast<int>(subframe.Unsigned(3, 3, 6));
    if (svId >= 1 && svId <= kMaxPrn) {
        AddAlmanac(subframe);
    } else if (subframe.Id() == 4 && svId == kIonoUtcPage) {
        IONOT iono = IonosphereOf(subframe);
        UTCT utc = UtcOf(subframe, context);
        const double received = subframe.SentTime();
        iono.receivedTime = static_cast<unsigned int>(received);
        utc.receivedTime = static_cast<int>(received);
        ++stats.ionoUtc;
        sink(new IonoRawBlock(&iono));
        sink(new UTCTimeBlock(&utc));
    } else if (subframe.Id() == 5 && svId == kAlmanacWeekPage) {
        const double placed = PlaceInstant(subframe.Unsigned(3, 17, 8) * kSecondsPerWeek,
                                           kAlmanacWeeks * kSecondsPerWeek, context);
        almanacWeek = static_cast<int>(std::lround(placed / kSecondsPerWeek));
        for (std::optional<Subframe>& page : undatedPages) {
            if (page) {
                const Subframe waiting = *page;
                page.reset();
                AddAlmanac(waiting);
            }
        }
    }
}

void GpsLnavDecoder::Impl::AddAlmanac(const Subframe& page) {
    GpsAlmanacFields fields = AlmanacOf(page);
    if (!almanacWeek) {
        undatedPages[static_cast<std::size_t>(fields.prn)] = page;
        return;
    }
    fields.week = *almanacWeek;
    SatelliteState& state = satellites[static_cast<std::size_t>(fields.prn)];
    const std::pair<double, int> key{fields.toa, fields.week};
    if (state.lastAlmanac == key) {
        return;
    }
    state.lastAlmanac = key;
    ::Almanac record = ToAlmanac(fields);
    ++stats.almanacs;
    sink(new RawAlmBlock(&record));
}

GpsLnavDecoder::GpsLnavDecoder(Decoder::Sink sink) : impl_(std::make_unique<Impl>()) {
    impl_->sink = std::move(sink);
}

GpsLnavDecoder::~GpsLnavDecoder() = default;

bool GpsLnavDecoder::AddSubframe(int prn, std::span<const std::uint32_t, 10> words, WordForm form,
                                 const WeekContext& context) {
    Impl& d = *impl_;
    std::array<std::uint32_t, kWordsPerSubframe> data{};
    // The last word of a subframe is sent with its parity bits 29 and 30 at zero.
    unsigned previousD29 = 0;
    unsigned previousD30 = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (form == WordForm::kDataBits) {
            data[i] = words[i] & kDataMask;
            continue;
        }
        if (form == WordForm::kWithParityAndPrevious) {
            previousD29 = (words[i] >> 31) & 1U;
            previousD30 = (words[i] >> 30) & 1U;
        }
        const std::int64_t bits = detail::CheckedDataBits(words[i], previousD29, previousD30);
        if (bits < 0) {
            ++d.stats.parityErrors;
            return false;
        }
        data[i] = static_cast<std::uint32_t>(bits);
        previousD29 = (words[i] >> 1) & 1U;
        previousD30 = words[i] & 1U;
    }
    const Subframe subframe(data);
    if (prn < 1 || prn > kMaxPrn || subframe.Unsigned(1, 1, 8) != kPreamble || subframe.Id() < 1 ||
        subframe.Id() > 5) {
        ++d.stats.malformed;
        return false;
    }
    ++d.stats.subframes;
    if (subframe.Id() <= 3) {
        d.Ephemeris(prn, d.satellites[static_cast<std::size_t>(prn)], subframe, context);
    } else {
        d.Page(subframe, context);
    }
    return true;
}

const GpsLnavStats& GpsLnavDecoder::Stats() const {
    return impl_->stats;
}

}  // namespace gn
