// A reading of the station's meteorological or tilt sensor: the sensor's data text and the
// command text that produced it, with the time of the reading in seconds.
//
// A decoder builds a MetTiltData from the time and the two texts and hands it on; consumers
// read it through AMetTiltData. The texts are stored verbatim; apart from status and station
// id the block is immutable. It has no byte format.
//
// Thread-safety: as every block, no lock of its own.

#ifndef GNDECODER_STATUS_METTILTDATA_H_
#define GNDECODER_STATUS_METTILTDATA_H_

#include "GnDecoder/Export.h"
#include "GnDecoder/framework/ADataBlock.h"
#include "GnDecoder/platform/CString.h"

class GNDECODER_EXPORT AMetTiltData : public ADataBlock {
public:
    AMetTiltData();
    AMetTiltData& operator=(const AMetTiltData&) = default;
    ~AMetTiltData() override;

    // The data text.
    virtual CString GetString() = 0;
    // The command text.
    virtual CString GetCmd() = 0;
};

class GNDECODER_EXPORT MetTiltData : public AMetTiltData {
public:
    // Both texts empty, time 0.0, status 0x111A, station id 0.
    MetTiltData();
    // Note the argument order: the command text comes before the data text.
    // Status 0x111A, station id 0.
    MetTiltData(double time, const CString& command, const CString& data);
    MetTiltData& operator=(const MetTiltData& other);
    ~MetTiltData() override;

    // A new block from the same time and texts; status 0x111A and station id 0, whatever
    // this block's are.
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

    CString GetString() override;
    CString GetCmd() override;

private:
    CString data_;
    CString command_;
    double time_ = 0.0;
    int status_;
    int stationId_ = 0;
};

#endif  // GNDECODER_STATUS_METTILTDATA_H_
