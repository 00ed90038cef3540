// Broadcast ionosphere parameters: the eight model coefficients of the GPS navigation message
// and the time they were received.
//
// A decoder fills an IONOT, builds an IonoRawBlock from it and hands it on; consumers read it
// through AIonoRawBlock. The block stores the values unchanged and evaluates nothing; apart from
// status and station id it is immutable. It has no byte format.
//
// Thread-safety: as every block, no lock of its own.

#ifndef GNDECODER_NAVIGATION_IONORAWBLOCK_H_
#define GNDECODER_NAVIGATION_IONORAWBLOCK_H_

#include <cstddef>

#include "GnDecoder/Export.h"
#include "GnDecoder/framework/ADataBlock.h"

// The plain input record of an IonoRawBlock; its layout is shared with producers.
struct IONOT {
    double alpha[4];            // returned by a0 to a3
    double beta[4];             // returned by b0 to b3
    unsigned int receivedTime;  // whole seconds
};

static_assert(sizeof(IONOT) == 72);
static_assert(offsetof(IONOT, alpha) == 0 && offsetof(IONOT, beta) == 32 &&
              offsetof(IONOT, receivedTime) == 64);

class GNDECODER_EXPORT AIonoRawBlock : public ADataBlock {
public:
    AIonoRawBlock();
    AIonoRawBlock& operator=(const AIonoRawBlock&) = default;
    ~AIonoRawBlock() override;

    virtual double a0() = 0;
    virtual double a1() = 0;
    virtual double a2() = 0;
    virtual double a3() = 0;
    virtual double b0() = 0;
    virtual double b1() = 0;
    virtual double b2() = 0;
    virtual double b3() = 0;
    // The received time as an unsigned count, never negative.
    virtual double Rtime() = 0;
};

class GNDECODER_EXPORT IonoRawBlock : public AIonoRawBlock {
public:
    // Copies the coefficients and the received time; a null record gives zeros.
    // Status 0x1110, station id 0.
    explicit IonoRawBlock(const IONOT* parameters);
    IonoRawBlock& operator=(const IonoRawBlock& other);
    ~IonoRawBlock() override;

    // A new block from the same parameters and station id, with the status back at 0x1110.
    NotifyData* Clone() override;
    int Delete() override;
    int Serialize(SOArchive& archive) override;
    int BinarySize() override;

    void Release() override;
    int SetStatus(int status) override;
    int GetStatus() override;
    int GetStationID() override;
    int SetStationID(int id) override;
    // Seconds of week of the received time.
    double Sec() override;
    // The received time, as Rtime.
    double RSec() override;

    double a0() override;
    double a1() override;
    double a2() override;
    double a3() override;
    double b0() override;
    double b1() override;
    double b2() override;
    double b3() override;
    double Rtime() override;

private:
    int status_;
    int stationId_ = 0;
    IONOT parameters_;
};

#endif  // GNDECODER_NAVIGATION_IONORAWBLOCK_H_
