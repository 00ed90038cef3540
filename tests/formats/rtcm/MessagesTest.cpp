/*
 * Writes RTCM messages from known values, reads them back and compares each field within the
 * resolution of its encoding. The round trips cover MSM observations, GPS and GLONASS ephemerides
 * and station positions, while the legacy messages are built by test::LegacyBody and then read.
 * Other tests give the readers bodies that are too short, or that hold too many cells or times out
 * of range, and expect an empty optional. A round trip shows only that writer and reader agree, so
 * literal body sizes, lock times and signal codes tie both to fixed values.
 */
#include "formats/rtcm/Messages.h"

#include <gtest/gtest.h>

#include <cmath>

#include "MessageBuilders.h"
#include "formats/rtcm/BitReader.h"

namespace gn::rtcm::detail {
namespace {

// The phase is given as an offset from the pseudorange in metres, since a message can carry it
// just when the two are close. The lock time counts as known, even when it is 0.
SignalValues Signal(const char* code, double range, double phaseOffset, double rate, double cnr,
                    long long lockMs, bool half) {
    SignalValues s;
    s.code = code;
    s.pseudorange = range;
    s.phaseRange = range + phaseOffset;
    s.rangeRate = rate;
    s.cnr = cnr;
    s.lockMs = lockMs;
    s.lockKnown = true;
    s.halfCycle = half;
    return s;
}

// Satellite 3 has two signals and satellite 17 a third one, so three of the 2 x 3 cells are filled
// and the cell mask has gaps. Satellites and signals stand in ascending order because the test
// compares them by index. The time is four days and 123 ms into the week.
ObservationMessage GpsMessage() {
    ObservationMessage m;
    m.system = System::kGps;
    m.station = 611;
    m.epochMs = 345600123;
    m.moreFollow = true;
    m.satellites = {
        {3,
         std::nullopt,
         {Signal("1C", 20049697.695, 3.2, -729.3751, 53.0, 700000, false),
          Signal("2W", 20049705.992, -1.7, -729.3702, 43.5, 1000, true)}},
        {17, std::nullopt, {Signal("5X", 24922250.090, 0.4, 3694.0431, 43.2, 0, false)}},
    };
    return m;
}

// GLONASS time is a day and the milliseconds of that day, here day 3 at half a second past noon.
// The negative channel checks that it survives being stored in an unsigned field.
ObservationMessage GlonassMessage() {
    ObservationMessage m;
    m.system = System::kGlonass;
    m.station = 611;
    m.glonassDay = 3;
    m.epochMs = 43200500;
    m.satellites = {{13,
                     -2,
                     {Signal("1C", 23196803.094, 12.5, -3665.0581, 41.8, 64, false),
                      Signal("2P", 23196814.586, -8.25, -3665.0512, 36.6, 300000, false)}}};
    return m;
}

// The step of each value for one MSM kind. The test allows a whole step for range and phase, but
// half a step for the signal strength.
struct Resolution {
    int kind;
    double range;  // metres
    double phase;  // metres
    double cnr;
};

TEST(Msm, ValuesComeBackWithinTheResolutionOfTheKind) {
    // In metres the steps are about 0.018 for the range and 0.00056 for the phase in MSM4 and
    // MSM5, and about 0.00056 and 0.00014 in MSM7.
    const Resolution kinds[] = {{4, std::ldexp(1.0, -24) * kLightMillisecond,
                                 std::ldexp(1.0, -29) * kLightMillisecond, 1.0},
                                {5, std::ldexp(1.0, -24) * kLightMillisecond,
                                 std::ldexp(1.0, -29) * kLightMillisecond, 1.0},
                                {7, std::ldexp(1.0, -29) * kLightMillisecond,
                                 std::ldexp(1.0, -31) * kLightMillisecond, 1.0 / 16}};
    for (const Resolution& kind : kinds) {
        for (const ObservationMessage& sent : {GpsMessage(), GlonassMessage()}) {
            SCOPED_TRACE(testing::Message()
                         << "MSM" << kind.kind << " system " << static_cast<int>(sent.system));
            const auto body = WriteMsm(sent, kind.kind);
            const std::optional<ObservationMessage> got = ReadMsm(body);
            ASSERT_TRUE(got);
            // The number is the system's base plus the kind: GPS MSM7 is 1077 and GLONASS MSM4 is
            // 1084.
            EXPECT_EQ(got->messageNumber, (sent.system == System::kGps ? 1070 : 1080) + kind.kind);
            EXPECT_EQ(got->station, sent.station);
            EXPECT_EQ(got->epochMs, sent.epochMs);
            EXPECT_EQ(got->glonassDay, sent.glonassDay);
            EXPECT_EQ(got->moreFollow, sent.moreFollow);
            ASSERT_EQ(got->satellites.size(), sent.satellites.size());
            for (std::size_t s = 0; s < sent.satellites.size(); ++s) {
                const SatelliteValues& a = sent.satellites[s];
                const SatelliteValues& b = got->satellites[s];
                EXPECT_EQ(b.number, a.number);
                // MSM5 and MSM7 have a satellite field for the GLONASS channel. MSM4 has none, and
                // a GPS satellite has no channel, so there it must come back empty and not as 0.
                if (sent.system == System::kGlonass && kind.kind != 4) {
                    EXPECT_EQ(b.channel, a.channel);
                } else {
                    EXPECT_FALSE(b.channel);
                }
                ASSERT_EQ(b.signals.size(), a.signals.size());
                for (std::size_t g = 0; g < a.signals.size(); ++g) {
                    const SignalValues& x = a.signals[g];
                    const SignalValues& y = b.signals[g];
                    EXPECT_EQ(y.code, x.code);
                    // Stops before the empty optionals would be dereferenced below.
                    ASSERT_TRUE(y.pseudorange && y.phaseRange && y.cnr);
                    // The rough range is rounded too: half a unit of each part.
                    EXPECT_NEAR(*y.pseudorange, *x.pseudorange, kind.range);
                    EXPECT_NEAR(*y.phaseRange, *x.phaseRange, kind.phase);
                    EXPECT_NEAR(*y.cnr, *x.cnr, kind.cnr / 2);
                    EXPECT_EQ(y.halfCycle, x.halfCycle);
                    // An indicator stands for the least lock time of its interval, so the time
                    // read back may be shorter but must not be longer than the one sent.
                    EXPECT_LE(y.lockMs, x.lockMs);
                    if (kind.kind == 4) {
                        EXPECT_FALSE(y.rangeRate);
                        // The MSM4 intervals double, so the time lost is less than half: 700,000
                        // ms comes back as 524,288, and twice that exceeds 700,000. A lock time of
                        // 0 is left out because 0 > 0 would fail.
                        if (x.lockMs > 0) {
                            EXPECT_GT(y.lockMs * 2, x.lockMs);
                        }
                    } else {
                        ASSERT_TRUE(y.rangeRate);
                        // Half of the 0.0001 m/s step, plus a little for floating-point error.
                        EXPECT_NEAR(*y.rangeRate, *x.rangeRate, 0.00005 + 1e-9);
                    }
                }
            }
        }
    }
}

TEST(Msm, HeaderClaimingMoreThanTheBodyHoldsIsRefused) {
    const auto body = WriteMsm(GpsMessage(), 7);
    // Cuts the body at each shorter length, from 0 bytes to one less than the whole. None may give
    // a partly filled message.
    for (std::size_t keep = 0; keep < body.size(); ++keep) {
        EXPECT_FALSE(ReadMsm(std::span(body).first(keep))) << keep << " bytes";
    }
    // 9 satellites and 8 signals: 72 cells, more than a message has.
    BitWriter w;
    w.Put(1077, 12);
    // The header fields between the message number and the satellite mask, 61 bits, all zero.
    w.Put(0, 12 + 30 + 1 + 3 + 7 + 2 + 2 + 1 + 3);
    // Nine bits set in the 64-bit satellite mask, then eight in the 32-bit signal mask.
    w.Put(0x1FFULL << 40, 64);
    w.Put(0xFF000000U, 32);
    // 872 bits, or 109 bytes. With an all-zero cell mask this is enough for the nine satellites,
    // so the refusal has to come from the number of cells and not from a short body.
    for (int i = 0; i < (72 + 800) / 8; ++i) {
        w.Put(0, 8);  // the 72-bit cell mask and some data
    }
    EXPECT_FALSE(ReadMsm(w.Bytes()));
}

// Going from an indicator to its lock time and back must give the same indicator, which holds only
// if the least time of an interval belongs to that interval and not to the one before.
TEST(Msm, LockIndicatorsMapToTheirMinimumLockTime) {
    for (int i = 0; i <= 15; ++i) {
        EXPECT_EQ(MsmLockIndicator(MsmLockMs(i)), i);
    }
    for (int i = 0; i <= 704; ++i) {
        EXPECT_EQ(MsmExtendedLockIndicator(MsmExtendedLockMs(i)), i);
        if (i > 0) {
            // Strictly rising times mean that no two indicators share a lock time.
            EXPECT_GT(MsmExtendedLockMs(i), MsmExtendedLockMs(i - 1));
        }
    }
    // The loops show that the two directions agree; these literals fix the actual times, such as
    // 2^19 ms for the last MSM indicator and 2^26 ms for the last extended one.
    EXPECT_EQ(MsmLockMs(15), 524288);
    EXPECT_EQ(MsmExtendedLockMs(704), 67108864);
    EXPECT_EQ(LegacyLockMs(0), 0);
    EXPECT_EQ(LegacyLockMs(24), 24000);
    EXPECT_EQ(LegacyLockMs(127), 937000);
}

// The scaled values are whole numbers of their field's step, so nothing is lost in rounding and
// they can be compared as equal doubles.
TEST(GpsEphemeris, FieldsComeBackExactly) {
    GpsEphemeris e;
    e.prn = 28;
    e.week10 = 685;
    e.uraIndex = 2;
    e.codeOnL2 = 1;
    // -321 steps of 2^-43 semicircles, turned into radians. The factor is the value of pi that GPS
    // defines; M_PI differs from it by about 2e-15 in relative terms, more than EXPECT_DOUBLE_EQ
    // tolerates.
    e.idot = -321 * std::ldexp(1.0, -43) * 3.1415926535898;
    e.iode = 77;
    // The clock reference time has a step of 16 s, so this is 1000 steps.
    e.toc = 16 * 1000.0;
    e.af2 = 0.0;
    e.af1 = -12 * std::ldexp(1.0, -43);
    e.af0 = 123456 * std::ldexp(1.0, -31);
    e.iodc = 589;
    e.crs = -100.5;
    e.deltaN = 11111 * std::ldexp(1.0, -43) * 3.1415926535898;
    e.m0 = -123456789 * std::ldexp(1.0, -31) * 3.1415926535898;
    e.cuc = -2000 * std::ldexp(1.0, -29);
    e.eccentricity = 87654321 * std::ldexp(1.0, -33);
    e.cus = 3000 * std::ldexp(1.0, -29);
    // 2,702,000,000 steps exceed 2^31, so a reader that took this 32-bit field as signed would
    // return a negative root. The value is about 5153.66.
    e.sqrtA = 2702000000.0 * std::ldexp(1.0, -19);
    e.toe = 16 * 1000.0;
    e.cic = 7 * std::ldexp(1.0, -29);
    // Close to the top of the signed 32-bit field, which ends at 2,147,483,647.
    e.omega0 = 2000000000 * std::ldexp(1.0, -31) * 3.1415926535898;
    e.cis = -7 * std::ldexp(1.0, -29);
    e.i0 = 650000000 * std::ldexp(1.0, -31) * 3.1415926535898;
    e.crc = 200.25;
    e.omega = -1000000000 * std::ldexp(1.0, -31) * 3.1415926535898;
    e.omegaDot = -5000 * std::ldexp(1.0, -43) * 3.1415926535898;
    e.tgd = -11 * std::ldexp(1.0, -31);
    e.health = 0;
    e.l2pDataFlag = 1;
    e.fitInterval = 0;
    const auto body = WriteGpsEphemeris(e);
    EXPECT_EQ(body.size(), 61U);
    const auto got = ReadGpsEphemeris(body);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->prn, e.prn);
    EXPECT_EQ(got->week10, e.week10);
    EXPECT_EQ(got->iode, e.iode);
    EXPECT_EQ(got->iodc, e.iodc);
    EXPECT_EQ(got->l2pDataFlag, 1);
    // Pointers to members let one comparison serve all these doubles.
    for (const auto member :
         {&GpsEphemeris::idot, &GpsEphemeris::toc, &GpsEphemeris::af1, &GpsEphemeris::af0,
          &GpsEphemeris::crs, &GpsEphemeris::deltaN, &GpsEphemeris::m0, &GpsEphemeris::cuc,
          &GpsEphemeris::eccentricity, &GpsEphemeris::sqrtA, &GpsEphemeris::omega0,
          &GpsEphemeris::i0, &GpsEphemeris::crc, &GpsEphemeris::omega, &GpsEphemeris::omegaDot,
          &GpsEphemeris::tgd}) {
        EXPECT_DOUBLE_EQ((*got).*member, e.*member);
    }
    // One byte short of 61 must be refused.
    EXPECT_FALSE(ReadGpsEphemeris(std::span(body).first(60)));
}

TEST(GlonassEphemeris, FieldsComeBackExactly) {
    GlonassEphemeris e;
    e.slot = 13;
    e.channel = -2;
    // 5 h 17 min 30 s. The field holds hours, minutes and a half-minute bit, so the time must be a
    // multiple of 30 s to come back unchanged.
    e.tk = 3600 * 5 + 60 * 17 + 30;
    // 21 steps of 15 minutes, which is 5 h 15 min.
    e.tb = 900 * 21;
    // The first coordinate works out at -2,469,000 m.
    e.position = {-1234.5 * std::ldexp(1.0, -11) * 1000.0 * 4096, 2.5e7, -3.0e5};
    e.velocity = {1000.0 * std::ldexp(1.0, -20) * 99999, -2500.0, 0.0};
    e.acceleration = {1000.0 * std::ldexp(1.0, -30) * 3, 0.0, -1000.0 * std::ldexp(1.0, -30)};
    e.gammaN = 5 * std::ldexp(1.0, -40);
    e.tauN = -123456 * std::ldexp(1.0, -30);
    e.en = 3;
    e.nt = 1020;
    e.n4 = 5;
    e.additionalAvailable = 1;
    e.tauC = 7 * std::ldexp(1.0, -31);
    const auto body = WriteGlonassEphemeris(e);
    EXPECT_EQ(body.size(), 45U);
    const auto got = ReadGlonassEphemeris(body);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->slot, 13);
    EXPECT_EQ(got->channel, -2);
    EXPECT_EQ(got->tk, e.tk);
    EXPECT_EQ(got->tb, e.tb);
    EXPECT_EQ(got->nt, 1020);
    EXPECT_EQ(got->n4, 5);
    for (std::size_t axis = 0; axis < 3; ++axis) {
        // Half a step: positions are in units of 2^-11 km, about 0.49 m, and velocities in 2^-20
        // km/s, about 0.00095 m/s. The accelerations are set as whole steps and compared as equal.
        EXPECT_NEAR(got->position[axis], e.position[axis], 0.25);
        EXPECT_NEAR(got->velocity[axis], e.velocity[axis], 0.0005);
        EXPECT_DOUBLE_EQ(got->acceleration[axis], e.acceleration[axis]);
    }
    EXPECT_DOUBLE_EQ(got->gammaN, e.gammaN);
    EXPECT_DOUBLE_EQ(got->tauN, e.tauN);
    EXPECT_DOUBLE_EQ(got->tauC, e.tauC);
}

