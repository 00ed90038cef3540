// The ephemeris messages: 1019 (GPS) and 1020 (GLONASS).

#include "formats/rtcm/BitReader.h"
#include "formats/rtcm/MessageFields.h"
#include "formats/rtcm/Messages.h"

namespace gn::rtcm::detail {

std::optional<GpsEphemeris> ReadGpsEphemeris(std::span<const unsigned char> body) {
    BitReader r(body);
    if (r.Unsigned(12) != 1019) {
        return std::nullopt;
    }
    GpsEphemeris e;
    e.prn = static_cast<int>(r.Unsigned(6));
    e.week10 = static_cast<int>(r.Unsigned(10));
    e.uraIndex = static_cast<int>(r.Unsigned(4));
    e.codeOnL2 = static_cast<int>(r.Unsigned(2));
    e.idot = static_cast<double>(r.Signed(14)) * Pow2(-43) * kGpsPi;
    e.iode = static_cast<int>(r.Unsigned(8));
    e.toc = static_cast<double>(r.Unsigned(16)) * 16.0;
    e.af2 = static_cast<double>(r.Signed(8)) * Pow2(-55);
    e.af1 = static_cast<double>(r.Signed(16)) * Pow2(-43);
    e.af0 = static_cast<double>(r.Signed(22)) * Pow2(-31);
    e.iodc = static_cast<int>(r.Unsigned(10));
    e.crs = static_cast<double>(r.Signed(16)) * Pow2(-5);
    e.deltaN = static_cast<double>(r.Signed(16)) * Pow2(-43) * kGpsPi;
    e.m0 = static_cast<double>(r.Signed(32)) * Pow2(-31) * kGpsPi;
    e.cuc = static_cast<double>(r.Signed(16)) * Pow2(-29);
    e.eccentricity = static_cast<double>(r.Unsigned(32)) * Pow2(-33);
    e.cus = static_cast<double>(r.Signed(16)) * Pow2(-29);
    e.sqrtA = static_cast<double>(r.Unsigned(32)) * Pow2(-19);
    e.toe = static_cast<double>(r.Unsigned(16)) * 16.0;
    e.cic = static_cast<double>(r.Signed(16)) * Pow2(-29);
    e.omega0 = static_cast<double>(r.Signed(32)) * Pow2(-31) * kGpsPi;
    e.cis = static_cast<double>(r.Signed(16)) * Pow2(-29);
    e.i0 = static_cast<double>(r.Signed(32)) * Pow2(-31) * kGpsPi;
    e.crc = static_cast<double>(r.Signed(16)) * Pow2(-5);
    e.omega = static_cast<double>(r.Signed(32)) * Pow2(-31) * kGpsPi;
    e.omegaDot = static_cast<double>(r.Signed(24)) * Pow2(-43) * kGpsPi;
    e.tgd = static_cast<double>(r.Signed(8)) * Pow2(-31);
    e.health = static_cast<int>(r.Unsigned(6));
    e.l2pDataFlag = static_cast<int>(r.Unsigned(1));
    e.fitInterval = static_cast<int>(r.Unsigned(1));
    if (r.Overrun() || e.prn == 0 || e.toe >= 604800.0 || e.toc >= 604800.0) {
        return std::nullopt;
    }
    return e;
}

std::optional<GlonassEphemeris> ReadGlonassEphemeris(std::span<const unsigned char> body) {
    BitReader r(body);
    if (r.Unsigned(12) != 1020) {
        return std::nullopt;
    }
    GlonassEphemeris e;
    e.slot = static_cast<int>(r.Unsigned(6));
    e.channel = static_cast<int>(r.Unsigned(5)) - 7;
    e.almanacHealth = static_cast<int>(r.Unsigned(1));
    e.almanacHealthAvailable = static_cast<int>(r.Unsigned(1));
    e.p1 = static_cast<int>(r.Unsigned(2));
    const int hours = static_cast<int>(r.Unsigned(5));
    const int minutes = static_cast<int>(r.Unsigned(6));
    const int halfMinutes = static_cast<int>(r.Unsigned(1));
    e.tk = hours * 3600 + minutes * 60 + halfMinutes * 30;
    e.bnMsb = static_cast<int>(r.Unsigned(1));
    e.p2 = static_cast<int>(r.Unsigned(1));
    e.tb = static_cast<int>(r.Unsigned(7)) * 900;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        e.velocity[axis] = static_cast<double>(r.SignMagnitude(24)) * Pow2(-20) * 1000.0;
        e.position[axis] = static_cast<double>(r.SignMagnitude(27)) * Pow2(-11) * 1000.0;
        e.acceleration[axis] = static_cast<double>(r.SignMagnitude(5)) * Pow2(-30) * 1000.0;
    }
    e.p3 = static_cast<int>(r.Unsigned(1));
    e.gammaN = static_cast<double>(r.SignMagnitude(11)) * Pow2(-40);
    e.p = static_cast<int>(r.Unsigned(2));
    e.ln3 = static_cast<int>(r.Unsigned(1));
    e.tauN = static_cast<double>(r.SignMagnitude(22)) * Pow2(-30);
    e.deltaTauN = static_cast<double>(r.SignMagnitude(5)) * Pow2(-30);
    e.en = static_cast<int>(r.Unsigned(5));
    e.p4 = static_cast<int>(r.Unsigned(1));
    e.ft = static_cast<int>(r.Unsigned(4));
    e.nt = static_cast<int>(r.Unsigned(11));
    e.m = static_cast<int>(r.Unsigned(2));
    e.additionalAvailable = static_cast<int>(r.Unsigned(1));
    e.na = static_cast<int>(r.Unsigned(11));
    e.tauC = static_cast<double>(r.SignMagnitude(32)) * Pow2(-31);
    e.n4 = static_cast<int>(r.Unsigned(5));
    e.tauGps = static_cast<double>(r.SignMagnitude(22)) * Pow2(-30);
    e.ln5 = static_cast<int>(r.Unsigned(1));
    r.Skip(7);
    if (r.Overrun() || e.slot == 0 || e.channel > 13 || hours > 23 || minutes > 59 ||
        e.tb >= 86400) {
        return std::nullopt;
    }
    return e;
}

