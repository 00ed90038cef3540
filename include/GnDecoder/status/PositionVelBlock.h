// Navigation solutions with velocity and receiver clock: a position block (see
// PositionBlock.h) that adds a velocity and the clock offset and drift, each with its own
// validity flag.
//
// A producer builds a PositionVelBlock, writes the public fields of its PositionBlockBase and
// its own public fields directly and hands it on; consumers read it through APositionVelBlock.
// The block has no byte format.
//
// Thread-safety: as every block, no lock of its own.

#ifndef GNDECODER_STATUS_POSITIONVELBLOCK_H_
#define GNDECODER_STATUS_POSITIONVELBLOCK_H_

#include "GnDecoder/Export.h"
#include "GnDecoder/status/PositionBlock.h"

class GNDECODER_EXPORT APositionVelBlock : public APositionBlock {
public:
    APositionVelBlock();
    APositionVelBlock& operator=(const APositionVelBlock&) = default;
    ~APositionVelBlock() override;

    // The three components, or null while the velocity is not valid.
    virtual const double* Velocity() = 0;
    // Always writes the stored offset into `offset`; returns 1 when it is valid, else 0.
    virtual int ClockOffset(double& offset) = 0;
    // Always writes the stored drift into `drift`; returns 1 when it is valid, else 0.
    virtual int ClockDrift(double& drift) = 0;
};

class GNDECODER_EXPORT PositionVelBlock : public APositionVelBlock, public PositionBlockBase {
public:
    // The record's defaults (status 2000), every flag false and every value 0.
    PositionVelBlock();
    // Takes the registry name, the whole record, then velocity, flags and clock values.
    PositionVelBlock& operator=(const PositionVelBlock& other);
    ~PositionVelBlock() override;

    // An exact copy, status and station id included.
    NotifyData* Clone() override;
    int Delete() override;
    int Serialize(SOArchive& archive) override;
    int BinarySize() override;

    void Release() override;
    int SetStatus(int value) override;
    int GetStatus() override;
    int GetStationID() override;
    int SetStationID(int id) override;
    double Sec() override;
    double RSec() override;

    int Week() override;
    const double* Pos() override;
    const double* Covariance() override;
    Quality GetQuality() override;
    ProcessingType GetProcessingType() override;
    Creator GetCreator() override;
    bool ProcessingOK() override;

    const double* Velocity() override;
    int ClockOffset(double& offset) override;
    int ClockDrift(double& drift) override;

    double velocity[3] = {};
    bool velocityValid = false;
    bool clockOffsetValid = false;
    bool clockDriftValid = false;
    double clockOffset = 0.0;
    double clockDrift = 0.0;
};

#endif  // GNDECODER_STATUS_POSITIONVELBLOCK_H_
