// The almanac of one satellite: coarse orbit and clock parameters, carried from a decoder to
// consumers.
//
// A decoder builds a RawAlmBlock from a ready Almanac, or from the plain input record almanac,
// which is converted on the way in. The block inherits its Almanac publicly, so consumers read
// the values in place and ask valid() whether the almanac is usable. It has no byte format.
//
// Thread-safety: as every block, no lock of its own.

#ifndef GNDECODER_NAVIGATION_RAWALMBLOCK_H_
#define GNDECODER_NAVIGATION_RAWALMBLOCK_H_

#include <cstddef>

#include "GnDecoder/Export.h"
#include "GnDecoder/framework/ADataBlock.h"

// The plain input record that producers fill; its layout is shared with them. Nothing after
// value9 is read. The order differs from the stored Almanac: see the conversions there.
struct almanac {
    unsigned char byte1;
    unsigned char health;
    unsigned short word1;
    unsigned int uint1;
    double value1;
    double value2;
    double value3;
    double value4;
    double value5;
    double value6;
    double value7;
    double value8;
    double value9;
};

static_assert(sizeof(almanac) == 80);
static_assert(offsetof(almanac, health) == 1 && offsetof(almanac, word1) == 2 &&
              offsetof(almanac, uint1) == 4 && offsetof(almanac, value1) == 8 &&
              offsetof(almanac, value9) == 72);

// The stored almanac; its layout (natural alignment) is shared with producers and consumers.
// The real fields are numbered by their place among the ten doubles.
struct AlmanacData {
    unsigned char byte1;
    unsigned char health;  // 0 when the satellite may be used
    double real1;
    double semiMajorAxis;  // metres
    double real3;
    double real4;
    double real5;
    double real6;
    double real7;
    double real8;
    double real9;
    double real10;
    unsigned short word1;
};

static_assert(sizeof(AlmanacData) == 96);
static_assert(offsetof(AlmanacData, health) == 1 && offsetof(AlmanacData, real1) == 8 &&
              offsetof(AlmanacData, semiMajorAxis) == 16 && offsetof(AlmanacData, real3) == 24 &&
              offsetof(AlmanacData, real6) == 48 && offsetof(AlmanacData, real7) == 56 &&
              offsetof(AlmanacData, real10) == 80 && offsetof(AlmanacData, word1) == 88);

struct GNDECODER_EXPORT Almanac : public AlmanacData {
    // Every field zero.
    Almanac();

    // Converts an input record: byte1, health and word1 as they are; real1, real3 to real5,
    // real7 and real8 from value1, value6 to value8, value2 and value9; real6 from uint1;
    // semiMajorAxis from value3 unchanged; real9 and real10 from value4 and value5 times 1e-9.
    // (RawAlmBlock's constructor from an almanac converts those last three differently.)
    Almanac& operator=(const almanac& input);

    // 1 when health is 0 and semiMajorAxis lies in [2e7, 3e7] (NaN lies outside); else 0.
    int valid() const;
};

static_assert(sizeof(Almanac) == 96);

class GNDECODER_EXPORT ARawAlmBlock : public ADataBlock, public Almanac {
public:
    // An all-zero almanac.
    ARawAlmBlock();
    // Copies the almanac; the registry name stays the target's.
    ARawAlmBlock& operator=(const ARawAlmBlock& other);
    ~ARawAlmBlock() override;
};

class GNDECODER_EXPORT RawAlmBlock : public ARawAlmBlock {
public:
    // Copies the almanac unchanged when there is one, else keeps it all zero.
    // Status 0x110A, station id 0.
    explicit RawAlmBlock(const Almanac* data = nullptr);
    // Converts an input record as Almanac's assignment does, except that semiMajorAxis is
    // value3 squared and real9 and real10 are value4 and value5 unchanged. A null record keeps
    // the almanac all zero. Status 0x110A, station id 0.
    explicit RawAlmBlock(const almanac* input);
    // Copies the registry name, the almanac, status and station id; no host call.
    RawAlmBlock& operator=(const RawAlmBlock& other);
    ~RawAlmBlock() override;

    // A new block with the same almanac and station id; its status is back at 0x110A.
    NotifyData* Clone() override;
    int Delete() override;
    int Serialize(SOArchive& archive) override;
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

private:
    int status_;
    int stationId_ = 0;
};

#endif  // GNDECODER_NAVIGATION_RAWALMBLOCK_H_
