#include <gtest/gtest.h>

#include <cmath>

#include "GnDecoder/gnss/EphemerisFields.h"

namespace gn {
namespace {

TEST(EphemerisFields, GpsFieldsLandInTheirRecordFields) {
    GpsEphemerisFields f;
    f.prn = 5;
    f.week = 2400;
    f.toe = 345600.0;
    f.sqrtA = 5153.7;
    f.e = 0.01;
    f.m0 = 1.5;
    f.af0 = 1.0e-4;
    f.tgd = -1.1e-8;
    f.iode = 77;
    f.toc = 345600.0;
    f.iodc = 333;
    f.uraIndex = 2;
    f.fitIntervalFlag = 1;
    f.transmissionTime = 343000.0;
    const KeplerData k = ToKepler(f);
    EXPECT_EQ(k.int1, 5);
    EXPECT_EQ(k.int2, 2400);
    EXPECT_EQ(double{k.real1}, 345600.0);
    EXPECT_EQ(double{k.real2}, 5153.7);
    EXPECT_EQ(double{k.real3}, 0.01);
    EXPECT_EQ(double{k.real7}, 1.5);
    EXPECT_EQ(double{k.real17}, 1.0e-4);
    EXPECT_EQ(double{k.real20}, -1.1e-8);
    EXPECT_EQ(k.int3, 77);
    EXPECT_EQ(k.int4, 333);
    EXPECT_EQ(k.int6, 2);
    EXPECT_EQ(k.int7, 1);
    EXPECT_EQ(double{k.real22}, 343000.0);
    const GpsEphemerisFields back = FromKepler(k);
    EXPECT_EQ(back.iodc, 333);
    EXPECT_EQ(back.sqrtA, 5153.7);
    EXPECT_EQ(back.transmissionTime, 343000.0);
}

TEST(EphemerisFields, GlonassFieldsLandInTheirRecordFields) {
    GlonassEphemerisFields f;
    f.position[0] = 12345.678;
    f.velocity[2] = -1.25;
    f.acceleration[1] = 9.3132e-10;
    f.tb = 44100.0;
    f.tauN = -2.5e-5;
    f.gammaN = 1.8e-12;
    f.slot = 14;
    f.health = 0;
    f.channel = -7;
    f.age = 3;
    f.p2 = true;
    f.tk = 44070;
    f.dayOfFourYears = 400;
    f.n4 = 8;
    const GlonassEph g = ToGlonassEph(f);
    EXPECT_EQ(double{g.position[0]}, 12345.678);
    EXPECT_EQ(double{g.velocity[2]}, -1.25);
    EXPECT_EQ(float{g.acceleration[1]}, 9.3132e-10F);
    EXPECT_EQ(double{g.real1}, 44100.0);
    EXPECT_EQ(g.float1, -2.5e-5F);
    EXPECT_EQ(g.int1, 14);
    EXPECT_EQ(g.byte1, 0);
    EXPECT_EQ(g.byte2, -7);
    EXPECT_EQ(g.byte3, 3);
    EXPECT_EQ(g.flag1, 1);
    EXPECT_EQ(g.uint1, 44070U);
    EXPECT_EQ(g.uint2, 400U);
    EXPECT_EQ(g.int2, 8);
    const GlonassEphemerisFields back = FromGlonassEph(g);
    EXPECT_EQ(back.channel, -7);
    EXPECT_TRUE(back.p2);
    EXPECT_FLOAT_EQ(static_cast<float>(back.tauN), -2.5e-5F);
}

TEST(EphemerisFields, UraIndexAndMetresRoundTrip) {
    for (int index = 0; index <= 15; ++index) {
        EXPECT_EQ(UraIndexOfMetres(UraMetresOfIndex(index)), index) << index;
    }
    EXPECT_EQ(UraIndexOfMetres(2.4), 0);
    EXPECT_EQ(UraIndexOfMetres(4.85), 2);
    EXPECT_EQ(UraIndexOfMetres(6144.0), 14);
    EXPECT_EQ(UraIndexOfMetres(1.0e9), 15);
    EXPECT_EQ(UraIndexOfMetres(std::nan("")), 15);
    EXPECT_EQ(UraMetresOfIndex(-1), 8192.0);
}

}  // namespace
}  // namespace gn
