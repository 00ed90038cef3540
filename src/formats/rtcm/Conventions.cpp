#include "formats/rtcm/Conventions.h"

#include <array>
#include <cmath>

#include "GnDecoder/formats/rtcm/RtcmDecoder.h"
#include "GnDecoder/gnss/Calendar.h"

namespace gn::rtcm::detail {

KeplerData ToKeplerData(const GpsEphemeris& e, int fullWeek) {
    gn::GpsEphemerisFields f;
    f.prn = e.prn;
    f.week = fullWeek;
    f.toe = e.toe;
    f.sqrtA = e.sqrtA;
    f.e = e.eccentricity;
    f.i0 = e.i0;
    f.omega0 = e.omega0;
    f.omega = e.omega;
    f.m0 = e.m0;
    f.deltaN = e.deltaN;
    f.idot = e.idot;
    f.omegaDot = e.omegaDot;
    f.cuc = e.cuc;
    f.cus = e.cus;
    f.crc = e.crc;
    f.crs = e.crs;
    f.cic = e.cic;
    f.cis = e.cis;
    f.af0 = e.af0;
    f.af1 = e.af1;
    f.af2 = e.af2;
    f.tgd = e.tgd;
    f.iode = e.iode;
    f.toc = e.toc;
    f.iodc = e.iodc;
    f.health = e.health;
    f.uraIndex = e.uraIndex;
    f.fitIntervalFlag = e.fitInterval;
    return gn::ToKepler(f);
}

GpsEphemeris FromKeplerData(const KeplerData& record) {
    const gn::GpsEphemerisFields f = gn::FromKepler(record);
    GpsEphemeris e;
    e.prn = f.prn;
    e.week10 = ((f.week % 1024) + 1024) % 1024;
    e.toe = f.toe;
    e.sqrtA = f.sqrtA;
    e.eccentricity = f.e;
    e.i0 = f.i0;
    e.omega0 = f.omega0;
    e.omega = f.omega;
    e.m0 = f.m0;
    e.deltaN = f.deltaN;
    e.idot = f.idot;
    e.omegaDot = f.omegaDot;
    e.cuc = f.cuc;
    e.cus = f.cus;
    e.crc = f.crc;
    e.crs = f.crs;
    e.cic = f.cic;
    e.cis = f.cis;
    e.af0 = f.af0;
    e.af1 = f.af1;
    e.af2 = f.af2;
    e.tgd = f.tgd;
    e.iode = f.iode;
    e.toc = f.toc;
    e.iodc = f.iodc;
    e.health = f.health;
    e.uraIndex = f.uraIndex;
    e.fitInterval = f.fitIntervalFlag;
    return e;
}

GlonassEph ToGlonassEph(const GlonassEphemeris& e, double tbGpsSeconds) {
    gn::GlonassEphemerisFields f;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        f.position[axis] = e.position[axis] / 1000.0;
        f.velocity[axis] = e.velocity[axis] / 1000.0;
        f.acceleration[axis] = e.acceleration[axis] / 1000.0;
    }
    f.tb = e.tb;
    f.tauN = e.tauN;
    f.gammaN = e.gammaN;
    f.slot = e.slot;
    f.health = e.bnMsb;
    f.channel = e.channel;
    f.age = e.en;
    f.p1 = e.p1;
    f.modification = e.m;
    f.p2 = e.p2 != 0;
    f.tk = static_cast<unsigned int>(e.tk);
    f.ntBroadcast = static_cast<unsigned short>(e.nt);
    if (e.additionalAvailable != 0 && e.n4 != 0 && e.nt != 0) {
        f.n4 = e.n4;
        f.dayOfFourYears = static_cast<unsigned int>(e.nt);
    } else {
        const double week = std::floor(tbGpsSeconds / kSecondsPerWeek);
        const gn::GlonassDay day = gn::GlonassDayOf(
            Gps_Time(static_cast<unsigned short>(week), tbGpsSeconds - week * kSecondsPerWeek),
            GpsMinusUtc(tbGpsSeconds));
        f.n4 = day.n4;
        f.dayOfFourYears = static_cast<unsigned int>(day.dayOfFourYears);
    }
    f.ft = e.ft;
    f.bn = e.bnMsb;
    f.p = e.p;
    f.na = static_cast<unsigned short>(e.na);
    f.tauCNanoseconds = static_cast<int>(std::lround(e.tauC * 1e9));
    f.p4 = e.p4;
    f.tauC = e.tauC;
    f.tauGps = e.tauGps;
    return gn::ToGlonassEph(f);
}

GlonassEphemeris FromGlonassEph(const GlonassEph& record) {
    const gn::GlonassEphemerisFields f = gn::FromGlonassEph(record);
    GlonassEphemeris e;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        e.position[axis] = f.position[axis] * 1000.0;
        e.velocity[axis] = f.velocity[axis] * 1000.0;
        e.acceleration[axis] = f.acceleration[axis] * 1000.0;
    }
    e.tb = static_cast<int>(std::lround(f.tb));
    e.tauN = f.tauN;
    e.gammaN = f.gammaN;
    e.slot = f.slot;
    e.bnMsb = f.bn != 0 || f.health != 0 ? 1 : 0;
    e.channel = f.channel;
    e.en = f.age;
    e.p1 = f.p1;
    e.m = f.modification;
    e.p2 = f.p2 ? 1 : 0;
    e.tk = static_cast<int>(f.tk);
    e.nt = f.ntBroadcast != 0 ? f.ntBroadcast : static_cast<int>(f.dayOfFourYears);
    e.n4 = f.n4;
    e.additionalAvailable = e.n4 != 0 && e.nt != 0 ? 1 : 0;
    e.ft = f.ft;
    e.p = f.p;
    e.na = f.na;
    e.p4 = f.p4;
    e.tauC = f.tauC;
    e.tauGps = f.tauGps;
    return e;
}

}  // namespace gn::rtcm::detail
