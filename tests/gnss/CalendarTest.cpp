#include "GnDecoder/gnss/Calendar.h"

#include <gtest/gtest.h>

#include <limits>

#include "GnDecoder/gnss/EphemerisFields.h"

namespace gn {
namespace {

TEST(Calendar, CivilDatesRoundTripOverCenturies) {
    // Every day from 1900 to 2200: its date and its count of days agree both ways, and the
    // count grows by one per day.
    const long first = DaysSinceGpsStart(1900, 1, 1);
    const long last = DaysSinceGpsStart(2200, 1, 1);
    int year = 1900;
    int month = 1;
    int day = 1;
    for (long days = first; days < last; ++days) {
        int y = 0;
        int m = 0;
        int d = 0;
        CivilDate(days, y, m, d);
        ASSERT_EQ(y, year);
        ASSERT_EQ(m, month);
        ASSERT_EQ(d, day);
        ASSERT_EQ(DaysSinceGpsStart(y, m, d), days);
        if (++day > DaysInMonth(year, month)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
    EXPECT_EQ(DaysSinceGpsStart(1980, 1, 6), 0);
    EXPECT_EQ(DaysSinceGpsStart(1970, 1, 1), -3657);
}

TEST(Calendar, LeapYearsAndMonthLengths) {
    struct Case {
        int year;
        int month;
        int days;
    };
    const Case cases[] = {{2000, 2, 29}, {1900, 2, 28}, {2024, 2, 29}, {2023, 2, 28},
                          {2100, 2, 28}, {2023, 1, 31}, {2023, 4, 30}, {2023, 12, 31}};
    for (const Case& c : cases) {
        EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
        EXPECT_EQ(IsLeapYear(c.year), c.month == 2 && c.days == 29) << c.year;
    }
}

TEST(Calendar, ValidCivilTakesGpsTimeFrom1980To2199) {
    struct Case {
        CivilTime time;
        bool valid;
    };
    const Case cases[] = {
        {{1980, 1, 6, 0, 0, 0.0}, true},      {{1980, 1, 5, 23, 59, 59.0}, false},
        {{2199, 12, 31, 23, 59, 59.9}, true}, {{2200, 1, 1, 0, 0, 0.0}, false},
        {{2024, 2, 29, 12, 0, 0.0}, true},    {{2023, 2, 29, 12, 0, 0.0}, false},
        {{2023, 13, 1, 0, 0, 0.0}, false},    {{2023, 1, 1, 24, 0, 0.0}, false},
        {{2023, 1, 1, 0, 60, 0.0}, false},    {{2023, 1, 1, 0, 0, 60.0}, false},
        {{2023, 1, 1, 0, 0, -0.5}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ValidCivil(c.time), c.valid)
            << c.time.year << "-" << c.time.month << "-" << c.time.day << " " << c.time.hour << ":"
            << c.time.minute << ":" << c.time.second;
    }
}

// The times CivilOf can date are those whose civil time ValidCivil takes, whatever the
// seconds: a writer holds week and seconds together to it.
TEST(Calendar, HasCivilDateOfSecondsFrom1980To2199) {
    const double end = static_cast<double>(DaysSinceGpsStart(2200, 1, 1)) * kSecondsPerDay;
    struct Case {
        double seconds;
        bool dated;
    };
    const Case cases[] = {
        {0.0, true},
        {1710 * kSecondsPerWeek + 1.5, true},
        {end - 0.001, true},
        {end, false},
        {end - 1.0e-8, false},  // rounds to 2200-01-01
        {-0.5, false},
        {1.0e300, false},
        {-1.0e300, false},
        {std::numeric_limits<double>::infinity(), false},
        {std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasCivilDate(c.seconds), c.dated) << c.seconds;
        if (c.dated) {
            EXPECT_TRUE(ValidCivil(CivilOf(Gps_Time(c.seconds)))) << c.seconds;
        }
    }
}

TEST(Calendar, GpsTimeOfCivilTimeAndBack) {
    // 2012-10-14 is the Sunday starting GPS week 1710.
    const CivilTime civil{2012, 10, 17, 13, 45, 30.25};
    const Gps_Time time = GpsTimeOf(civil);
    EXPECT_EQ(time.week, 1710);
    EXPECT_DOUBLE_EQ(time.sec, 3 * 86400.0 + 13 * 3600.0 + 45 * 60.0 + 30.25);
    const CivilTime back = CivilOf(time);
    EXPECT_EQ(back.year, 2012);
    EXPECT_EQ(back.month, 10);
    EXPECT_EQ(back.day, 17);
    EXPECT_EQ(back.hour, 13);
    EXPECT_EQ(back.minute, 45);
    EXPECT_DOUBLE_EQ(back.second, 30.25);
    // Seconds beyond the week carry into the next day and week.
    const CivilTime carried = CivilOf(Gps_Time(1710, 604800.0 + 1.0));
    EXPECT_EQ(carried.day, 21);
    EXPECT_EQ(carried.second, 1.0);
    EXPECT_EQ(LastGpsWeek(), GpsTimeOf({2199, 12, 31, 0, 0, 0.0}).week);
}

TEST(Calendar, GpsSecondsOfDatesAndParsedDates) {
    EXPECT_EQ(GpsSecondsOfDate(1980, 1, 6), 0.0);
    EXPECT_EQ(GpsSecondsOfDate(2012, 10, 14), 1710 * 604800.0);
    EXPECT_FALSE(GpsSecondsOfDate(1980, 1, 5));
    EXPECT_FALSE(GpsSecondsOfDate(10000, 1, 1));
    EXPECT_EQ(ParseDate("2012/10/14"), 1710 * 604800.0);
    EXPECT_EQ(ParseDate("2012-10-14"), 1710 * 604800.0);
    EXPECT_EQ(ParseDate("2012/10/1"), GpsSecondsOfDate(2012, 10, 1));
    EXPECT_EQ(ParseDate("2199/12/31"), GpsSecondsOfDate(2199, 12, 31));
    for (const char* wrong :
         {"2012/13/01", "2012/02/30", "1979/12/31", "2012/10", "x", "2012/10/14x", "2012/10-14",
          "20121/10/14", "2012//14", "", "2200/01/01", "9999/12/31"}) {
        EXPECT_FALSE(ParseDate(wrong)) << wrong;
    }
}

TEST(Calendar, LeapSecondsTakeEffectAtMidnightUtc) {
    EXPECT_EQ(GpsMinusUtc(1710 * 604800.0), 16);
    EXPECT_EQ(GpsMinusUtc(1600 * 604800.0), 15);
    EXPECT_EQ(GpsMinusUtc(0.0), 0);
    ASSERT_FALSE(LeapSeconds().empty());
    EXPECT_EQ(LeapSeconds().back().gpsMinusUtc, 18);
    // 2017-01-01 00:00:00 UTC is 18 s later in GPS time; one second before, GPS - UTC is 17.
    const double utcMidnight = *GpsSecondsOfDate(2017, 1, 1);
    EXPECT_EQ(GpsMinusUtc(utcMidnight + 18.0), 18);
    EXPECT_EQ(GpsMinusUtc(utcMidnight + 17.0), 17);
    EXPECT_EQ(GpsOfUtc(utcMidnight), utcMidnight + 18.0);
    EXPECT_EQ(GpsOfUtc(utcMidnight - 1.0), utcMidnight + 16.0);
    for (const double gps : {0.0, 1600 * 604800.0, utcMidnight + 18.0, 2400 * 604800.0}) {
        EXPECT_EQ(GpsOfUtc(UtcOfGps(gps)), gps) << gps;
        EXPECT_EQ(GpsOfGlonass(GlonassOfGps(gps)), gps) << gps;
        EXPECT_EQ(GlonassOfGps(gps) - UtcOfGps(gps), kGlonassMinusUtc);
        EXPECT_EQ(GpsMinusGlonass(gps), GpsMinusUtc(gps) - kGlonassMinusUtc);
    }
}

TEST(Calendar, GlonassDayOfKnownDates) {
    // 2011-01-15 00:00:00 GPS (week 1618, day 6 of the week) with 15 leap seconds: Moscow
    // time 02:59:45 on 2011-01-15, day 1111 of the interval 2008 to 2011 (N4 = 4).
    const Gps_Time time(1618, 6 * 86400.0);
    const GlonassDay day = GlonassDayOf(time, 15);
    EXPECT_EQ(day.n4, 4);
    EXPECT_EQ(day.dayOfFourYears, 366 + 365 + 365 + 15);
    EXPECT_DOUBLE_EQ(day.secondsOfDay, 3 * 3600.0 - 15.0);
    const Gps_Time back = GpsTimeOfGlonassDay(day, 15);
    EXPECT_EQ(back.week, 1618);
    EXPECT_NEAR(back.sec, 6 * 86400.0, 1e-6);
}

TEST(Calendar, TimesWithinAPeriodPlacedAgainstAReference) {
    struct Case {
        double within;
        double period;
        double reference;
        double nearest;
        double latestNotAfter;
    };
    const double week = 1710 * kSecondsPerWeek;
    const Case cases[] = {
        // A time of week just after the reference's week started, seen late in that week.
        {10.0, kSecondsPerWeek, week + 600000.0, week + kSecondsPerWeek + 10.0, week + 10.0},
        // A time of week late in the week, seen just after the next week started.
        {604790.0, kSecondsPerWeek, week + 5.0, week - 10.0, week - 10.0},
        // A time of day placed in the reference's own day.
        {3600.0, kSecondsPerDay, week + 7200.0, week + 3600.0, week + 3600.0},
        // Exactly at the reference.
        {100.0, kSecondsPerDay, week + 100.0, week + 100.0, week + 100.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NearestInstant(c.within, c.period, c.reference), c.nearest) << c.within;
        EXPECT_EQ(LatestInstantNotAfter(c.within, c.period, c.reference), c.latestNotAfter)
            << c.within;
    }
}

TEST(Calendar, TenBitWeeksPlacedAgainstAReferenceWeek) {
    struct Case {
        int week10;
        int reference;
        int nearest;
        int latestNotAfter;
    };
    const Case cases[] = {
        {686, 1710, 1710, 1710},   // 1710 - 1024
        {1023, 2048, 2047, 2047},  // the week before the second rollover
        {0, 2047, 2048, 1024},     // a week just after a rollover, the reference just before
        {352, 2400, 2400, 2400},  {100, 50, 100, 100 - 1024},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NearestWeek(c.week10, c.reference), c.nearest) << c.week10;
        EXPECT_EQ(LatestWeekNotAfter(c.week10, c.reference), c.latestNotAfter) << c.week10;
    }
}

}  // namespace
}  // namespace gn
