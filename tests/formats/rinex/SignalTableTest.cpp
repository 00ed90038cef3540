#include "GnDecoder/GnDecoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "GnDecoder/gnss/EpochSignals.h"

namespace gn::rinex {
namespace {

TEST(SignalTable, DefaultMapsTheDocumentedSignals) {
    struct Case {
        System system;
        const char* signal;
        ObsType type;
    };
    const Case cases[] = {
        {System::kGps, "1C", ObsC1},     {System::kGps, "1W", ObsP1},
        {System::kGps, "1P", ObsP1},     {System::kGps, "2W", ObsP2},
        {System::kGps, "2P", ObsP2},     {System::kGps, "2D", Obs3},
        {System::kGps, "2S", Obs12},     {System::kGps, "2L", Obs13},
        {System::kGps, "2X", Obs14},     {System::kGps, "5I", Obs16},
        {System::kGps, "5Q", Obs17},     {System::kGps, "5X", Obs18},
        {System::kGlonass, "1C", ObsC1}, {System::kGlonass, "1P", ObsP1},
        {System::kGlonass, "2P", ObsP2}, {System::kGlonass, "2C", Obs12},
        {System::kGps, "2C", kObsUnset}, {System::kGlonass, "1W", kObsUnset},
        {System::kGps, "7Q", kObsUnset},
    };
    const SignalTable table = SignalTable::Default();
    for (const Case& c : cases) {
        EXPECT_EQ(table.TypeOf(c.system, c.signal), c.type) << SystemLetter(c.system) << c.signal;
    }
}

TEST(SignalTable, FirstSignalOfABandWinsAndWritesItsType) {
    const SignalTable table = SignalTable::Default();
    EXPECT_LT(table.Rank(System::kGps, "1W"), table.Rank(System::kGps, "1P"));
    EXPECT_LT(table.Rank(System::kGps, "2X"), table.Rank(System::kGps, "2L"));
    EXPECT_LT(table.Rank(System::kGps, "2L"), table.Rank(System::kGps, "2S"));
    EXPECT_EQ(table.Rank(System::kGps, "9Z"), -1);
    EXPECT_EQ(table.CodeOf(System::kGps, ObsP1), "1W");
    EXPECT_EQ(table.CodeOf(System::kGps, ObsP2), "2W");
    EXPECT_EQ(table.CodeOf(System::kGps, Obs12), "2S");
    EXPECT_EQ(table.CodeOf(System::kGlonass, Obs12), "2C");
    EXPECT_EQ(table.CodeOf(System::kGlonass, Obs13), "");
    EXPECT_EQ(SignalTable::BandOf(Obs3), FreqL2);
    EXPECT_EQ(SignalTable::BandOf(Obs7), FreqNone);
}

// A value is labelled by its system's signal of the band it is stored in, also under a type
// that only another system's row names.
TEST(SignalTable, SignalOfFallsBackToTheSystemsSignalOfTheBand) {
    struct Case {
        System system;
        ObsType type;
        const char* signal;
    };
    const Case cases[] = {
        {System::kGps, Obs14, "2X"},     {System::kGps, Obs12, "2S"},
        {System::kGlonass, Obs12, "2C"}, {System::kGlonass, Obs14, "2C"},
        {System::kGlonass, Obs13, "2C"}, {System::kGlonass, Obs3, "2P"},
        {System::kGps, Obs19, "5X"},     {System::kGlonass, Obs16, "3I"},
        {System::kGps, Obs7, ""},        {System::kGps, kObsUnset, ""},
    };
    const SignalTable table = SignalTable::Default();
    for (const Case& c : cases) {
        EXPECT_EQ(table.SignalOf(c.system, c.type), c.signal)
            << SystemLetter(c.system) << ' ' << static_cast<int>(c.type);
    }
    EXPECT_EQ(SignalTable().SignalOf(System::kGlonass, Obs14), "");
}

TEST(SignalTable, NamesEverySignalType) {
    EXPECT_EQ(SignalTable::ObsTypeName(ObsC1), "ObsC1");
    EXPECT_EQ(SignalTable::ObsTypeName(Obs5), "Obs5");
    EXPECT_EQ(SignalTable::ObsTypeName(Obs19), "Obs19");
    EXPECT_EQ(SignalTable::ObsTypeName(ObsNone), "");
    EXPECT_EQ(SignalTable::ObsTypeName(kObsUnset), "");
    // Override files name only the types with a storage band.
    EXPECT_EQ(SignalTable::TypeName(Obs14), "Obs14");
    EXPECT_EQ(SignalTable::TypeName(Obs5), "");
}

TEST(SignalTable, OverrideReplacesAndReorders) {
    SignalTable table = SignalTable::Default();
    std::string error;
    ASSERT_TRUE(
        table.Override("# user table\n"
                       "G 1P ObsP1\n"
                       "G 2S Obs14   # 2S fills Obs14\n"
                       "\n"
                       "R 2C -\n"
                       "G 7Q Obs19\n",
                       "signals.txt", &error))
        << error;
    EXPECT_LT(table.Rank(System::kGps, "1P"), table.Rank(System::kGps, "1W"));
    EXPECT_EQ(table.CodeOf(System::kGps, ObsP1), "1P");
    EXPECT_EQ(table.TypeOf(System::kGps, "2S"), Obs14);
    EXPECT_EQ(table.CodeOf(System::kGps, Obs14), "2S");
    EXPECT_EQ(table.TypeOf(System::kGlonass, "2C"), kObsUnset);
    EXPECT_EQ(table.TypeOf(System::kGps, "7Q"), Obs19);
    EXPECT_EQ(table.TypeOf(System::kGps, "2X"), Obs14);  // the other rows stay
}

TEST(SignalTable, MalformedOverrideNamesItsLineAndChangesNothing) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"G 1C\n", "t.txt:1: expected three fields"},
        {"# ok\nE 1C ObsC1\n", "t.txt:2: expected a system letter G or R, found 'E'"},
        {"G 1C ObsC1\nG L1 ObsC1\n", "t.txt:2: expected a signal"},
        {"\n\nR 1C Obs7\n", "t.txt:3: expected an ObsType with a storage band"},
        {"G 1C ObsC1 extra\n", "t.txt:1: expected three fields"},
    };
    for (const Case& c : cases) {
        SignalTable table = SignalTable::Default();
        std::string error;
        EXPECT_FALSE(table.Override(c.text, "t.txt", &error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0U) << error;
        EXPECT_EQ(table.TypeOf(System::kGps, "1C"), ObsC1);
        EXPECT_EQ(table.Entries().size(), SignalTable::Default().Entries().size());
    }
    SignalTable table;
    std::string error;
    EXPECT_FALSE(table.OverrideFromFile("/nonexistent/signals.txt", &error));
    EXPECT_NE(error.find("/nonexistent/signals.txt"), std::string::npos);
}