std::vector<unsigned char> WriteGpsEphemeris(const GpsEphemeris& e) {
    CheckedWriter w;
    w.Unsigned(1019, 12);
    w.Unsigned(e.prn, 6);
    w.Unsigned(e.week10, 10);
    w.Unsigned(e.uraIndex, 4);
    w.Unsigned(e.codeOnL2, 2);
    w.Scaled(e.idot, Pow2(-43) * kGpsPi, 14);
    w.Unsigned(e.iode, 8);
    w.ScaledUnsigned(e.toc, 16.0, 16);
    w.Scaled(e.af2, Pow2(-55), 8);
    w.Scaled(e.af1, Pow2(-43), 16);
    w.Scaled(e.af0, Pow2(-31), 22);
    w.Unsigned(e.iodc, 10);
    w.Scaled(e.crs, Pow2(-5), 16);
    w.Scaled(e.deltaN, Pow2(-43) * kGpsPi, 16);
    w.Angle(e.m0, Pow2(-31) * kGpsPi, 32);
    w.Scaled(e.cuc, Pow2(-29), 16);
    w.ScaledUnsigned(e.eccentricity, Pow2(-33), 32);
    w.Scaled(e.cus, Pow2(-29), 16);
    w.ScaledUnsigned(e.sqrtA, Pow2(-19), 32);
    w.ScaledUnsigned(e.toe, 16.0, 16);
    w.Scaled(e.cic, Pow2(-29), 16);
    w.Angle(e.omega0, Pow2(-31) * kGpsPi, 32);
    w.Scaled(e.cis, Pow2(-29), 16);
    w.Angle(e.i0, Pow2(-31) * kGpsPi, 32);
    w.Scaled(e.crc, Pow2(-5), 16);
    w.Angle(e.omega, Pow2(-31) * kGpsPi, 32);
    w.Scaled(e.omegaDot, Pow2(-43) * kGpsPi, 24);
    w.Scaled(e.tgd, Pow2(-31), 8);
    w.Unsigned(e.health, 6);
    w.Unsigned(e.l2pDataFlag, 1);
    w.Unsigned(e.fitInterval, 1);
    return w.Body();
}

std::vector<unsigned char> WriteGlonassEphemeris(const GlonassEphemeris& e) {
    CheckedWriter w;
    w.Unsigned(1020, 12);
    w.Unsigned(e.slot, 6);
    w.Unsigned(e.channel + 7, 5);  // channels -7 to 6 as 0 to 13
    w.Unsigned(e.almanacHealth, 1);
    w.Unsigned(e.almanacHealthAvailable, 1);
    w.Unsigned(e.p1, 2);
    w.Unsigned(e.tk / 3600, 5);
    w.Unsigned(e.tk % 3600 / 60, 6);
    w.Unsigned(e.tk % 60 / 30, 1);
    w.Unsigned(e.bnMsb, 1);
    w.Unsigned(e.p2, 1);
    w.Unsigned(e.tb / 900, 7);
    for (std::size_t axis = 0; axis < 3; ++axis) {
        w.Magnitude(e.velocity[axis] / 1000.0, Pow2(-20), 24);
        w.Magnitude(e.position[axis] / 1000.0, Pow2(-11), 27);
        w.Magnitude(e.acceleration[axis] / 1000.0, Pow2(-30), 5);
    }
    w.Unsigned(e.p3, 1);
    w.Magnitude(e.gammaN, Pow2(-40), 11);
    w.Unsigned(e.p, 2);
    w.Unsigned(e.ln3, 1);
    w.Magnitude(e.tauN, Pow2(-30), 22);
    w.Magnitude(e.deltaTauN, Pow2(-30), 5);
    w.Unsigned(e.en, 5);
    w.Unsigned(e.p4, 1);
    w.Unsigned(e.ft, 4);
    w.Unsigned(e.nt, 11);
    w.Unsigned(e.m, 2);
    w.Unsigned(e.additionalAvailable, 1);
    w.Unsigned(e.na, 11);
    w.Magnitude(e.tauC, Pow2(-31), 32);
    w.Unsigned(e.n4, 5);
    w.Magnitude(e.tauGps, Pow2(-30), 22);
    w.Unsigned(e.ln5, 1);
    w.Zeros(7);
    return w.Body();
}

}  // namespace gn::rtcm::detail
