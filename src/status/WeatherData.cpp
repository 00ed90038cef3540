/*
 * Keeps one weather reading, that is temperature, humidity and pressure with their time, as a
 * block that can be cloned. The values are set at construction and read back unchanged, except
 * that Sec converts the time to seconds of the week. Status, station id, deletion and release go
 * through the shared Operations for this class's table row.
 */
#include "GnDecoder/status/WeatherData.h"

#include "GnDecoder/framework/BlockClasses.h"
#include "GnDecoder/framework/Gps_Time.h"
#include "framework/BlockOperations.h"

namespace {
constexpr const gn::BlockClassInfo& kInfo = gn::BlockClass("WeatherData");
using Operations = gn::detail::BlockOperations<gn::detail::RowIndex("WeatherData")>;
}  // namespace

AWeatherData::AWeatherData() : RefCount(kInfo.interfaceRegistryName) {}

AWeatherData::~AWeatherData() = default;

WeatherData::WeatherData() : RefCount(kInfo.registryName), status_(kInfo.typeCode) {}

// The parameters run temperature, humidity, pressure, while the list below sets pressure before
// humidity. All are double, so the compiler would not notice swapped arguments.
WeatherData::WeatherData(double time, double temperature, double humidity, double pressure)
    : RefCount(kInfo.registryName),
      time_(time),
      status_(kInfo.typeCode),
      temperature_(temperature),
      pressure_(pressure),
      humidity_(humidity) {}

WeatherData& WeatherData::operator=(const WeatherData&) = default;

WeatherData::~WeatherData() = default;

NotifyData* WeatherData::Clone() {
    // The constructor carries the time and the readings, passed in its parameter order. The
    // station id is no parameter of it and needs its own call.
    auto* copy = new WeatherData(time_, temperature_, humidity_, pressure_);
    copy->SetStationID(stationId_);
    return copy;
}

double WeatherData::Sec() {
    return gn::SecondsOfWeek(time_);
}

double WeatherData::RSec() {
    return time_;
}

double WeatherData::Rtime() {
    return time_;
}
double WeatherData::Temperatur() {
    return temperature_;
}
double WeatherData::Humidity() {
    return humidity_;
}
double WeatherData::Pressure() {
    return pressure_;
}

// The operations every block shares, from the class table (framework/BlockOperations.h).

int WeatherData::Serialize(SOArchive& /*archive*/) {
    return Operations::NoByteFormat();
}

int WeatherData::BinarySize() {
    return Operations::NoByteFormat();
}

int WeatherData::Delete() {
    return Operations::Delete(this);
}

void WeatherData::Release() {
    Operations::Release(this);
}

int WeatherData::SetStatus(int status) {
    return Operations::SetStatus(status_, status);
}

int WeatherData::GetStatus() {
    return status_;
}

int WeatherData::GetStationID() {
    return stationId_;
}

int WeatherData::SetStationID(int id) {
    return Operations::SetStationId(stationId_, id);
}