// The L2 code indicators of the legacy messages name their own signals.
TEST(Legacy, L2CodeIndicatorsMapToTheirOwnCodes) {
    struct Case {
        int number;
        int indicator;
        const char* code;
    };
    const Case cases[] = {{1004, 0, "2X"}, {1004, 1, "2P"}, {1004, 2, "2D"},
                          {1004, 3, "2W"}, {1012, 0, "2C"}, {1012, 1, "2P"}};
    for (const Case& item : cases) {
        SCOPED_TRACE(testing::Message() << item.number << " indicator " << item.indicator);
        // Satellite 5 with lock indicator 40 and the default L1 range of 2.2e7 m.
        const auto got = ReadLegacyObservations(
            test::LegacyBody(item.number, 1000, false, {{5, item.indicator, 40}}));
        ASSERT_TRUE(got);
        ASSERT_EQ(got->satellites.size(), 1U);
        ASSERT_EQ(got->satellites[0].signals.size(), 2U);
        EXPECT_EQ(got->satellites[0].signals[0].code, "1C");
        EXPECT_EQ(got->satellites[0].signals[1].code, item.code);
        EXPECT_NEAR(*got->satellites[0].signals[0].pseudorange, 2.2e7, 0.01);
        // The builder writes an L2 - L1 difference of 100 steps of 0.02 m, hence the 2 m. The
        // tolerance is half a step.
        EXPECT_NEAR(*got->satellites[0].signals[1].pseudorange, 2.2e7 + 2.0, 0.01);
    }
}

