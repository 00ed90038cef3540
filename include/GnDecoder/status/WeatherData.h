// A reading of the station's meteorological sensor: temperature, humidity and pressure, with
// the time of the reading in seconds.
//
// A decoder builds a WeatherData from the four values and hands it on; consumers read it
// through AWeatherData. The values are stored unchanged, in the producer's units; apart from
// status and station id the block is immutable. It has no byte format.
//
// Thread-safety: as every block, no lock of its own.

#ifndef GNDECODER_STATUS_WEATHERDATA_H_
#define GNDECODER_STATUS_WEATHERDATA_H_

#include "GnDecoder/Export.h"
#include "GnDecoder/framework/ADataBlock.h"

class GNDECODER_EXPORT AWeatherData : public ADataBlock {
public:
    AWeatherData();
    AWeatherData& operator=(const AWeatherData&) = default;
    ~AWeatherData() override;

    // The time of the reading.
    virtual double Rtime() = 0;
    // The temperature.
    virtual double Temperatur() = 0;
    virtual double Humidity() = 0;
    virtual double Pressure() = 0;
};

class GNDECODER_EXPORT WeatherData : public AWeatherData {
public:
    // Every value 0.0, status 0x1112, station id 0.
    WeatherData();
    // Note the argument order. Status 0x1112, station id 0.
    WeatherData(double time, double temperature, double humidity, double pressure);
    WeatherData& operator=(const WeatherData& other);
    ~WeatherData() override;

    // A new block from the same values and station id, with the status back at 0x1112.
    NotifyData* Clone() override;
    int Delete() override;
    int Serialize(SOArchive& archive) override;
    int BinarySize() override;

    void Release() override;
    int SetStatus(int status) override;
    int GetStatus() override;
    int GetStationID() override;
    int SetStationID(int id) override;
    // Seconds of week of the time, with its sign.
    double Sec() override;
    // The time.
    double RSec() override;

    double Rtime() override;
    double Temperatur() override;
    double Humidity() override;
    double Pressure() override;

private:
    double time_ = 0.0;
    int status_;
    int stationId_ = 0;
    double temperature_ = 0.0;
    double pressure_ = 0.0;
    double humidity_ = 0.0;
};

#endif  // GNDECODER_STATUS_WEATHERDATA_H_
