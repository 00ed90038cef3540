// The tool's commands over files written by the library's own blocks: dump's JSON holds the
// stored values, check and stats report what the file holds.

#include "Commands.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "GnDecoder/GnDecoder.h"

namespace gn::record {
namespace {

using Bytes = std::vector<unsigned char>;

// Appends what `block` stores, exactly the bytes its Serialize wrote.
void Append(NotifyData& block, Bytes& file) {
    const int size = block.BinarySize();
    ASSERT_GT(size, 0);
    Bytes buffer(static_cast<std::size_t>(size));
    SOArchive archive(buffer.data(), static_cast<int>(buffer.size()), SOArchive::kStore);
    ASSERT_EQ(block.Serialize(archive), 1);
    file.insert(file.end(), buffer.begin(), buffer.begin() + (archive.cursor - archive.buffer));
}

Bytes EphemerisFile() {
    Bytes file;
    KeplerData kepler;
    kepler.int1 = 17;
    kepler.real2 = 5153.61;
    kepler.real22 = -0.125;
    RawEphBlock gps(&kepler);
    gps.SetStationID(42);
    Append(gps, file);
    GlonassEph eph;
    eph.position[1] = -12345.5;
    eph.byte2 = -7;
    eph.flag1 = 1;
    RawEphGloBlock glonass(&eph);
    glonass.SetStatus(99);
    Append(glonass, file);
    return file;
}

// An observation epoch of two satellites, then its quality-processed form.
Bytes EpochFile() {
    Bytes file;
    RawObsBlock epoch;
    const ObsType types[] = {ObsC1, ObsP2};
    epoch.AvailFreqTypesWrite(2, types);
    epoch.WeekWrite(2400);
    epoch.SecWrite(345600.5);
    for (int i = 0; i < 2; ++i) {
        epoch.IdWrite(i, 5 + 40 * i);
        epoch.EleWrite(i, 30.0 + i);
        epoch.AziWrite(i, 120.0 + i);
        epoch.CodeWrite(i, ObsC1, 2.1e7 + i);
        epoch.PhaseWrite(i, ObsP2, 1.1e8 + i);
        epoch.SNRWrite(i, ObsC1, 44.5F);
    }
    epoch.NumSatWrite(2);
    Append(epoch, file);
    QualityProcObsBlock processed(&epoch);
    processed.ambNWW(1, 7.0);
    processed.numNWW(1, 12);
    processed.rcvClockW(-3.5);
    Append(processed, file);
    return file;
}

nlohmann::json DumpJson(Bytes& file, int& code) {
    std::ostringstream out;
    std::ostringstream err;
    code = RunDump(file, true, out, err);
    return nlohmann::json::parse(out.str());
}

TEST(RunDump, JsonHoldsTheStoredValues) {
    Bytes file = EphemerisFile();
    int code = -1;
    const nlohmann::json document = DumpJson(file, code);
    EXPECT_EQ(code, kExitOk);
    EXPECT_TRUE(document["fault"].is_null());
    ASSERT_EQ(document["records"].size(), 2u);
    const nlohmann::json& gps = document["records"][0];
    EXPECT_EQ(gps["offset"], 0);
    EXPECT_EQ(gps["length"], 222);
    EXPECT_EQ(gps["class"], "RawEphBlock");
    EXPECT_EQ(gps["version"], 1);
    EXPECT_EQ(gps["fields"]["int1"], 17);
    EXPECT_EQ(gps["fields"]["real2"], 5153.61);
    EXPECT_EQ(gps["fields"]["real22"], -0.125);
    EXPECT_EQ(gps["fields"]["stationId"], 42);
    EXPECT_EQ(gps["fields"]["status"], 0x1108);
    const nlohmann::json& glonass = document["records"][1];
    EXPECT_EQ(glonass["offset"], 222);
    EXPECT_EQ(glonass["class"], "RawEphGloBlock");
    EXPECT_EQ(glonass["fields"]["position"][1], -12345.5);
    EXPECT_EQ(glonass["fields"]["byte1"], 255);
    EXPECT_EQ(glonass["fields"]["byte2"], -7);
    EXPECT_EQ(glonass["fields"]["flag1"], 1);
    EXPECT_EQ(glonass["fields"]["status"], 99);
}

TEST(RunDump, JsonHoldsTheStoredEpochs) {
    Bytes file = EpochFile();
    int code = -1;
    const nlohmann::json document = DumpJson(file, code);
    EXPECT_EQ(code, kExitOk);
    ASSERT_EQ(document["records"].size(), 2u);
    const nlohmann::json& epoch = document["records"][0]["fields"];
    EXPECT_EQ(document["records"][0]["class"], "RawObsBlock");
    EXPECT_EQ(document["records"][0]["length"], 366 + 2 * 234);
    EXPECT_EQ(epoch["week"], 2400);
    EXPECT_EQ(epoch["seconds"], 345600.5);
    EXPECT_EQ(epoch["availableTypes"], nlohmann::json({"ObsC1", "ObsP2"}));
    ASSERT_EQ(epoch["satellites"].size(), 2u);
    const nlohmann::json& second = epoch["satellites"][1];
    EXPECT_EQ(second["id"], 45);
    EXPECT_EQ(second["elevation"], 31.0);
    EXPECT_EQ(second["azimuth"], 121.0);
    EXPECT_EQ(second["bands"][0]["type"], "ObsC1");
    EXPECT_EQ(second["bands"][0]["code"], 2.1e7 + 1);
    EXPECT_EQ(second["bands"][0]["snr"], 44.5);
    EXPECT_EQ(second["bands"][1]["phase"], 1.1e8 + 1);
    const nlohmann::json& processed = document["records"][1];
    EXPECT_EQ(processed["class"], "QualityProcObsBlock");
    EXPECT_EQ(processed["version"], 2);
    EXPECT_EQ(processed["qualityVersion"], 3);
    EXPECT_EQ(processed["fields"]["satellites"][0]["id"], 5);
    EXPECT_EQ(processed["fields"]["quality"]["rcvClock"], -3.5);
    EXPECT_EQ(processed["fields"]["quality"]["slots"][1]["ambNW"], 7.0);
    EXPECT_EQ(processed["fields"]["quality"]["slots"][1]["numNW"], 12);
}

TEST(RunStats, TimeSpanOfTheEpochs) {
    Bytes file = EpochFile();
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunStats(file, true, out, err), kExitOk);
    const nlohmann::json document = nlohmann::json::parse(out.str());
    EXPECT_EQ(document["epochs"], 1);
    EXPECT_EQ(document["satellites"], 2);
    EXPECT_EQ(document["firstEpoch"]["week"], 2400);
    EXPECT_EQ(document["lastEpoch"]["seconds"], 345600.5);
    EXPECT_EQ(document["spanSeconds"], 0.0);
    EXPECT_EQ(document["perClassVersion"]["QualityProcObsBlock v3 (obs v2)"], 1);
}

TEST(RunDump, JsonOfADamagedFileKeepsWhatCouldBeRead) {
    Bytes file = EphemerisFile();
    ASSERT_FALSE(file.empty());
    file.pop_back();
    int code = -1;
    const nlohmann::json document = DumpJson(file, code);
    EXPECT_EQ(code, kExitDamaged);
    ASSERT_EQ(document["records"].size(), 1u);
    EXPECT_EQ(document["records"][0]["fields"]["int1"], 17);
    EXPECT_EQ(document["fault"]["offset"], 222);
    EXPECT_EQ(document["fault"]["reason"],
              "record truncated: RawEphGloBlock v1 takes 147 bytes, 146 left");
}

TEST(RunStats, CountsPerClassAndVersion) {
    Bytes file = EphemerisFile();
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunStats(file, true, out, err), kExitOk);
    const nlohmann::json document = nlohmann::json::parse(out.str());
    EXPECT_EQ(document["records"], 2);
    EXPECT_EQ(document["bytes"], 222 + 147);
    EXPECT_EQ(document["perClassVersion"]["RawEphBlock v1"], 1);
    EXPECT_EQ(document["perClassVersion"]["RawEphGloBlock v1"], 1);
    EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace gn::record
