// The broadcast ephemeris of one GPS satellite: a record of Keplerian orbit and clock
// parameters, carried from the decoder that collected it to any consumer.
//
// A decoder fills a KeplerData, builds a RawEphBlock from it (or writes the record in place
// through GetKepler) and hands it on; consumers read the record in place through
// ARawEphBlock::GetKepler. The block computes nothing: it stores, copies and archives the record
// and carries one flag for consumers, "ignore local time", which only RawEphBlock itself
// offers and which is not archived. The block has a byte format (Serialize, BinarySize).
//
// Thread-safety: as every block, no lock of its own.

#ifndef GNDECODER_NAVIGATION_RAWEPHBLOCK_H_
#define GNDECODER_NAVIGATION_RAWEPHBLOCK_H_

#include <cstddef>

#include "GnDecoder/Export.h"
#include "GnDecoder/framework/ADataBlock.h"

// The ephemeris record. Producers fill it and consumers read it in place, so its order, widths
// and 4-byte packing are shared with them (a double may start at a multiple of 4 that is not
// a multiple of 8). The library gives the fields no meaning: it copies, zeroes and archives
// them. A default-constructed record is all zero.
// Read its doubles by value: a reference or pointer to a misaligned double is undefined
// behaviour (sanitizers report it), so pass `double x = eph.real1`, not `const double&`.
#pragma pack(push, 4)
struct KeplerData {
    int int1 = 0;
    int int2 = 0;
    double real1 = 0.0;
    double real2 = 0.0;
    double real3 = 0.0;
    double real4 = 0.0;
    double real5 = 0.0;
    double real6 = 0.0;
    double real7 = 0.0;
    double real8 = 0.0;
    double real9 = 0.0;
    double real10 = 0.0;
    double real11 = 0.0;
    double real12 = 0.0;
    double real13 = 0.0;
    double real14 = 0.0;
    double real15 = 0.0;
    double real16 = 0.0;
    double real17 = 0.0;
    double real18 = 0.0;
    double real19 = 0.0;
    double real20 = 0.0;
    int int3 = 0;
    double real21 = 0.0;
    int int4 = 0;
    int int5 = 0;
    int int6 = 0;
    int int7 = 0;
    double real22 = 0.0;
};
#pragma pack(pop)

static_assert(sizeof(KeplerData) == 204);
static_assert(offsetof(KeplerData, int1) == 0 && offsetof(KeplerData, int2) == 4 &&
              offsetof(KeplerData, real1) == 8 && offsetof(KeplerData, real20) == 160 &&
              offsetof(KeplerData, int3) == 168 && offsetof(KeplerData, real21) == 172 &&
              offsetof(KeplerData, int4) == 180 && offsetof(KeplerData, int5) == 184 &&
              offsetof(KeplerData, int6) == 188 && offsetof(KeplerData, int7) == 192 &&
              offsetof(KeplerData, real22) == 196);

// A record of 268 bytes that producers exchange among themselves; no block holds or reads one.
// Only whole-record copies are offered.
struct KeplerParam {
    unsigned char bytes[268];
};

static_assert(sizeof(KeplerParam) == 268);

class GNDECODER_EXPORT ARawEphBlock : public ADataBlock, public KeplerData {
public:
    // An all-zero record.
    ARawEphBlock();
    // Copies the record; the registry name stays the target's.
    ARawEphBlock& operator=(const ARawEphBlock& other);
    ~ARawEphBlock() override;

    // The block's own record; writing through the pointer changes the block.
    virtual KeplerData* GetKepler() = 0;
};

class GNDECODER_EXPORT RawEphBlock : public ARawEphBlock {
public:
    // Copies the record when there is one, else keeps it all zero. The block keeps no pointer
    // to the argument. Status 0x1108, station id 0, ignore-local-time false.
    explicit RawEphBlock(const KeplerData* kepler = nullptr);
    // Copies the registry name, the record, status, station id and flag; no host call.
    RawEphBlock& operator=(const RawEphBlock& other);
    ~RawEphBlock() override;

    // A new block with the same record, station id and flag; its status is back at 0x1108.
    NotifyData* Clone() override;
    int Delete() override;
    // The record: the envelope, the record's fields in order, then station id and status. The
    // flag is not part of it. Loads versions 0 (no payload, nothing changes) and 1.
    int Serialize(SOArchive& archive) override;
    // 242: room for the 222-byte record with some to spare.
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

    KeplerData* GetKepler() override;

    // Whether consumers should ignore the local time; the library only carries it.
    virtual void SetIgnoreLocalTime(bool ignore);
    virtual bool GetIgnoreLocalTime() const;

private:
    int status_;
    int stationId_ = 0;
    bool ignoreLocalTime_ = false;
};

#endif  // GNDECODER_NAVIGATION_RAWEPHBLOCK_H_
