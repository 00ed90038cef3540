// The calendar of GNSS time: civil dates, GPS time and back, UTC and GLONASS (Moscow) time of
// GPS time through the leap seconds, and the placing of a time that a message or a receiver
// gives only within its week or day (or a week of 10 bits) on the full time line.
//
// GPS time here is either a Gps_Time (week and seconds) or seconds since the start of GPS
// time, 1980-01-06 00:00:00. UTC and GLONASS times counted in seconds use the same origin:
// the seconds since 1980-01-06 00:00:00 of that time scale.
//
// Example:
//   const double reference = gn::GpsSecondsOfDate(2012, 10, 14).value();
//   const double time = gn::NearestInstant(345600.0, gn::kSecondsPerWeek, reference);
//   const int week = gn::NearestWeek(686, 1710);  // 1710

#ifndef GNDECODER_GNSS_CALENDAR_H_
#define GNDECODER_GNSS_CALENDAR_H_

#include <optional>
#include <span>
#include <string_view>

#include "GnDecoder/Export.h"
#include "GnDecoder/framework/Gps_Time.h"

namespace gn {

inline constexpr double kSecondsPerDay = 86400.0;
inline constexpr double kSecondsPerWeek = 604800.0;
// GLONASS time is Moscow time, UTC + 3 h.
inline constexpr double kGlonassMinusUtc = 10800.0;
// The weeks a 10-bit week number counts before it starts again.
inline constexpr int kWeekRollover = 1024;

struct CivilTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    double second = 0.0;
};

// Days since 1980-01-06 of a civil date (proleptic Gregorian; negative before).
GNDECODER_EXPORT long DaysSinceGpsStart(int year, int month, int day);
// The civil date of days since 1980-01-06.
GNDECODER_EXPORT void CivilDate(long days, int& year, int& month, int& day);
GNDECODER_EXPORT bool IsLeapYear(int year);
// Days of `month` (1 to 12) of `year`.
GNDECODER_EXPORT int DaysInMonth(int year, int month);
// A date from 1980-01-06 to 2199 and a time of day in GPS time (seconds below 60).
GNDECODER_EXPORT bool ValidCivil(const CivilTime& time);
// The GPS time of a civil time read in the GPS time scale.
GNDECODER_EXPORT Gps_Time GpsTimeOf(const CivilTime& time);
// The civil time of a GPS time, the seconds rounded to 0.1 microsecond.
GNDECODER_EXPORT CivilTime CivilOf(const Gps_Time& time);
// The last GPS week with a date ValidCivil takes (the week of 2199-12-29).
GNDECODER_EXPORT int LastGpsWeek();
// Whether seconds since 1980-01-06 fall on a date ValidCivil takes (1980-01-06 to 2199-12-31),
// so that CivilOf gives a civil time a file can hold: false for times outside that span and
// for seconds that are not finite. A writer asks this of week and seconds together, since
// seconds beyond their week move the date as far as they reach.
GNDECODER_EXPORT bool HasCivilDate(double gpsSeconds);

// GPS seconds at midnight GPS time of a calendar date from 1980-01-06 to 9999-12-31; nullopt
// for a date before 1980-01-06 or not a date.
GNDECODER_EXPORT std::optional<double> GpsSecondsOfDate(int year, int month, int day);
// Parses "YYYY/MM/DD" (or with '-') into GpsSecondsOfDate, for the dates 1980-01-06 to
// 2199-12-31 that the calendar names (HasCivilDate); nullopt for any other text.
GNDECODER_EXPORT std::optional<double> ParseDate(std::string_view text);

// A leap second: from 0 h UTC of the date on, GPS - UTC is `gpsMinusUtc` seconds.
struct LeapSecond {
    int year;
    int month;
    int day;
    int gpsMinusUtc;
};
// Every leap second since 1980, oldest first.
GNDECODER_EXPORT std::span<const LeapSecond> LeapSeconds();
// GPS - UTC in seconds at a GPS time (seconds since 1980-01-06); 0 before the first.
GNDECODER_EXPORT int GpsMinusUtc(double gpsSeconds);
// GPS - GLONASS time in seconds at a GPS time: GPS - UTC less the three hours of Moscow.
GNDECODER_EXPORT double GpsMinusGlonass(double gpsSeconds);
// The UTC, and the GLONASS time, of a GPS time, in seconds since 1980-01-06 of that scale.
GNDECODER_EXPORT double UtcOfGps(double gpsSeconds);
GNDECODER_EXPORT double GlonassOfGps(double gpsSeconds);
// The GPS time of a UTC, and of a GLONASS time, in seconds since 1980-01-06 of that scale.
GNDECODER_EXPORT double GpsOfUtc(double utcSeconds);
GNDECODER_EXPORT double GpsOfGlonass(double glonassSeconds);

// The instant `withinPeriod + k * period` (k whole) nearest to `reference`: a time within the
// week or the day placed on the full time line.
GNDECODER_EXPORT double NearestInstant(double withinPeriod, double period, double reference);
// The latest instant `withinPeriod + k * period` (k whole) not after `reference`: a time a
// receiver stamped before the reference (its clock, a file's date).
GNDECODER_EXPORT double LatestInstantNotAfter(double withinPeriod, double period, double reference);
// The full GPS week of a week of 10 bits (0 to 1023): the one nearest `referenceWeek`, or the
// latest not after it.
GNDECODER_EXPORT int NearestWeek(int week10, int referenceWeek);
GNDECODER_EXPORT int LatestWeekNotAfter(int week10, int referenceWeek);

// The GPS time of the host clock, seconds since 1980-01-06.
GNDECODER_EXPORT double HostGpsSeconds();

// What a decoder knows of when the data it decodes was sent, to place a week of 10 bits or a
// day number on the full time line. The first known of these decides: the receiver's own full
// time given with the message, a date the data is known to be near (a file's date, --time),
// else the host clock, before which a recording cannot have been made.
struct WeekContext {
    std::optional<double> receiverTime;   // GPS seconds since 1980-01-06
    std::optional<double> referenceTime;  // GPS seconds since 1980-01-06
};

// The full GPS week of a week of 10 bits: the one nearest the receiver's week or the
// reference's, else the latest not after the host clock's (69 in 2026 gives 2117).
GNDECODER_EXPORT int FullWeek(int week10, const WeekContext& context);
// The instant `withinPeriod + k * period` the context places: nearest the receiver's time or
// the reference, else the latest not after the host clock.
GNDECODER_EXPORT double PlaceInstant(double withinPeriod, double period,
                                     const WeekContext& context);

}  // namespace gn

#endif  // GNDECODER_GNSS_CALENDAR_H_
