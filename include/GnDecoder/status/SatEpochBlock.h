// The tracking status of one epoch: for up to 24 tracked satellites their identifiers,
// elevation and azimuth, and per frequency (three) a loss-of-lock count and a signal-to-noise
// value, with the epoch's reference time and PDOP.
//
// A producer builds a SatEpochBlock, writes the public arrays, the reference time and the
// PDOP directly, sets the number of satellites with SetNumSat and hands the block on;
// consumers read it through ASatEpochBlock. A slot is a position in the epoch's list (0 to 23),
// a frequency an index 0 to 2; the two-dimensional arrays are frequency-major. Reads outside
// these ranges return 0. The block has no byte format.
//
// Thread-safety: as every block, no lock of its own.

#ifndef GNDECODER_STATUS_SATEPOCHBLOCK_H_
#define GNDECODER_STATUS_SATEPOCHBLOCK_H_

#include "GnDecoder/Export.h"
#include "GnDecoder/framework/ADataBlock.h"

class GNDECODER_EXPORT ASatEpochBlock : public ADataBlock {
public:
    static constexpr int kSlots = 24;
    static constexpr int kFrequencies = 3;

    ASatEpochBlock();
    ASatEpochBlock& operator=(const ASatEpochBlock&) = default;
    ~ASatEpochBlock() override;

    // Stores the count unchecked; a count above 24 still serves only 24 slots.
    virtual void SetNumSat(int count) = 0;
    virtual int NumSat() = 0;
    // The identifier of the slot, 0 to 255.
    virtual int Id(int slot) = 0;
    virtual int LliCount(int slot, int frequency) = 0;
    // The signal-to-noise value, 0 to 255.
    virtual int Snr(int slot, int frequency) = 0;
    // The elevation, 0 to 65535.
    virtual int Elevation(int slot) = 0;
    virtual int Azimuth(int slot) = 0;
    virtual double RefTime() = 0;
    virtual double PDOP() = 0;
};

class GNDECODER_EXPORT SatEpochBlock : public ASatEpochBlock {
public:
    // Every value 0, status 0x1100.
    SatEpochBlock();
    // Takes the registry name and every field: all 24 slots whatever the number of satellites.
    SatEpochBlock& operator=(const SatEpochBlock& other);
    ~SatEpochBlock() override;

    // A new block with this block's status, station id, PDOP, reference time and number of
    // satellites, and the slots below that number (at most 24); later slots are left at 0.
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
    // The reference time, through RefTime.
    double RSec() override;

    void SetNumSat(int count) override;
    int NumSat() override;
    int Id(int slot) override;
    int LliCount(int slot, int frequency) override;
    int Snr(int slot, int frequency) override;
    int Elevation(int slot) override;
    int Azimuth(int slot) override;
    double RefTime() override;
    double PDOP() override;

    unsigned char ids[kSlots] = {};
    int lliCounts[kFrequencies][kSlots] = {};
    unsigned short elevations[kSlots] = {};
    int azimuths[kSlots] = {};
    unsigned char snrs[kFrequencies][kSlots] = {};

private:
    int numSat_ = 0;
    int status_;

public:
    double refTime = 0.0;
    double pdop = 0.0;

private:
    int stationId_ = 0;
};

#endif  // GNDECODER_STATUS_SATEPOCHBLOCK_H_
