// Elevation and azimuth of every satellite number from 1 to 63, as a producer computed them
// from an almanac.
//
// A producer builds a SatAlmanacBlock, writes the two public arrays (indexed by satellite
// number) directly and hands the block on; consumers read it through ASatAlmanacBlock, which
// serves numbers 1 to 63 and gives 0.0 for any other. The block has no byte format.
//
// Thread-safety: as every block, no lock of its own.

#ifndef GNDECODER_STATUS_SATALMANACBLOCK_H_
#define GNDECODER_STATUS_SATALMANACBLOCK_H_

#include "GnDecoder/Export.h"
#include "GnDecoder/framework/ADataBlock.h"

class GNDECODER_EXPORT ASatAlmanacBlock : public ADataBlock {
public:
    // Entries per array; entry 0 exists but is never served.
    static constexpr int kEntries = 64;

    ASatAlmanacBlock();
    ASatAlmanacBlock& operator=(const ASatAlmanacBlock&) = default;
    ~ASatAlmanacBlock() override;

    // The stored elevation for numbers 1 to 63, else 0.0.
    virtual double Elevation(int satellite) = 0;
    // The stored azimuth for numbers 1 to 63, else 0.0.
    virtual double Azimuth(int satellite) = 0;
};

class GNDECODER_EXPORT SatAlmanacBlock : public ASatAlmanacBlock {
public:
    // Both arrays 0.0, status 0x1100, station id 0.
    SatAlmanacBlock();
    SatAlmanacBlock& operator=(const SatAlmanacBlock& other);
    ~SatAlmanacBlock() override;

    // An exact copy, status and station id included.
    NotifyData* Clone() override;
    int Delete() override;
    int Serialize(SOArchive& archive) override;
    int BinarySize() override;

    void Release() override;
    int SetStatus(int status) override;
    int GetStatus() override;
    int GetStationID() override;
    int SetStationID(int id) override;
    // 0.0.
    double Sec() override;
    // 0.0.
    double RSec() override;

    double Elevation(int satellite) override;
    double Azimuth(int satellite) override;

private:
    int status_;
    int stationId_ = 0;

public:
    double elevations[kEntries] = {};
    double azimuths[kEntries] = {};
};

#endif  // GNDECODER_STATUS_SATALMANACBLOCK_H_
