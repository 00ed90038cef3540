/*
 * Translates between the values of RTCM messages and the library's own satellite ids, observation
 * types and ephemeris structures, and supplies carrier frequencies and leap seconds. Several
 * functions form pairs that undo each other, and both halves must change together, or data that is
 * decoded and encoded again will differ. The lookups answer unknown input with an empty optional
 * or string. The ephemeris conversions copy without range checks and rely on fields that fit their
 * bit widths. Nothing here keeps mutable state, so the calls need no order.
 */
#include "rtcm/Conventions.h"

#include <array>
#include <cmath>

#include "GnDecoder/rtcm/RtcmDecoder.h"

namespace gn::rtcm::detail {

namespace {

// One row of the table that ObsTypeOf and CodeOf search in opposite directions. Both take the
// first match, so within a system neither a code nor a type may appear twice. Across systems a
// type may recur: Obs12 is 2S for GPS but 2C for GLONASS.
struct SignalType {
    System system;
    const char* code;
    ObsType type;
};

// Each signal type of a system stands for one signal code, so that a block can be written
// back as the same signals.
constexpr SignalType kSignalTypes[] = {
    {System::kGps, "1C", ObsC1},     {System::kGps, "1W", ObsP1},
    {System::kGps, "2W", ObsP2},     {System::kGps, "2P", Obs3},
    {System::kGps, "2S", Obs12},     {System::kGps, "2L", Obs13},
    {System::kGps, "2X", Obs14},     {System::kGps, "5I", Obs16},
    {System::kGps, "5Q", Obs17},     {System::kGps, "5X", Obs18},
    {System::kGlonass, "1C", ObsC1}, {System::kGlonass, "1P", ObsP1},
    {System::kGlonass, "2P", ObsP2}, {System::kGlonass, "2C", Obs12},
};

// GPS - UTC since 1980, from the published list of leap seconds (each takes effect at 0 h
// UTC of the date).
constexpr std::array<std::pair<std::array<int, 3>, int>, 18> kLeapDates{{
    {{1981, 7, 1}, 1},
    {{1982, 7, 1}, 2},
    {{1983, 7, 1}, 3},
    {{1985, 7, 1}, 4},
    {{1988, 1, 1}, 5},
    {{1990, 1, 1}, 6},
    {{1991, 1, 1}, 7},
    {{1992, 7, 1}, 8},
    {{1993, 7, 1}, 9},
    {{1994, 7, 1}, 10},
    {{1996, 1, 1}, 11},
    {{1997, 7, 1}, 12},
    {{1999, 1, 1}, 13},
    {{2006, 1, 1}, 14},
    {{2009, 1, 1}, 15},
    {{2012, 7, 1}, 16},
    {{2015, 7, 1}, 17},
    {{2017, 1, 1}, 18},
}};

}  // namespace

// GPS numbers serve as ids unchanged, and GLONASS numbers are shifted to keep them apart. A number
// outside the range, such as GPS 33, has no id. SatelliteOfId must accept the same ranges.
std::optional<int> SatelliteId(System system, int number) {
    if (system == System::kGps && number >= 1 && number <= 32) {
        return number;
    }
    if (system == System::kGlonass && number >= 1 && number <= 27) {
        return number + kGlonassIdOffset;
    }
    return std::nullopt;
}

// The GPS range is tested first, so kGlonassIdOffset must be at least 32 or some GLONASS ids would
// come back as GPS.
std::optional<std::pair<System, int>> SatelliteOfId(int id) {
    if (id >= 1 && id <= 32) {
        return std::pair{System::kGps, id};
    }
    if (id > kGlonassIdOffset && id <= kGlonassIdOffset + 27) {
        return std::pair{System::kGlonass, id - kGlonassIdOffset};
    }
    return std::nullopt;
}

std::optional<ObsType> ObsTypeOf(System system, const std::string& code) {
    for (const SignalType& entry : kSignalTypes) {
        if (entry.system == system && code == entry.code) {
            return entry.type;
        }
    }
    return std::nullopt;
}

// A type without a row gives an empty string, which CarrierFrequency answers with no value, so the
// result can be passed on untested.
std::string CodeOf(System system, ObsType type) {
    for (const SignalType& entry : kSignalTypes) {
        if (entry.system == system && entry.type == type) {
            return entry.code;
        }
    }
    return "";
}

// The result is in hertz. Only the band, the first character of the code, matters, so 2W and 2X
// agree. GPS ignores the channel; GLONASS spreads its satellites over channels, so without one
// there is no answer.
std::optional<double> CarrierFrequency(System system, const std::string& code,
                                       std::optional<int> channel) {
    if (code.empty()) {
        return std::nullopt;
    }
    if (system == System::kGps) {
        switch (code[0]) {
            case '1':
                return 1575.42e6;
            case '2':
                return 1227.60e6;
            case '5':
                return 1176.45e6;
            default:
                return std::nullopt;
        }
    }
    if (system == System::kGlonass && channel) {
        switch (code[0]) {
            case '1':
                // Channel -7 gives 1602.0 - 3.9375 = 1598.0625 MHz in band 1 and 1246.0 - 3.0625 =
                // 1242.9375 MHz in band 2.
                return 1602.0e6 + *channel * 0.5625e6;
            case '2':
                return 1246.0e6 + *channel * 0.4375e6;
            default:
                return std::nullopt;
        }
    }
    return std::nullopt;
}

int FrequencyIdOfChannel(int channel) {
    return channel;
}

// The id is the channel itself. Only this direction checks the range; FrequencyIdOfChannel passes
// its argument through.
std::optional<int> ChannelOfFrequencyId(int frequencyId) {
    if (frequencyId < -7 || frequencyId > 13) {
        return std::nullopt;
    }
    return frequencyId;
}

// The last row that matches wins, so the table must stay in ascending order. Times before the
// first row give 0, and times after the last keep its value until a row is added.
int GpsMinusUtc(double gpsSeconds) {
    int value = 0;
    for (const auto& [date, leap] : kLeapDates) {
        const std::optional<double> start = GpsSecondsOfDate(date[0], date[1], date[2]);
        // When a date begins in UTC, GPS time is already ahead by the new offset. For the 2017 row
        // the change comes at start + 18; at start + 17, during the leap second itself, the result
        // is still 17.
        if (start && gpsSeconds >= *start + leap) {
            value = leap;
        }
    }
    return value;
}

// The full week is passed in because the message's own week is known only modulo 1024.
KeplerData ToKeplerData(const GpsEphemeris& e, int fullWeek) {
    KeplerData k;
    k.int1 = e.prn;
    k.int2 = fullWeek;
    k.real1 = e.toc;
    k.real2 = e.af0;
    k.real3 = e.af1;
    k.real4 = e.af2;
    k.real5 = e.iode;
    k.real6 = e.crs;
    k.real7 = e.deltaN;
    k.real8 = e.m0;
    k.real9 = e.cuc;
    k.real10 = e.eccentricity;
    k.real11 = e.cus;
    k.real12 = e.sqrtA;
    k.real13 = e.toe;
    k.real14 = e.cic;
    k.real15 = e.omega0;
    k.real16 = e.cis;
    k.real17 = e.i0;
    k.real18 = e.crc;
    k.real19 = e.omega;
    k.real20 = e.omegaDot;
    k.int3 = e.iodc;
    k.real21 = e.idot;
    k.int4 = e.health;
    k.int5 = e.uraIndex;
    // codeOnL2 takes the two low bits and the flag the third: 1 and 1 give 1 | 4 = 5. A codeOnL2
    // above 3 would run into the flag.
    k.int6 = e.codeOnL2 | (e.l2pDataFlag << 2);
    k.int7 = e.fitInterval;
    k.real22 = e.tgd;
    return k;
}

GpsEphemeris FromKeplerData(const KeplerData& k) {
    GpsEphemeris e;
    e.prn = k.int1;
    // Week 2300 becomes 252. The % operator keeps the sign in C++, so the second step is needed
    // for negative weeks: -1 gives -1 + 1024 = 1023.
    e.week10 = ((k.int2 % 1024) + 1024) % 1024;
    e.toc = k.real1;
    e.af0 = k.real2;
    e.af1 = k.real3;
    e.af2 = k.real4;
    e.iode = static_cast<int>(k.real5);
    e.crs = k.real6;
    e.deltaN = k.real7;
    e.m0 = k.real8;
    e.cuc = k.real9;
    e.eccentricity = k.real10;
    e.cus = k.real11;
    e.sqrtA = k.real12;
    e.toe = k.real13;
    e.cic = k.real14;
    e.omega0 = k.real15;
    e.cis = k.real16;
    e.i0 = k.real17;
    e.crc = k.real18;
    e.omega = k.real19;
    e.omegaDot = k.real20;
    e.iodc = k.int3;
    e.idot = k.real21;
    e.health = k.int4;
    e.uraIndex = k.int5;
    e.codeOnL2 = k.int6 & 3;
    e.l2pDataFlag = (k.int6 >> 2) & 1;
    e.fitInterval = k.int7;
    e.tgd = k.real22;
    return e;
}

// tbGpsSeconds feeds only the week and second in int2 and int3; e.tb is stored as it stands.
GlonassEph ToGlonassEph(const GlonassEphemeris& e, double tbGpsSeconds) {
    GlonassEph g;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        g.position[axis] = e.position[axis];
        g.velocity[axis] = e.velocity[axis];
        // Narrowed to float, as are gammaN and deltaTauN, so a round trip need not return the same
        // double.
        g.acceleration[axis] = static_cast<float>(e.acceleration[axis]);
    }
    g.real1 = e.tauN;
    g.float1 = static_cast<float>(e.gammaN);
    g.float2 = static_cast<float>(e.deltaTauN);
    g.int1 = e.tk;
    g.byte1 = static_cast<unsigned char>(e.slot);
    // Channels can be negative, so the cast must be signed: -7 has to come back as -7 and not as
    // 249.
    g.byte2 = static_cast<signed char>(e.channel);
    g.byte3 = static_cast<unsigned char>(e.bnMsb);
    g.byte4 = static_cast<unsigned char>(e.en);
    // p1 takes bits 0 and 1, the others one bit each: p1 = 2, p2 = 1, p3 = 0, p4 = 1 give 2 + 4 +
    // 16 = 22. Nothing is masked, so a value that is too wide would change its neighbour.
    g.byte5 = static_cast<unsigned char>(e.p1 | (e.p2 << 2) | (e.p3 << 3) | (e.p4 << 4));
    g.flag1 = static_cast<unsigned char>(e.almanacHealth & 1);
    g.uint1 = static_cast<unsigned int>(e.tb);
    g.uint2 = static_cast<unsigned int>(e.na);
    g.word1 = static_cast<unsigned short>(e.nt);
    // Splits off whole weeks: 1209700 s gives week 2 and 100 s.
    const double week = std::floor(tbGpsSeconds / kSecondsPerWeek);
    g.int2 = static_cast<int>(week);
    g.int3 = static_cast<int>(std::lround(tbGpsSeconds - week * kSecondsPerWeek));
    g.byte6 = static_cast<unsigned char>(e.n4);
    g.byte7 = static_cast<unsigned char>(e.m);
    // ft fills bits 0 to 3, p bits 4 and 5, and the flags bits 6 to 9. With ft = 5, p = 3 and ln3
    // = 1 the word is 5 + 48 + 64 = 117.
    g.word2 =
        static_cast<unsigned short>(e.ft | (e.p << 4) | (e.ln3 << 6) | (e.ln5 << 7) |
                                    (e.additionalAvailable << 8) | (e.almanacHealthAvailable << 9));
    g.int4 = 0;
    g.byte8 = 0;
    g.real2 = e.tauC;
    g.real3 = e.tauGps;
    return g;
}

