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

TEST(RunDump, JsonOfADamagedFileKeepsWhatCouldBeRead) {
    Bytes file = EphemerisFile();
    file.resize(file.size() - 1);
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
