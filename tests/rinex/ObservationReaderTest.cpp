#include <gtest/gtest.h>

#include "GnDecoder/rinex/ObservationFile.h"
#include "RinexTestSupport.h"

namespace gn::rinex {
namespace {

using testing::Field;
using testing::Line;
using testing::ObservationHeaderText;

std::string GpsLine(const char* satellite = "G05") {
    return std::string(satellite) + Field("24437298.394") + Field("128418870.741", '1', '7') +
           Field("24437300.125") + Field("100066652.971") + Field("45.250") + "\n";
}

std::string GlonassLine() {
    return "R07" + Field("19214136.957") + Field("102710572.994", ' ', '5') + "\n";
}

std::string EpochLine(int satellites, int flag = 0,
                      const char* time = "2011 01 15 02 26 43.0000000") {
    char text[64];
    std::snprintf(text, sizeof text, "> %s  %d%3d\n", time, flag, satellites);
    return text;
}

// Reads every epoch; returns how many were delivered.
long ReadAll(ObservationReader& reader) {
    RawObsBlock epoch;
    long epochs = 0;
    while (reader.Next(epoch)) {
        ++epochs;
    }
    return epochs;
}

TEST(ObservationReader, ReadsValuesChannelsAndFlags) {
    const std::string text = ObservationHeaderText() + EpochLine(2) + GpsLine() + GlonassLine();
    ObservationReader reader(text, "test.obs");
    RawObsBlock epoch;
    ASSERT_TRUE(reader.Next(epoch)) << (reader.Error() ? reader.Error()->Message() : "");
    EXPECT_EQ(epoch.Week(), 1618);
    EXPECT_DOUBLE_EQ(epoch.Sec(), 6 * 86400.0 + 2 * 3600.0 + 26 * 60.0 + 43.0);
    ASSERT_EQ(epoch.NumSat(), 2);
    EXPECT_EQ(epoch.IdRead(0), 5);
    EXPECT_DOUBLE_EQ(epoch.CodeRead(0, ObsC1), 24437298.394);
    EXPECT_DOUBLE_EQ(epoch.PhaseRead(0, ObsC1), 128418870.741);
    EXPECT_EQ(epoch.LliRead(0, ObsC1), 1);
    EXPECT_FLOAT_EQ(epoch.SNRRead(0, ObsC1), 45.25F);
    EXPECT_DOUBLE_EQ(epoch.CodeRead(0, ObsP2), 24437300.125);
    EXPECT_EQ(epoch.ModeRead(0, ObsP2), ObsP2);
    EXPECT_EQ(epoch.IdRead(1), 44);  // R07: slot 7 + 37
    EXPECT_EQ(epoch.FreqIdRead(1), -5);
    EXPECT_DOUBLE_EQ(epoch.PhaseRead(1, ObsC1), 102710572.994);
    EXPECT_EQ(epoch.DopplerRead(1, ObsC1), 0.0);  // not in the file
    ASSERT_EQ(epoch.NumFreq(), 2);
    EXPECT_EQ(epoch.AvailFreqTypes()[0], ObsC1);
    EXPECT_EQ(epoch.AvailFreqTypes()[1], ObsP2);
    EXPECT_FALSE(reader.Next(epoch));
    EXPECT_FALSE(reader.Error().has_value());
    EXPECT_EQ(reader.Header().markerName, "TEST");
    EXPECT_EQ(reader.Header().gpsCodes.size(), 5U);
}

TEST(ObservationReader, SkipsOtherSystemsEventsAndSatellitesBeyondTwentyFour) {
    std::string text = ObservationHeaderText();
    text += EpochLine(2, 4) + Line("AN EVENT", "COMMENT") + Line("ANOTHER", "COMMENT");
    text += EpochLine(28, 0, "2011 01 15 02 26 44.0000000");
    text += "E11" + Field("23000000.000") + "\n";
    text += "C05" + Field("23000000.000") + "\n";
    for (int prn = 1; prn <= 26; ++prn) {
        char satellite[16];
        std::snprintf(satellite, sizeof satellite, "G%02d", prn);
        text += GpsLine(satellite);
    }
    ObservationReader reader(text, "test.obs");
    RawObsBlock epoch;
    ASSERT_TRUE(reader.Next(epoch)) << (reader.Error() ? reader.Error()->Message() : "");
    EXPECT_EQ(epoch.NumSat(), 24);
    EXPECT_EQ(epoch.IdRead(23), 24);
    EXPECT_FALSE(reader.Next(epoch));
    EXPECT_FALSE(reader.Error().has_value());
    const ObservationStats stats = reader.Stats();
    EXPECT_EQ(stats.epochs, 1);
    EXPECT_EQ(stats.eventEpochs, 1);
    EXPECT_EQ(stats.satellitesBeyondCapacity, 2);
    EXPECT_EQ(stats.skippedSatellites.at('E'), 1);
    EXPECT_EQ(stats.skippedSatellites.at('C'), 1);
    EXPECT_EQ(stats.keptValues.at("G C1C"), 24);
}

TEST(ObservationReader, PrecedenceWithinABandAndAnOverride) {
    const std::string header =
        Line("     3.02           OBSERVATION DATA    G", "RINEX VERSION / TYPE") +
        Line("TEST", "MARKER NAME") + Line("G    4 C2S L2S C2X L2X", "SYS / # / OBS TYPES") +
        Line("  2011     1    15     2    26   43.0000000     GPS", "TIME OF FIRST OBS") +
        Line("", "END OF HEADER");
    const std::string text = header + EpochLine(2) + "G07" + Field("21000000.100") +
                             Field("110000000.100") + Field("21000000.200") +
                             Field("110000000.200") + "\n" + "G08" + Field("22000000.100") + "\n";
    {
        ObservationReader reader(text, "l2c.obs");
        RawObsBlock epoch;
        ASSERT_TRUE(reader.Next(epoch));
        EXPECT_EQ(epoch.ModeRead(0, Obs12), Obs14);  // 2X wins the band over 2S
        EXPECT_DOUBLE_EQ(epoch.CodeRead(0, Obs14), 21000000.200);
        EXPECT_EQ(epoch.ModeRead(1, Obs12), Obs12);  // G08 carries 2S alone
        const ObservationStats stats = reader.Stats();
        EXPECT_EQ(stats.droppedValues.at("G C2S"), 1);
        EXPECT_EQ(stats.droppedValues.at("G L2S"), 1);
        EXPECT_EQ(stats.keptValues.at("G C2S"), 1);
        EXPECT_EQ(stats.keptValues.at("G C2X"), 1);
    }
    SignalTable table = SignalTable::Default();
    ASSERT_TRUE(table.Override("G 2S Obs12\n", "override"));
    ObservationReader reader(text, "l2c.obs", table);
    RawObsBlock epoch;
    ASSERT_TRUE(reader.Next(epoch));
    EXPECT_EQ(epoch.ModeRead(0, Obs12), Obs12);  // the override puts 2S first
    EXPECT_DOUBLE_EQ(epoch.CodeRead(0, Obs12), 21000000.100);
    EXPECT_EQ(reader.Stats().droppedValues.at("G C2X"), 1);
}

// Every malformed input ends the read at the line it names, with what was expected there;
// the epochs before it have been delivered.
TEST(ObservationReader, MalformedInputsNameTheirLine) {
    const std::string header = ObservationHeaderText();                 // 7 lines
    const std::string good = EpochLine(2) + GpsLine() + GlonassLine();  // lines 8 to 10
    auto without = [&](std::string_view label) {
        std::string text;
        for (const std::string& line : testing::Lines(header)) {
            if (line.find(label) == std::string::npos) {
                text += line + "\n";
            }
        }
        return text;
    };
    std::string shortCount = header;
    shortCount.replace(shortCount.find("G    5"), 6, "G   15");
    std::string noContinuation = header;
    noContinuation.replace(noContinuation.find("G    5 C1C L1C C2W L2W S1C    "), 60,
                           "G   15 C1C L1C C2W L2W S1C C1W L1W D1C D2W S2W C2X L2X D2X  ");
    struct Case {
        const char* what;
        std::string text;
        long line;
        const char* expected;
        long epochs;  // delivered before the error
    };
    const Case cases[] = {
        {"empty file", "", 1, "expected RINEX VERSION / TYPE", 0},
        {"version 2", Line("     2.11           OBSERVATION DATA    M", "RINEX VERSION / TYPE"), 1,
         "expected RINEX version 3.00 to 3.05 or 4.00", 0},
        {"navigation file",
         Line("     3.04           N: GNSS NAV DATA    M", "RINEX VERSION / TYPE"), 1,
         "expected an observation file", 0},
        {"no END OF HEADER", header.substr(0, header.find("  2011")), 6,
         "expected END OF HEADER before the end of the file", 0},
        {"no TIME OF FIRST OBS", without("TIME OF FIRST OBS") + good, 6,
         "expected the mandatory header record TIME OF FIRST OBS", 0},
        {"no SYS / # / OBS TYPES", without("SYS / # / OBS TYPES") + good, 5,
         "expected the mandatory header record SYS / # / OBS TYPES", 0},
        {"header line without label", header.substr(0, header.find("TEST")) + "TEST\n", 2,
         "expected a header label in columns 61-80", 0},
        {"fewer codes than counted", shortCount + good, 3,
         "expected observation code 6 of system G in columns 28-30", 0},
        {"continuation missing", noContinuation + good, 4,
         "expected a continuation line of SYS / # / OBS TYPES with 2 more codes", 0},
        {"code not a number", header + EpochLine(1) + "G05" + Field("2443x298.394") + "\n", 9,
         "expected observation C1C (F14.3) in columns 4-17, found '  2443x298.394'", 0},
        {"bad loss-of-lock digit", header + EpochLine(1) + "G05" + Field("1.000", 'x') + "\n", 9,
         "expected a loss-of-lock digit in column 18", 0},
        {"short epoch line", header + good + "> 2011 01 15\n", 11,
         "expected the epoch flag 0 to 6 in column 32", 1},
        {"epoch time", header + good + EpochLine(1, 0, "2011 13 15 02 26 44.0000000") + GpsLine(),
         11, "expected a calendar date and time from 1980 on", 1},
        {"more satellite lines than announced", header + EpochLine(1) + GpsLine() + GlonassLine(),
         10, "expected an epoch line starting with '>'", 1},
        {"truncated file",
         header + good + EpochLine(3, 0, "2011 01 15 02 26 44.0000000") + GpsLine() + GlonassLine(),
         14, "expected 3 satellite lines after the epoch line 11, found 2", 1},
        {"fewer lines before the next epoch", header + EpochLine(2) + GpsLine() + good, 10,
         "expected 2 satellite lines after the epoch line 8, found 1 and an epoch line", 0},
        {"satellite field", header + EpochLine(1) + "?05" + Field("1.000") + "\n", 9,
         "expected a satellite (system letter and number) in columns 1-3", 0},
        {"event records missing", header + good + EpochLine(3, 4) + Line("X", "COMMENT"), 13,
         "expected 3 event records after the epoch line 11, found 1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObservationReader reader(c.text, "bad.obs");
        EXPECT_EQ(ReadAll(reader), c.epochs);
        ASSERT_TRUE(reader.Error().has_value());
        EXPECT_EQ(reader.Error()->file, "bad.obs");
        EXPECT_EQ(reader.Error()->line, c.line) << reader.Error()->Message();
        EXPECT_NE(reader.Error()->expected.find(c.expected), std::string::npos)
            << reader.Error()->Message();
    }
}

TEST(ObservationReader, MissingFileIsAnError) {
    ObservationReader reader(std::string("/nonexistent/site.obs"));
    RawObsBlock epoch;
    EXPECT_FALSE(reader.Next(epoch));
    ASSERT_TRUE(reader.Error().has_value());
    EXPECT_EQ(reader.Error()->Message(), "/nonexistent/site.obs: No such file or directory");
}

}  // namespace
}  // namespace gn::rinex

namespace gn::rinex {
namespace {

TEST(ObservationReader, ReadsRinexFourWithItsNewHeaderRecords) {
    std::string text = ObservationHeaderText();
    text.replace(0, 9, "     4.00");
    const std::string doi = Line("10.0000/example", "DOI");
    text.insert(text.find("TEST"), doi + Line("CC BY 4.0", "LICENSE OF USE"));
    text += EpochLine(1) + GpsLine();
    ObservationReader reader(text, "v4.obs");
    RawObsBlock epoch;
    ASSERT_TRUE(reader.Next(epoch)) << reader.Error()->Message();
    EXPECT_DOUBLE_EQ(reader.Header().version, 4.0);
    EXPECT_EQ(epoch.NumSat(), 1);
    EXPECT_FALSE(reader.Next(epoch));
    EXPECT_FALSE(reader.Error().has_value());
}

}  // namespace
}  // namespace gn::rinex