// Leaves out int2 and int3, which came from the separate time argument, and int4 and byte8, which
// ToGlonassEph sets to zero.
GlonassEphemeris FromGlonassEph(const GlonassEph& g) {
    GlonassEphemeris e;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        e.position[axis] = g.position[axis];
        e.velocity[axis] = g.velocity[axis];
        e.acceleration[axis] = g.acceleration[axis];
    }
    e.tauN = g.real1;
    e.gammaN = g.float1;
    e.deltaTauN = g.float2;
    e.tk = g.int1;
    e.slot = g.byte1;
    e.channel = g.byte2;
    e.bnMsb = g.byte3;
    e.en = g.byte4;
    e.p1 = g.byte5 & 3;
    e.p2 = (g.byte5 >> 2) & 1;
    e.p3 = (g.byte5 >> 3) & 1;
    e.p4 = (g.byte5 >> 4) & 1;
    e.almanacHealth = g.flag1;
    e.tb = static_cast<int>(g.uint1);
    e.na = static_cast<int>(g.uint2);
    e.nt = g.word1;
    e.n4 = g.byte6;
    e.m = g.byte7;
    // Undoes the packing: 117 & 15 is 5, 117 >> 4 is 7 and its two low bits give p = 3, and 117 >>
    // 6 gives ln3 = 1.
    e.ft = g.word2 & 15;
    e.p = (g.word2 >> 4) & 3;
    e.ln3 = (g.word2 >> 6) & 1;
    e.ln5 = (g.word2 >> 7) & 1;
    e.additionalAvailable = (g.word2 >> 8) & 1;
    e.almanacHealthAvailable = (g.word2 >> 9) & 1;
    e.tauC = g.real2;
    e.tauGps = g.real3;
    return e;
}

}  // namespace gn::rtcm::detail
