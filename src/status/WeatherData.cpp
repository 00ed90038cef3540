#include "GnDecoder/status/WeatherData.h"

#include "GnDecoder/framework/BlockClasses.h"
#include "GnDecoder/framework/Gps_Time.h"

namespace {
constexpr const gn::BlockClassInfo& kInfo = gn::BlockClass("WeatherData");
}  // namespace

AWeatherData::AWeatherData() : RefCount(kInfo.interfaceRegistryName) {}

AWeatherData::~AWeatherData() = default;

WeatherData::WeatherData() : RefCount(kInfo.registryName), status_(kInfo.typeCode) {}

WeatherData::WeatherData(double time, double temperature, double humidity, double pressure)
    : RefCount(kInfo.registryName),
      time_(time),
      status_(kInfo.typeCode),
      temperature_(temperature),
      pressure_(pressure),
      humidity_(humidity) {}

WeatherData& WeatherData::operator=(const WeatherData& other) {
    RefCount::operator=(other);
    time_ = other.time_;
    status_ = other.status_;
    stationId_ = other.stationId_;
    temperature_ = other.temperature_;
    pressure_ = other.pressure_;
    humidity_ = other.humidity_;
    return *this;
}

WeatherData::~WeatherData() = default;

NotifyData* WeatherData::Clone() {
    auto* copy = new WeatherData(time_, temperature_, humidity_, pressure_);
    copy->SetStationID(stationId_);
    return copy;
}

int WeatherData::Delete() {
    delete this;
    return 1;
}

int WeatherData::Serialize(SOArchive& /*archive*/) {
    return 0;
}

int WeatherData::BinarySize() {
    return 0;
}

void WeatherData::Release() {
    delete this;
}

int WeatherData::SetStatus(int status) {
    status_ = status;
    return 0;
}

int WeatherData::GetStatus() {
    return status_;
}

int WeatherData::GetStationID() {
    return stationId_;
}

int WeatherData::SetStationID(int id) {
    stationId_ = id;
    return id;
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
