// Navigation solutions of one epoch: GPS week and seconds, a position with an optional
// covariance, three classification values and a processing-success flag.
//
// The solution lives in PositionBlockBase, a plain record that both position blocks inherit
// beside their interface class. A producer builds a PositionBlock (or a PositionVelBlock, see
// PositionVelBlock.h), writes the record's public fields directly and hands the block on;
// consumers read it through APositionBlock, whose accessors give a null pointer for a part
// whose validity flag is clear. The block has no byte format.
//
// Thread-safety: as every block, no lock of its own.

#ifndef GNDECODER_STATUS_POSITIONBLOCK_H_
#define GNDECODER_STATUS_POSITIONBLOCK_H_

#include <cstddef>
#include <type_traits>

#include "GnDecoder/Export.h"
#include "GnDecoder/framework/ADataBlock.h"
#include "GnDecoder/framework/BlockClasses.h"
#include "GnDecoder/framework/Gps_Time.h"

// Its destructor is protected (consumers release position blocks, never delete them through
// this interface) and virtual, as every block's is.
// NOLINTNEXTLINE(cppcoreguidelines-virtual-class-destructor)
class GNDECODER_EXPORT APositionBlock : public ADataBlock {
public:
    // Who produced the solution. The library gives only the 0 value; the others are the
    // producers'.
    enum Creator : int { CreatorUnknown = 0 };
    // The quality class of the solution; only the 0 value is the library's.
    enum Quality : int { QualityUnknown = 0 };
    // The kind of processing; only the 0 value is the library's.
    enum ProcessingType : int { ProcessingTypeUnknown = 0 };

    APositionBlock();
    APositionBlock& operator=(const APositionBlock&) = default;

    virtual int Week() = 0;
    // The three components, or null while the position is not valid.
    virtual const double* Pos() = 0;
    // The six distinct covariance elements, or null while the covariance is not valid.
    virtual const double* Covariance() = 0;
    virtual Quality GetQuality() = 0;
    virtual ProcessingType GetProcessingType() = 0;
    virtual Creator GetCreator() = 0;
    virtual bool ProcessingOK() = 0;

protected:
    ~APositionBlock() override;
};

// The solution record shared by both position blocks; producers write its fields in place.
// Status and station id belong to the record, so they travel with it on assignment.
class PositionBlockBase {
public:
    // Every value 0 or false, the status the position blocks' type code 2000.
    PositionBlockBase() = default;
    // Copies every field, status and station id included.
    PositionBlockBase& operator=(const PositionBlockBase&) = default;
    PositionBlockBase(const PositionBlockBase&) = default;

    // week * 604800 + seconds, with nothing normalised.
    double RSec() const { return week * Gps_Time::kSecondsPerWeek + seconds; }
    // The seconds as stored.
    double Sec() const { return seconds; }
    int Week() const { return week; }
    // The position, or null while positionValid is false.
    const double* Pos() const { return positionValid ? position : nullptr; }
    // The covariance, or null while covarianceValid is false.
    const double* Covariance() const { return covarianceValid ? covariance : nullptr; }
    APositionBlock::Creator GetCreator() const { return creator; }
    APositionBlock::Quality GetQuality() const { return quality; }
    APositionBlock::ProcessingType GetProcessingType() const { return processingType; }
    bool ProcessingOK() const { return processingOk; }

    double seconds = 0.0;  // of the GPS week
    int week = 0;
    double position[3] = {};
    // The six distinct elements of the symmetric 3 by 3 covariance, in the producer's order.
    double covariance[6] = {};
    APositionBlock::Creator creator = APositionBlock::CreatorUnknown;
    APositionBlock::Quality quality = APositionBlock::QualityUnknown;
    APositionBlock::ProcessingType processingType = APositionBlock::ProcessingTypeUnknown;
    bool positionValid = false;
    bool covarianceValid = false;
    bool processingOk = false;
    int status = gn::BlockClass("PositionBlock").typeCode;
    int stationId = 0;
};

static_assert(std::is_standard_layout_v<PositionBlockBase>);
static_assert(sizeof(PositionBlockBase) == 112);
static_assert(offsetof(PositionBlockBase, seconds) == 0 && offsetof(PositionBlockBase, week) == 8 &&
              offsetof(PositionBlockBase, position) == 16 &&
              offsetof(PositionBlockBase, covariance) == 40 &&
              offsetof(PositionBlockBase, creator) == 88 &&
              offsetof(PositionBlockBase, quality) == 92 &&
              offsetof(PositionBlockBase, processingType) == 96 &&
              offsetof(PositionBlockBase, positionValid) == 100 &&
              offsetof(PositionBlockBase, covarianceValid) == 101 &&
              offsetof(PositionBlockBase, processingOk) == 102 &&
              offsetof(PositionBlockBase, status) == 104 &&
              offsetof(PositionBlockBase, stationId) == 108);

class GNDECODER_EXPORT PositionBlock : public APositionBlock, public PositionBlockBase {
public:
    // The record's defaults: status 2000, every other value 0 or false.
    PositionBlock();
    // Takes the registry name, then the whole record.
    PositionBlock& operator=(const PositionBlock& other);
    ~PositionBlock() override;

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
};

#endif  // GNDECODER_STATUS_POSITIONBLOCK_H_