// A time of week or day at or beyond the end of its week or day makes the message damaged;
// the last millisecond is read.
TEST(Messages, EpochTimesBeyondTheirWeekOrDayAreRefused) {
    struct Case {
        const char* name;
        // A plain function pointer, which the lambdas below convert to because they capture
        // nothing.
        std::vector<unsigned char> (*body)(std::uint32_t epochMs);
        std::uint32_t limitMs;
        bool glonass;
    };
    // The limits are a week and a day in milliseconds. The 30-bit and 27-bit time fields hold more
    // than that, up to 1,073,741,823 and 134,217,727, so the bodies carry the excessive times
    // unchanged and it is the reader that must refuse them.
    const Case cases[] = {
        {"GPS MSM",
         [](std::uint32_t ms) { return test::MsmBody(System::kGps, ms, -1, {3}, {"1C"}); },
         604800000U, false},
        {"GLONASS MSM",
         [](std::uint32_t ms) { return test::MsmBody(System::kGlonass, ms, 2, {3}, {"1C"}); },
         86400000U, true},
        {"1004",
         [](std::uint32_t ms) {
             return test::LegacyBody(1004, ms, false, {{5, 0, 1}});
         },
         604800000U, false},
        {"1012",
         [](std::uint32_t ms) {
             return test::LegacyBody(1012, ms, false, {{5, 0, 1}});
         },
         86400000U, true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // The reader is chosen by the first character of the name: a row for a legacy message must
        // have a name that starts with its number, and other names must not start with 1.
        const bool legacy = item.name[0] == '1';
        const auto read = [&](std::uint32_t ms) {
            const auto body = item.body(ms);
            return legacy ? ReadLegacyObservations(body) : ReadMsm(body);
        };
        const auto last = read(item.limitMs - 1);
        ASSERT_TRUE(last);
        EXPECT_EQ(last->epochMs, item.limitMs - 1);
        EXPECT_FALSE(read(item.limitMs));
        EXPECT_FALSE(read(item.limitMs + 3600000U));
    }
}

// Both reference times are tried in turn with the other at 0, so each check has to work alone.
TEST(Ephemerides, TimesBeyondTheirWeekOrDayAreRefused) {
    // With a step of 16 s, 604784 is the last time inside the week, 604800 the first beyond it,
    // and 1048560 = 65535 x 16 the largest the 16-bit field can hold.
    for (const double toe : {604784.0, 604800.0, 1048560.0}) {
        GpsEphemeris e;
        e.prn = 3;
        e.toe = toe;
        e.toc = 0.0;
        EXPECT_EQ(ReadGpsEphemeris(WriteGpsEphemeris(e)).has_value(), toe < 604800.0) << toe;
        e.toe = 0.0;
        e.toc = toe;
        EXPECT_EQ(ReadGpsEphemeris(WriteGpsEphemeris(e)).has_value(), toe < 604800.0) << toe;
    }
    // The same for a day in steps of 900 s: 85500 is the last valid time, 86400 the first refused,
    // and 114300 = 127 x 900 the largest in seven bits.
    for (const int tb : {85500, 86400, 114300}) {
        GlonassEphemeris e;
        e.slot = 3;
        e.tb = tb;
        EXPECT_EQ(ReadGlonassEphemeris(WriteGlonassEphemeris(e)).has_value(), tb < 86400) << tb;
    }
}

TEST(StationPosition, Both1005And1006ComeBack) {
    StationPosition p;
    p.station = 2003;
    p.gps = true;
    p.glonass = true;
    p.referenceStation = false;
    // At 0.0001 m a step the first coordinate is -38,692,975,138 steps, which needs more than 32
    // bits.
    p.ecef = {-3869297.5138, 3436571.3345, 3717369.3757};
    // The antenna height decides the message: without it the writer gives a 1005 of 19 bytes, with
    // it a 1006, longer by the two bytes of the height.
    for (const std::optional<double> height : {std::optional<double>(), std::optional(1.2345)}) {
        p.antennaHeight = height;
        const auto body = WriteStationPosition(p);
        EXPECT_EQ(body.size(), height ? 21U : 19U);
        const auto got = ReadStationPosition(body);
        ASSERT_TRUE(got);
        EXPECT_EQ(MessageNumber(body), height ? 1006 : 1005);
        EXPECT_EQ(got->station, 2003);
        EXPECT_TRUE(got->gps && got->glonass && !got->galileo);
        for (std::size_t axis = 0; axis < 3; ++axis) {
            // Half of the 0.0001 m step.
            EXPECT_NEAR(got->ecef[axis], p.ecef[axis], 0.00005);
        }
        EXPECT_EQ(got->antennaHeight.has_value(), height.has_value());
    }
}

}  // namespace
}  // namespace gn::rtcm::detail
