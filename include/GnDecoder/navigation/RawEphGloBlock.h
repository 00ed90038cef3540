// The broadcast ephemeris of one GLONASS satellite: position, velocity and acceleration
// vectors with the clock and status terms of the navigation message, carried from the decoder
// that collected it to any consumer.
//
// A decoder fills a GlonassEph, builds a RawEphGloBlock from it (or writes the record in place
// through GetEph) and hands it on; consumers read the record in place through
// ARawEphGloBlock::GetEph. The block computes nothing: it stores, copies and archives the
// record. It has a byte format (Serialize, BinarySize).
//
// Thread-safety: as every block, no lock of its own.

#ifndef GNDECODER_NAVIGATION_RAWEPHGLOBLOCK_H_
#define GNDECODER_NAVIGATION_RAWEPHGLOBLOCK_H_

#include <cstddef>

#include "GnDecoder/Export.h"
#include "GnDecoder/framework/ADataBlock.h"

// The ephemeris record. Producers fill it and consumers read it in place, so its order, widths
// and 4-byte packing are shared with them (real1 starts at a multiple of 4 that is not a
// multiple of 8). The library gives the fields no meaning beyond their shape. A
// default-constructed record is all zero except byte1, which starts at 255.
// Read its doubles by value: a reference or pointer to a misaligned double is undefined
// behaviour (sanitizers report it), so pass `double x = eph.real1`, not `const double&`.
#pragma pack(push, 4)
struct GlonassEph {
    double position[3] = {};     // x, y, z
    double velocity[3] = {};     // x, y, z
    float acceleration[3] = {};  // x, y, z
    double real1 = 0.0;
    float float1 = 0.0F;
    float float2 = 0.0F;
    int int1 = 0;
    unsigned char byte1 = 255;
    signed char byte2 = 0;
    unsigned char byte3 = 0;
    unsigned char byte4 = 0;
    unsigned char byte5 = 0;
    // The lowest bit of the byte after byte5; the other seven bits of that byte are unused.
    unsigned char flag1 : 1 = 0;
    unsigned int uint1 = 0;
    unsigned int uint2 = 0;
    unsigned short word1 = 0;
    int int2 = 0;
    int int3 = 0;
    unsigned char byte6 = 0;
    unsigned char byte7 = 0;
    unsigned short word2 = 0;
    int int4 = 0;
    unsigned char byte8 = 0;
    double real2 = 0.0;
    double real3 = 0.0;
};
#pragma pack(pop)

static_assert(sizeof(GlonassEph) == 136);
static_assert(offsetof(GlonassEph, position) == 0 && offsetof(GlonassEph, velocity) == 24 &&
              offsetof(GlonassEph, acceleration) == 48 && offsetof(GlonassEph, real1) == 60 &&
              offsetof(GlonassEph, float1) == 68 && offsetof(GlonassEph, float2) == 72 &&
              offsetof(GlonassEph, int1) == 76 && offsetof(GlonassEph, byte1) == 80 &&
              offsetof(GlonassEph, byte2) == 81 && offsetof(GlonassEph, byte3) == 82 &&
              offsetof(GlonassEph, byte4) == 83 && offsetof(GlonassEph, byte5) == 84 &&
              offsetof(GlonassEph, uint1) == 88 && offsetof(GlonassEph, uint2) == 92 &&
              offsetof(GlonassEph, word1) == 96 && offsetof(GlonassEph, int2) == 100 &&
              offsetof(GlonassEph, int3) == 104 && offsetof(GlonassEph, byte6) == 108 &&
              offsetof(GlonassEph, byte7) == 109 && offsetof(GlonassEph, word2) == 110 &&
              offsetof(GlonassEph, int4) == 112 && offsetof(GlonassEph, byte8) == 116 &&
              offsetof(GlonassEph, real2) == 120 && offsetof(GlonassEph, real3) == 128);

class GNDECODER_EXPORT ARawEphGloBlock : public ADataBlock, public GlonassEph {
public:
    // A default-constructed record.
    ARawEphGloBlock();
    // Copies the whole record; the registry name stays the target's.
    ARawEphGloBlock& operator=(const ARawEphGloBlock& other);
    ~ARawEphGloBlock() override;

    // The block's own record; writing through the pointer changes the block.
    virtual GlonassEph* GetEph() = 0;
};

class GNDECODER_EXPORT RawEphGloBlock : public ARawEphGloBlock {
public:
    // Copies the record when there is one, else keeps the defaults. The block keeps no pointer
    // to the argument. Status 0x1109, station id 0.
    explicit RawEphGloBlock(const GlonassEph* eph = nullptr);
    // A new, separately registered block with the source's record only: status 0x1109 and
    // station id 0, not the source's.
    RawEphGloBlock(const RawEphGloBlock& other);
    // Copies the registry name, the record, status and station id; no host call.
    RawEphGloBlock& operator=(const RawEphGloBlock& other);
    ~RawEphGloBlock() override;

    // A new block with the same record and station id; its status is back at 0x1109.
    NotifyData* Clone() override;
    int Delete() override;
    // The record: the envelope, the record's fields in order without padding (flag1 as one
    // byte), then station id before status. Loads versions 0 (no payload, nothing changes)
    // and 1; a loaded flag byte gives flag1 its lowest bit.
    int Serialize(SOArchive& archive) override;
    // 170: room for the 147-byte record with some to spare.
    int BinarySize() override;

    void Release() override;
    int SetStatus(int status) override;
    int GetStatus() override;
    int GetStationID() override;
    int SetStationID(int id) override;
    // 0.0: the block carries no time.
    double Sec() override;
    // 0.0: the block carries no time.
    double RSec() override;

    GlonassEph* GetEph() override;

private:
    int status_;
    int stationId_ = 0;
};

#endif  // GNDECODER_NAVIGATION_RAWEPHGLOBLOCK_H_
