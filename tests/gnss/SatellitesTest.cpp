#include <gtest/gtest.h>

#include <iterator>
#include <optional>

#include "GnDecoder/gnss/Satellites.h"

namespace gn {
namespace {

TEST(SatelliteId, NamesAndParsesBothSystems) {
    struct Case {
        System system;
        int number;
        int id;
        const char* name;
    };
    const Case cases[] = {
        {System::kGps, 1, 1, "G01"},       {System::kGps, 32, 32, "G32"},
        {System::kGlonass, 1, 38, "R01"},  {System::kGlonass, 14, 51, "R14"},
        {System::kGlonass, 27, 64, "R27"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SatelliteId(c.system, c.number), c.id);
        EXPECT_EQ(SatelliteName(c.id), c.name);
        EXPECT_EQ(SatelliteNumber(c.id), c.number);
        EXPECT_EQ(SystemOfId(c.id), c.system);
        EXPECT_EQ(ParseSatellite(c.name), c.id);
    }
}

TEST(SatelliteId, RefusesWhatNamesNoSatellite) {
    EXPECT_EQ(SatelliteId(System::kGps, 0), 0);
    EXPECT_EQ(SatelliteId(System::kGps, 33), 0);
    EXPECT_EQ(SatelliteId(System::kGlonass, 28), 0);
    for (int id : {0, 33, 37, 65, -1, 255}) {
        EXPECT_FALSE(SystemOfId(id).has_value()) << id;
        EXPECT_EQ(SatelliteName(id), "") << id;
    }
    for (const char* text : {"E05", "G00", "G33", "R28", "G5", "G0x", "", "C01", "S20"}) {
        EXPECT_FALSE(ParseSatellite(text).has_value()) << text;
    }
    EXPECT_EQ(ParseSatellite("G 5"), 5);
    EXPECT_EQ(ParseSatellite(" 12"), 12);  // a blank system letter is GPS
}

TEST(SatelliteId, GlonassChannelsAndCarriers) {
    EXPECT_TRUE(IsGlonassChannel(-7));
    EXPECT_TRUE(IsGlonassChannel(13));
    EXPECT_FALSE(IsGlonassChannel(-8));
    EXPECT_FALSE(IsGlonassChannel(14));
    EXPECT_DOUBLE_EQ(GlonassG1Frequency(-7), 1598.0625e6);
    EXPECT_DOUBLE_EQ(GlonassG2Frequency(6), 1248.625e6);
}

// Every system has its RINEX letter and name; only GPS and GLONASS are carried, so only their
// letters name a system for the blocks and only their numbers make identifiers.
TEST(Systems, LettersNamesAndWhatTheBlocksCarry) {
    struct Case {
        System system;
        char letter;
        const char* name;
        bool carried;
    };
    const Case cases[] = {
        {System::kGps, 'G', "GPS", true},          {System::kGlonass, 'R', "GLONASS", true},
        {System::kGalileo, 'E', "Galileo", false}, {System::kSbas, 'S', "SBAS", false},
        {System::kQzss, 'J', "QZSS", false},       {System::kBeidou, 'C', "BeiDou", false},
        {System::kIrnss, 'I', "IRNSS", false},     {System::kOther, '?', "other", false},
    };
    static_assert(std::size(cases) == kSystemCount);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SystemLetter(c.system), c.letter);
        EXPECT_EQ(SystemName(c.system), c.name);
        EXPECT_EQ(IsCarried(c.system), c.carried);
        EXPECT_EQ(static_cast<int>(c.system) < kCarriedSystemCount, c.carried);
        if (c.system != System::kOther) {
            EXPECT_EQ(SystemOfAnyLetter(c.letter), c.system);
        }
        EXPECT_EQ(SystemOfLetter(c.letter),
                  c.carried ? std::optional<System>(c.system) : std::nullopt);
        EXPECT_EQ(SatelliteId(c.system, 5) != 0, c.carried);
    }
    for (char letter : {'M', 'X', ' ', '?', 'g'}) {
        EXPECT_EQ(SystemOfAnyLetter(letter), System::kOther) << letter;
        EXPECT_FALSE(SystemOfLetter(letter).has_value()) << letter;
    }
}

TEST(SatelliteId, GlonassChannelTravelsAsTheFrequencyId) {
    for (int channel = kGlonassMinChannel; channel <= kGlonassMaxChannel; ++channel) {
        EXPECT_EQ(ChannelOfFrequencyId(FrequencyIdOfChannel(channel)), channel);
    }
    EXPECT_FALSE(ChannelOfFrequencyId(-8).has_value());
    EXPECT_FALSE(ChannelOfFrequencyId(14).has_value());
}

}  // namespace
}  // namespace gn
