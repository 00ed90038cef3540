// WeatherData, MetTiltData and VoltageBlock: the station sensor blocks.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "GnDecoder/status/MetTiltData.h"
#include "GnDecoder/status/VoltageBlock.h"
#include "GnDecoder/status/WeatherData.h"

namespace {

// A sensor block of each kind stamped with `time`.
struct SensorKind {
    const char* name;
    std::function<ADataBlock*(double time)> make;
};

const SensorKind kSensorKinds[] = {
    {"WeatherData", [](double time) { return new WeatherData(time, 0.0, 0.0, 0.0); }},
    {"MetTiltData", [](double time) { return new MetTiltData(time, "", ""); }},
    {"VoltageBlock",
     [](double time) {
         auto* block = new VoltageBlock();
         block->time = time;
         return block;
     }},
};

TEST(SensorBlocks, SecondsOfWeekKeepTheSignOfTheTime) {
    struct Case {
        double time;
        double sec;
    };
    const Case cases[] = {
        {1209600.5, 0.5}, {-10.0, -10.0},    {604800.0, 0.0},  {604799.75, 604799.75},
        {0.0, 0.0},       {-604800.5, -0.5}, {1000.0, 1000.0},
    };
    for (const SensorKind& kind : kSensorKinds) {
        for (const Case& c : cases) {
            ADataBlock* block = kind.make(c.time);
            EXPECT_EQ(block->Sec(), c.sec) << kind.name << " " << c.time;
            EXPECT_EQ(block->RSec(), c.time) << kind.name << " " << c.time;
            block->Release();
        }
    }
}

TEST(WeatherData, ConstructorTakesTimeTemperatureHumidityPressure) {
    auto* block = new WeatherData(1000.0, 21.5, 60.0, 1013.25);
    AWeatherData& api = *block;
    EXPECT_EQ(api.Rtime(), 1000.0);
    EXPECT_EQ(api.Temperatur(), 21.5);
    EXPECT_EQ(api.Humidity(), 60.0);
    EXPECT_EQ(api.Pressure(), 1013.25);
    EXPECT_EQ(api.GetStatus(), 0x1112);
    EXPECT_EQ(api.GetStationID(), 0);
    block->Release();
}

TEST(WeatherData, DefaultIsAllZero) {
    auto* block = new WeatherData();
    EXPECT_EQ(block->Rtime(), 0.0);
    EXPECT_EQ(block->Temperatur(), 0.0);
    EXPECT_EQ(block->Humidity(), 0.0);
    EXPECT_EQ(block->Pressure(), 0.0);
    EXPECT_EQ(block->GetStatus(), 0x1112);
    block->Release();
}

TEST(WeatherData, CloneAndAssignmentCarryTheReading) {
    auto* block = new WeatherData(1000.0, 21.5, 60.0, 1013.25);
    block->SetStatus(7);
    block->SetStationID(3);
    auto* clone = dynamic_cast<WeatherData*>(block->Clone());
    ASSERT_NE(clone, nullptr);
    auto* assigned = new WeatherData();
    *assigned = *block;
    for (WeatherData* copy : {clone, assigned}) {
        EXPECT_EQ(copy->Rtime(), 1000.0);
        EXPECT_EQ(copy->Temperatur(), 21.5);
        EXPECT_EQ(copy->Humidity(), 60.0);
        EXPECT_EQ(copy->Pressure(), 1013.25);
        EXPECT_EQ(copy->GetStationID(), 3);
    }
    EXPECT_EQ(clone->GetStatus(), 0x1112);
    EXPECT_EQ(assigned->GetStatus(), 7);
    assigned->Release();
    clone->Release();
    block->Release();
}

TEST(MetTiltData, CommandComesBeforeDataInTheConstructor) {
    auto* block = new MetTiltData(5.0, "*0100P9", "+1013.25,+21.5");
    AMetTiltData& api = *block;
    EXPECT_EQ(api.GetCmd(), "*0100P9");
    EXPECT_EQ(api.GetString(), "+1013.25,+21.5");
    EXPECT_EQ(api.RSec(), 5.0);
    EXPECT_EQ(api.GetStatus(), 0x111A);
    block->Release();
}

TEST(MetTiltData, DefaultHasEmptyTexts) {
    auto* block = new MetTiltData();
    EXPECT_EQ(block->GetCmd(), "");
    EXPECT_EQ(block->GetString(), "");
    EXPECT_EQ(block->RSec(), 0.0);
    block->Release();
}

TEST(MetTiltData, TextsAreKeptVerbatim) {
    const std::string withNul("a\0b", 3);
    auto* block = new MetTiltData(0.0, withNul, std::string(1000, 'x'));
    EXPECT_EQ(block->GetCmd(), withNul);
    EXPECT_EQ(block->GetString(), std::string(1000, 'x'));
    block->Release();
}

TEST(MetTiltData, CloneKeepsTheTextsAndDropsStatusAndStationId) {
    auto* block = new MetTiltData(5.0, "cmd", "data");
    block->SetStatus(7);
    block->SetStationID(3);
    auto* clone = dynamic_cast<MetTiltData*>(block->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetCmd(), "cmd");
    EXPECT_EQ(clone->GetString(), "data");
    EXPECT_EQ(clone->RSec(), 5.0);
    EXPECT_EQ(clone->GetStatus(), 0x111A);
    EXPECT_EQ(clone->GetStationID(), 0);

    auto* assigned = new MetTiltData();
    *assigned = *block;
    EXPECT_EQ(assigned->GetCmd(), "cmd");
    EXPECT_EQ(assigned->GetString(), "data");
    EXPECT_EQ(assigned->RSec(), 5.0);
    EXPECT_EQ(assigned->GetStatus(), 7);
    EXPECT_EQ(assigned->GetStationID(), 3);
    assigned->Release();
    clone->Release();
    block->Release();
}

// Fills a text field of a record: `text` then, if room is left, a NUL and a tail that must
// never be read.
template <std::size_t N>
void SetField(char (&field)[N], const std::string& text) {
    std::memset(field, 'Z', N);
    std::memcpy(field, text.data(), std::min(text.size(), N));
    if (text.size() < N) {
        field[text.size()] = '\0';
    }
}

TEST(VoltageBlock, CopiesTheRecordsTextsUpToTheirNul) {
    struct Case {
        const char* label;
        std::string text;      // written into the field
        std::string expected;  // what the block returns
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"short", "Battery", "Battery"},
        {"254 characters and NUL", std::string(254, 'e'), std::string(254, 'e')},
        {"255 characters, no NUL", std::string(255, 'f'), std::string(255, 'f')},
        {"stops at the first NUL", std::string("ok\0hidden", 9), "ok"},
    };
    for (const Case& c : cases) {
        Voltage_Data record{};
        record.temperature = 35;
        record.battery = 80;
        record.powerSupply = 12.5;
        SetField(record.externalPower, c.text);
        SetField(record.internalPower, c.text);
        SetField(record.currentSource, c.text);
        auto* block = new VoltageBlock(&record);
        AVoltageBlock& api = *block;
        EXPECT_EQ(api.ExternalPower(), c.expected) << c.label;
        EXPECT_EQ(api.InternalPower(), c.expected) << c.label;
        EXPECT_EQ(api.CurrentSource(), c.expected) << c.label;
        EXPECT_EQ(api.Temperature(), 35);
        EXPECT_EQ(api.Battery(), 80);
        EXPECT_EQ(api.PowerSupply(), 12.5);
        EXPECT_EQ(api.RSec(), 0.0);
        EXPECT_EQ(api.GetStatus(), 0x111C);
        EXPECT_EQ(api.GetStationID(), 0);
        block->Release();
    }
}

