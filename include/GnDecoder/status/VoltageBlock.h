// The receiver's power status: power supply, temperature and battery values and three status
// texts about external power, internal power and the current source, with the time of the
// reading in seconds.
//
// A decoder fills a Voltage_Data, builds a VoltageBlock from it, writes the public time field
// and hands the block on; consumers read it through AVoltageBlock. The texts are taken
// verbatim, each up to its NUL and never beyond its 255-character field. It has no byte format.
//
// Thread-safety: as every block, no lock of its own.

#ifndef GNDECODER_STATUS_VOLTAGEBLOCK_H_
#define GNDECODER_STATUS_VOLTAGEBLOCK_H_

#include <cstddef>

#include "GnDecoder/Export.h"
#include "GnDecoder/framework/ADataBlock.h"
#include "GnDecoder/platform/CString.h"

// The plain input record of a VoltageBlock; its layout is shared with producers. A text that
// fills its whole field without a NUL is taken as all 255 characters.
struct Voltage_Data {
    int temperature;
    int battery;
    double powerSupply;
    char externalPower[255];
    char internalPower[255];
    char currentSource[255];
};

static_assert(sizeof(Voltage_Data) == 784);
static_assert(offsetof(Voltage_Data, temperature) == 0 && offsetof(Voltage_Data, battery) == 4 &&
              offsetof(Voltage_Data, powerSupply) == 8 &&
              offsetof(Voltage_Data, externalPower) == 16 &&
              offsetof(Voltage_Data, internalPower) == 271 &&
              offsetof(Voltage_Data, currentSource) == 526);

class GNDECODER_EXPORT AVoltageBlock : public ADataBlock {
public:
    AVoltageBlock();
    AVoltageBlock& operator=(const AVoltageBlock&) = default;
    ~AVoltageBlock() override;

    virtual int Temperature() = 0;
    virtual int Battery() = 0;
    virtual double PowerSupply() = 0;
    virtual CString ExternalPower() = 0;
    virtual CString InternalPower() = 0;
    virtual CString CurrentSource() = 0;
};

class GNDECODER_EXPORT VoltageBlock : public AVoltageBlock {
public:
    // Every value 0, the texts empty, status 0x111C, station id 0.
    VoltageBlock();
    // Copies the values and texts of the record (a null record gives the defaults); the time
    // stays 0 until the producer writes it. Status 0x111C, station id 0.
    explicit VoltageBlock(const Voltage_Data* reading);
    VoltageBlock& operator=(const VoltageBlock& other);
    ~VoltageBlock() override;

    // A new block with the same values, time and texts; status 0x111C and station id 0,
    // whatever this block's are.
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

    int Temperature() override;
    int Battery() override;
    double PowerSupply() override;
    CString ExternalPower() override;
    CString InternalPower() override;
    CString CurrentSource() override;

private:
    int status_;
    int stationId_ = 0;
    int temperature_ = 0;
    int battery_ = 0;
    double powerSupply_ = 0.0;

public:
    // The time of the reading; no constructor sets it.
    double time = 0.0;

private:
    CString externalPower_;
    CString internalPower_;
    CString currentSource_;
};

#endif  // GNDECODER_STATUS_VOLTAGEBLOCK_H_
