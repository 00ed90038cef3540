/*
 * Pins down how a week number and seconds are held, normalised, subtracted and compared.
 * Construction from a pair keeps the values as given, and Norm moves whole weeks from sec into
 * week. Adding or subtracting seconds gives a normalised result, while differences and comparisons
 * also work on times that were not normalised. Values are expected to match exactly, with no
 * tolerance.
 */
#include "GnDecoder/framework/Gps_Time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct TimeCase {
    unsigned short week;
    double sec;
};

void ExpectTime(const Gps_Time& time, unsigned short week, double sec) {
    EXPECT_EQ(time.week, week);
    EXPECT_EQ(time.sec, sec);
}

TEST(Gps_Time, ConstructionKeepsValuesUntilNorm) {
    Gps_Time time(1500, 604800.0);
    ExpectTime(time, 1500, 604800.0);
    time.Norm();
    ExpectTime(time, 1501, 0.0);
    ExpectTime(Gps_Time(), 0, 0.0);
}

// week is an unsigned 16-bit number and wraps modulo 65536, so {0, -1.0} borrows a week and
// becomes {65535, 604799.0}. The case with three weeks and 12.5 s shows that a single call carries
// several weeks.
TEST(Gps_Time, NormBorrowsAndCarriesAcrossTheWrap) {
    struct Case {
        TimeCase before;
        TimeCase after;
    };
    const Case cases[] = {
        {{10, -1.0}, {9, 604799.0}},   {{0, -1.0}, {65535, 604799.0}},
        {{65535, 604800.0}, {0, 0.0}}, {{7, 3.0 * 604800.0 + 12.5}, {10, 12.5}},
        {{7, 12.5}, {7, 12.5}},
    };
    for (const Case& c : cases) {
        Gps_Time time(c.before.week, c.before.sec);
        time.Norm();
        ExpectTime(time, c.after.week, c.after.sec);
    }
}

// Whole weeks are cut off towards zero and the remainder keeps its sign: -604801 s is -1 week and
// -1 s, held as {65535, -1.0}. 39636172800 is 65536 * 604800, one full turn of the week.
TEST(Gps_Time, FromSecondsSinceStart) {
    struct Case {
        double seconds;
        TimeCase expected;
    };
    const Case cases[] = {
        {1000000.0, {1, 395200.0}}, {-1.0, {0, -1.0}}, {-604801.0, {65535, -1.0}},
        {39636172800.0, {0, 0.0}},  {0.0, {0, 0.0}},
    };
    for (const Case& c : cases) {
        ExpectTime(Gps_Time(c.seconds), c.expected.week, c.expected.sec);
    }
}

TEST(Gps_Time, ArithmeticNormalises) {
    Gps_Time start(0, 0.0);
    const Gps_Time earlier = start - 1.0;
    ExpectTime(earlier, 65535, 604799.0);
    EXPECT_EQ(earlier.secondsSinceGPS(), 39636172799.0);
    ExpectTime(start, 0, 0.0);  // operator- leaves its object alone

    Gps_Time later(100, 10.0);
    const Gps_Time sum = later + 1209600.5;
    ExpectTime(sum, 102, 10.5);
    ExpectTime(later, 100, 10.0);

    later += 1209600.5;
    ExpectTime(later, 102, 10.5);
    later -= 1209600.5;
    ExpectTime(later, 100, 10.0);
}

TEST(Gps_Time, DifferenceAndComparisonsAreExact) {
    const Gps_Time a(1, 0.0);
    const Gps_Time b(0, 604800.0);
    EXPECT_EQ(a - b, 0.0);
    EXPECT_EQ(a == b, 1);
    EXPECT_EQ(a != b, 0);
    EXPECT_EQ(a <= b, 1);
    EXPECT_EQ(a >= b, 1);

    const Gps_Time low(0, 5.0);
    const Gps_Time high(65535, 5.0);
    // A difference does not wrap: week 65535 lies 65535 weeks after week 0, not one week before
    // it.
    EXPECT_EQ(low - high, -65535.0 * 604800.0);
    EXPECT_EQ(low < high, 1);
    EXPECT_EQ(low > high, 0);
    EXPECT_EQ(high > low, 1);
    EXPECT_EQ(high <= low, 0);

    const Gps_Time c(10, 1.0);
    const Gps_Time d(10, 1.0 + 1e-9);
    EXPECT_EQ(c < d, 1);
    EXPECT_EQ(c == d, 0);
}

TEST(Gps_Time, NonFiniteSecondsHaveDefinedResults) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double value : {nan, inf, -inf}) {
        Gps_Time time(42, value);
        time.Norm();
        EXPECT_EQ(time.week, 42);
        EXPECT_EQ(std::isnan(time.sec), std::isnan(value));

        const Gps_Time fromCount(value);
        EXPECT_EQ(fromCount.week, 0);
        EXPECT_FALSE(std::isfinite(fromCount.sec));
    }
    EXPECT_EQ(Gps_Time(1, nan) == Gps_Time(1, nan), 0);
}

TEST(Gps_Time, HugeCountsWrapTheWeek) {
    // 2^40 weeks and 3 weeks more: far beyond a 32-bit week count.
    const double weeks = 1099511627776.0 + 3.0;
    // 2^40 is a multiple of 65536, so week 3 remains. The product is exact in a double, whose
    // spacing at this size is 128 (604800 is 128 * 4725), so sec can be exactly zero.
    Gps_Time time(0, weeks * 604800.0);
    time.Norm();
    EXPECT_EQ(time.week, 3);
    EXPECT_EQ(time.sec, 0.0);

    const Gps_Time fromCount(weeks * 604800.0);
    EXPECT_EQ(fromCount.week, 3);
}

}  // namespace