// A full field without NUL is followed by the next field's text, which must not leak in.
TEST(VoltageBlock, FieldsWithoutNulStayApart) {
    Voltage_Data record{};
    SetField(record.externalPower, std::string(255, 'a'));
    SetField(record.internalPower, std::string(255, 'b'));
    SetField(record.currentSource, "c");
    auto* block = new VoltageBlock(&record);
    EXPECT_EQ(block->ExternalPower(), std::string(255, 'a'));
    EXPECT_EQ(block->InternalPower(), std::string(255, 'b'));
    EXPECT_EQ(block->CurrentSource(), "c");
    block->Release();
}

// The last field ends the record: a heap record exactly its own size shows any read past it.
TEST(VoltageBlock, LastFieldWithoutNulIsNotReadPastTheRecord) {
    auto* record = new Voltage_Data{};
    SetField(record->currentSource, std::string(255, 'c'));
    std::memset(reinterpret_cast<char*>(record) + offsetof(Voltage_Data, currentSource) + 255, 'X',
                sizeof(Voltage_Data) - offsetof(Voltage_Data, currentSource) - 255);
    auto* block = new VoltageBlock(record);
    delete record;
    EXPECT_EQ(block->CurrentSource(), std::string(255, 'c'));
    block->Release();
}

TEST(VoltageBlock, WithoutRecordEverythingIsZeroOrEmpty) {
    for (VoltageBlock* block : {new VoltageBlock(), new VoltageBlock(nullptr)}) {
        EXPECT_EQ(block->Temperature(), 0);
        EXPECT_EQ(block->Battery(), 0);
        EXPECT_EQ(block->PowerSupply(), 0.0);
        EXPECT_EQ(block->RSec(), 0.0);
        EXPECT_EQ(block->ExternalPower(), "");
        EXPECT_EQ(block->InternalPower(), "");
        EXPECT_EQ(block->CurrentSource(), "");
        EXPECT_EQ(block->GetStatus(), 0x111C);
        block->Release();
    }
}

TEST(VoltageBlock, CloneCopiesTheReadingButNotStatusOrStationId) {
    Voltage_Data record{};
    record.temperature = -5;
    record.battery = 3;
    record.powerSupply = 11.75;
    SetField(record.externalPower, "mains");
    SetField(record.internalPower, "ok");
    SetField(record.currentSource, "battery");
    auto* block = new VoltageBlock(&record);
    block->time = 1209600.5;
    block->SetStatus(7);
    block->SetStationID(3);

    auto* clone = dynamic_cast<VoltageBlock*>(block->Clone());
    ASSERT_NE(clone, nullptr);
    auto* assigned = new VoltageBlock();
    *assigned = *block;
    for (VoltageBlock* copy : {clone, assigned}) {
        EXPECT_EQ(copy->Temperature(), -5);
        EXPECT_EQ(copy->Battery(), 3);
        EXPECT_EQ(copy->PowerSupply(), 11.75);
        EXPECT_EQ(copy->RSec(), 1209600.5);
        EXPECT_EQ(copy->ExternalPower(), "mains");
        EXPECT_EQ(copy->InternalPower(), "ok");
        EXPECT_EQ(copy->CurrentSource(), "battery");
    }
    EXPECT_EQ(clone->GetStatus(), 0x111C);
    EXPECT_EQ(clone->GetStationID(), 0);
    EXPECT_EQ(assigned->GetStatus(), 7);
    EXPECT_EQ(assigned->GetStationID(), 3);
    assigned->Release();
    clone->Release();
    block->Release();
}

}  // namespace
