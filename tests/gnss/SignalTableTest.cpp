#include "GnDecoder/GnDecoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "GnDecoder/gnss/EpochSignals.h"

namespace gn {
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
// The signals RTCM messages carry, each with the type the default table gives it and its
// carrier frequency (GLONASS on channel -3).
TEST(SignalTable, TypesAndFrequenciesOfTheSignalsRtcmCarries) {
    struct Case {
        System system;
        const char* signal;
        ObsType type;
        double hertz;
    };
    constexpr double kL1 = 1575.42e6;
    constexpr double kL2 = 1227.60e6;
    constexpr double kL5 = 1176.45e6;
    constexpr double kG1 = 1602.0e6 - 3 * 0.5625e6;
    constexpr double kG2 = 1246.0e6 - 3 * 0.4375e6;
    const Case cases[] = {
        {System::kGps, "1C", ObsC1, kL1},     {System::kGps, "1P", ObsP1, kL1},
        {System::kGps, "1W", ObsP1, kL1},     {System::kGps, "1S", kObsUnset, kL1},
        {System::kGps, "1L", kObsUnset, kL1}, {System::kGps, "1X", kObsUnset, kL1},
        {System::kGps, "2C", kObsUnset, kL2}, {System::kGps, "2P", ObsP2, kL2},
        {System::kGps, "2W", ObsP2, kL2},     {System::kGps, "2D", Obs3, kL2},
        {System::kGps, "2S", Obs12, kL2},     {System::kGps, "2L", Obs13, kL2},
        {System::kGps, "2X", Obs14, kL2},     {System::kGps, "5I", Obs16, kL5},
        {System::kGps, "5Q", Obs17, kL5},     {System::kGps, "5X", Obs18, kL5},
        {System::kGlonass, "1C", ObsC1, kG1}, {System::kGlonass, "1P", ObsP1, kG1},
        {System::kGlonass, "2C", Obs12, kG2}, {System::kGlonass, "2P", ObsP2, kG2},
    };
    const SignalTable& table = SignalTable::Builtin();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, SystemLetter(c.system)) + c.signal);
        EXPECT_EQ(table.TypeOf(c.system, c.signal), c.type);
        EXPECT_EQ(SignalTable::TypeName(c.type),
                  c.type == kObsUnset ? "" : SignalTable::ObsTypeName(c.type));
        const std::optional<double> hertz = SignalTable::CarrierFrequency(c.system, c.signal, -3);
        ASSERT_TRUE(hertz.has_value());
        EXPECT_DOUBLE_EQ(*hertz, c.hertz);
    }
}

TEST(SignalTable, CarrierFrequenciesOfOtherSystemsAndWhatHasNone) {
    struct Case {
        System system;
        const char* signal;
        std::optional<int> channel;
        std::optional<double> hertz;
    };
    const Case cases[] = {
        {System::kGlonass, "1C", std::nullopt, std::nullopt},  // FDMA needs the channel
        {System::kGlonass, "2P", 14, std::nullopt},            // no such channel
        {System::kGlonass, "1C", 13, 1602.0e6 + 13 * 0.5625e6},
        {System::kGlonass, "3Q", std::nullopt, 1202.025e6},
        {System::kGalileo, "1C", std::nullopt, 1575.42e6},
        {System::kGalileo, "7Q", std::nullopt, 1207.14e6},
        {System::kGalileo, "2C", std::nullopt, std::nullopt},
        {System::kBeidou, "2I", std::nullopt, 1561.098e6},
        {System::kBeidou, "6I", std::nullopt, 1268.52e6},
        {System::kQzss, "6L", std::nullopt, 1278.75e6},
        {System::kSbas, "5I", std::nullopt, 1176.45e6},
        {System::kIrnss, "9A", std::nullopt, 2492.028e6},
        {System::kGps, "7Q", std::nullopt, std::nullopt},
        {System::kGps, "", std::nullopt, std::nullopt},
        {System::kGps, "X1", std::nullopt, std::nullopt},
        {System::kOther, "1C", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, SystemLetter(c.system)) + c.signal);
        EXPECT_EQ(SignalTable::CarrierFrequency(c.system, c.signal, c.channel), c.hertz);
    }
}

// TypeOf and Rank answer from an index: for every signal they agree with the first row of the
// signal, in the default table and after overrides that reorder and drop rows.
TEST(SignalTable, LookupsAgreeWithTheRowsForEverySignal) {
    SignalTable overridden = SignalTable::Default();
    ASSERT_TRUE(overridden.Override("G 2S Obs14\nG 1P ObsP1\nR 2C -\nR 4A Obs19\n", "rules"));
    for (const SignalTable& table : {SignalTable(), SignalTable::Default(), overridden}) {
        for (int s = 0; s < kSystemCount; ++s) {
            const auto system = static_cast<System>(s);
            for (char band = '0'; band <= '9'; ++band) {
                for (char attribute = 'A'; attribute <= 'Z'; ++attribute) {
                    const std::string signal{band, attribute};
                    ObsType type = kObsUnset;
                    int rank = -1;
                    const auto rows = table.Entries();
                    for (std::size_t i = 0; i < rows.size(); ++i) {
                        if (rows[i].system == system && signal == rows[i].signal) {
                            type = rows[i].type;
                            rank = static_cast<int>(i);
                            break;
                        }
                    }
                    SCOPED_TRACE(std::string(1, SystemLetter(system)) + signal);
                    EXPECT_EQ(table.TypeOf(system, signal), type);
                    EXPECT_EQ(table.Rank(system, signal), rank);
                }
            }
        }
    }
    EXPECT_EQ(overridden.TypeOf(System::kGlonass, "4A"), Obs19);
    EXPECT_EQ(overridden.TypeOf(System::kGlonass, "2C"), kObsUnset);
    EXPECT_LT(overridden.Rank(System::kGps, "1P"), overridden.Rank(System::kGps, "1W"));
    EXPECT_EQ(overridden.TypeOf(System::kGalileo, "1C"), kObsUnset);
    EXPECT_EQ(overridden.TypeOf(System::kGps, "1c"), kObsUnset);
    EXPECT_EQ(overridden.TypeOf(System::kGps, "1CX"), kObsUnset);
}

TEST(SignalTable, BuiltinIsTheDefaultTable) {
    const SignalTable table = SignalTable::Default();
    const auto builtin = SignalTable::Builtin().Entries();
    ASSERT_EQ(builtin.size(), table.Entries().size());
    for (std::size_t i = 0; i < builtin.size(); ++i) {
        EXPECT_EQ(builtin[i].system, table.Entries()[i].system);
        EXPECT_STREQ(builtin[i].signal, table.Entries()[i].signal);
        EXPECT_EQ(builtin[i].type, table.Entries()[i].type);
    }
}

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
}  // namespace gn
