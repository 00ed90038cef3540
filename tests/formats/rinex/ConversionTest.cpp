// The conversions' own pieces: what the probe of a file's first lines finds, and how header
// options go over a header.

#include "GnDecoder/formats/rinex/Conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GnDecoder/gnss/EphemerisFields.h"
#include "GnDecoder/gnss/SignalTable.h"
#include "GnDecoder/navigation/RawEphBlock.h"
#include "GnDecoder/navigation/RawEphGloBlock.h"
#include "GnDecoder/records/RecordFile.h"
#include "RinexTestSupport.h"

namespace gn::rinex {
namespace {

using testing::Line;
using testing::TemporaryFolder;
using Kind = RinexFileInfo::Kind;

std::string Write(const TemporaryFolder& folder, const std::string& name, const std::string& text) {
    std::string path = folder.File(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Kind, version and compactness come from the first lines, whatever the name says.
TEST(ProbeRinexFile, FindsKindVersionAndCompactnessFromTheFirstLines) {
    TemporaryFolder folder;
    const std::string crinex =
        Line("3.0                 COMPACT RINEX FORMAT", "CRINEX VERS   / TYPE") +
        Line("RNX2CRX ver.4.1.0                       25-Dec-26 21:45", "CRINEX PROG / DATE");
    struct Case {
        const char* what;
        std::string text;
        Kind kind;
        double version;
        char type;
        bool compact;
    };
    const Case cases[] = {
        {"3.04 observations",
         Line("     3.04           OBSERVATION DATA    M", "RINEX VERSION / TYPE"),
         Kind::kObservation, 3.04, 'O', false},
        {"2.10 observations",
         Line("     2.10           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE"),
         Kind::kObservation, 2.10, 'O', false},
        {"version 2 navigation",
         Line("     2              NAVIGATION DATA", "RINEX VERSION / TYPE"), Kind::kNavigation,
         2.0, 'N', false},
        {"2.01 GLONASS navigation",
         Line("     2.01           GLONASS NAV DATA", "RINEX VERSION / TYPE"), Kind::kNavigation,
         2.01, 'G', false},
        {"2.11 geostationary navigation",
         Line("     2.11           H: GEO NAV MSG DATA", "RINEX VERSION / TYPE"), Kind::kNavigation,
         2.11, 'H', false},
        {"4.00 navigation",
         Line("     4.00           N: GNSS NAV DATA    M", "RINEX VERSION / TYPE"),
         Kind::kNavigation, 4.0, 'N', false},
        {"compact 3.03 observations",
         crinex + Line("     3.03           OBSERVATION DATA    M: Mixed", "RINEX VERSION / TYPE"),
         Kind::kObservation, 3.03, 'O', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Write(folder, "file.nav", c.text + Line("", "END OF HEADER"));
        RinexFileInfo info;
        std::string error;
        ASSERT_TRUE(ProbeRinexFile(path, info, error)) << error;
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_DOUBLE_EQ(info.version, c.version);
        EXPECT_EQ(info.type, c.type);
        EXPECT_EQ(info.compact, c.compact);
        EXPECT_EQ(info.compression, "");
    }
}

// The probe sees through compression: the text inside decides, the compression is reported.
TEST(ProbeRinexFile, ReportsTheCompressionAroundTheText) {
    TemporaryFolder folder;
    const std::string plain =
        Write(folder, "site.obs",
              Line("     3.04           OBSERVATION DATA    M", "RINEX VERSION / TYPE") +
                  Line("", "END OF HEADER"));
    const std::string compressed = folder.File("site");  // no telling name
    ASSERT_EQ(std::system(("gzip -c " + plain + " >" + compressed).c_str()), 0);
    RinexFileInfo info;
    std::string error;
    ASSERT_TRUE(ProbeRinexFile(compressed, info, error)) << error;
    EXPECT_EQ(info.kind, Kind::kObservation);
    EXPECT_EQ(info.compression, "gzip");
}

// What is no RINEX observation or navigation file is refused with the file and the line.
TEST(ProbeRinexFile, RefusesWhatIsNoObservationOrNavigationFile) {
    TemporaryFolder folder;
    const std::string crinex =
        Line("1.0                 COMPACT RINEX FORMAT", "CRINEX VERS   / TYPE") +
        Line("RNX2CRX ver.4.1.0                       25-Dec-26 21:45", "CRINEX PROG / DATE");
    struct Case {
        const char* what;
        std::string text;
        std::string says;  // after "NAME"
    };
    const Case cases[] = {
        {"an empty file", "", ": nothing to read (the file is empty)"},
        {"no header label", "hello\n",
         ":1: expected RINEX VERSION / TYPE (or CRINEX VERS   / TYPE) on the first line"},
        {"a clock file", Line("     3.04           C", "RINEX VERSION / TYPE"),
         ":1: expected an observation (O) or navigation (N, G or H) file in column 21, found 'C'"},
        {"no version", Line("                    O", "RINEX VERSION / TYPE"),
         ":1: expected the RINEX version in columns 1-9, found ''"},
        {"a compact header alone", crinex,
         ":3: expected RINEX VERSION / TYPE after the CRINEX header lines"},
        {"a compact navigation file",
         crinex + Line("     2.11           N: GPS NAV DATA", "RINEX VERSION / TYPE"),
         ":3: expected an observation file after CRINEX VERS   / TYPE, found 'N'"},
        {"a first line beyond the limit", std::string(70000, 'A'),
         ":1: line longer than 65536 characters"},
        {"a line beyond the limit after a compact header line",
         Line("1.0                 COMPACT RINEX FORMAT", "CRINEX VERS   / TYPE") +
             std::string(70000, 'A') + "\n",
         ":2: line longer than 65536 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Write(folder, "bad.rnx", c.text);
        RinexFileInfo info;
        std::string error;
        EXPECT_FALSE(ProbeRinexFile(path, info, error));
        EXPECT_EQ(error, path + c.says);
    }
    RinexFileInfo info;
    std::string error;
    EXPECT_FALSE(ProbeRinexFile(folder.File("none.rnx"), info, error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

// Each override set replaces its field; the others keep what the header had.
TEST(StationOverrides, ReplaceOnlyTheFieldsSet) {
    ObservationHeader header;
    header.markerName = "STORED";
    header.observer = "Stored observer";
    header.approxPosition = {1.0, 2.0, 3.0};
    header.antennaDelta = {0.1, 0.2, 0.3};
    StationOverrides overrides;
    overrides.observer = "Given";
    overrides.antennaDelta = std::array<double, 3>{1.5, 0.0, 0.0};
    overrides.ApplyTo(header);
    EXPECT_EQ(header.markerName, "STORED");
    EXPECT_EQ(header.observer, "Given");
    EXPECT_EQ(header.approxPosition, (std::array<double, 3>{1.0, 2.0, 3.0}));
    EXPECT_EQ(header.antennaDelta, (std::array<double, 3>{1.5, 0.0, 0.0}));
}

// A record file of ephemerides alone: its hourly navigation file is named after the first
// ephemeris's hour, not after the start of GPS time.
TEST(ToRinexHourly, NamesTheFileOfEphemeridesAloneByTheirTime) {
    GpsEphemerisFields gps;
    gps.prn = 9;
    gps.week = 2400;
    gps.toe = 352800.0;  // 2026-01-08 02:00
    gps.toc = 352800.0;
    gps.sqrtA = 5153.6;
    GlonassEphemerisFields glonass;
    glonass.slot = 14;
    glonass.channel = -7;
    glonass.tb = 3 * 3600.0 + 15 * 60.0;  // 2020-04-09 03:15 Moscow time, 00:15 UTC
    const GlonassDay day = GlonassDayOf(Gps_Time(2100, 345600.0), 18);
    glonass.n4 = day.n4;
    glonass.dayOfFourYears = static_cast<unsigned int>(day.dayOfFourYears);
    struct Case {
        const char* what;
        bool withGps;
        const char* file;
    };
    const Case cases[] = {
        {"a GPS ephemeris", true, "SITE00XXX_R_20260080200_01H_MN.rnx"},
        {"a GLONASS ephemeris", false, "SITE00XXX_R_20201000000_01H_MN.rnx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryFolder folder;
        const std::string records = folder.File("eph.gnr");
        {
            RecordFileWriter writer;
            ASSERT_TRUE(writer.Open(records)) << writer.Error();
            KeplerData kepler = ToKepler(gps);
            GlonassEph eph = ToGlonassEph(glonass);
            NotifyData* block = c.withGps ? static_cast<NotifyData*>(new RawEphBlock(&kepler))
                                          : static_cast<NotifyData*>(new RawEphGloBlock(&eph));
            EXPECT_TRUE(writer.Write(*block));
            block->Delete();
            ASSERT_TRUE(writer.Commit()) << writer.Error();
        }
        HourlyRinexOptions options;
        options.folder = folder.File("rinex");
        std::filesystem::create_directory(options.folder);
        options.station = "SITE00XXX";
        ToRinexReport report;
        std::vector<std::string> files;
        ASSERT_TRUE(ToRinexHourly(records, options, SignalTable::Default(), report, &files))
            << report.error;
        EXPECT_EQ(files, std::vector<std::string>{options.folder + "/" + c.file});
    }
}

}  // namespace
}  // namespace gn::rinex