// A band whose values were written, or listed, under another system's type still gives each
// system its own signal: a GLONASS value under GPS Obs14 is GLONASS 2C (Obs12), whether the
// epoch was built in memory (its mode table) or loaded from a record (its list alone).
TEST(EpochSignals, EachSystemGetsItsOwnSignalOfABand) {
    const SignalTable table = SignalTable::Default();
    RawObsBlock built;
    const ObsType listed[] = {ObsC1, Obs14};
    built.AvailFreqTypesWrite(2, listed);
    built.NumSatWrite(2);
    built.IdWrite(0, 5);  // G05
    built.IdWrite(1, 40);
    for (int i = 0; i < 2; ++i) {
        built.CodeWrite(i, ObsC1, 21000000.0 + i);
        built.CodeWrite(i, Obs14, 21000005.0 + i);
    }
    std::vector<unsigned char> bytes(built.BinarySize());
    SOArchive out(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kStore);
    ASSERT_EQ(built.Serialize(out), 1);
    RawObsBlock loaded;
    SOArchive in(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kLoad);
    ASSERT_EQ(loaded.Serialize(in), 1);

    const int l2c = SignalTable::BandOf(Obs14);
    for (RawObsBlock* epoch : {&built, &loaded}) {
        const EpochSignals signals(*epoch, table);
        EXPECT_EQ(signals.TypeOf(0, System::kGps, l2c), Obs14);
        EXPECT_EQ(signals.TypeOf(1, System::kGlonass, l2c), Obs12);
        EXPECT_EQ(signals.TypeOf(1, System::kGlonass, SignalTable::BandOf(ObsC1)), ObsC1);
    }
}

}  // namespace
}  // namespace gn::rinex
