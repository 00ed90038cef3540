// Broadcast GPS-to-UTC parameters: offset and drift, their reference time and week, and the
// leap-second terms, with the time they were received.
//
// A decoder fills a UTCT, builds a UTCTimeBlock from it (or only the leap seconds from an
// integer) and hands it on; consumers read it through AUTCTimeBlock. The block widens a
// reference week below 1000 by 1024 once, at construction from a UTCT; otherwise it stores the
// values unchanged. It has no byte format.
//
// Thread-safety: as every block, no lock of its own.

#ifndef GNDECODER_NAVIGATION_UTCTIMEBLOCK_H_
#define GNDECODER_NAVIGATION_UTCTIMEBLOCK_H_

#include <cstddef>

#include "GnDecoder/Export.h"
#include "GnDecoder/framework/ADataBlock.h"

// The plain input record of a UTCTimeBlock; its layout is shared with producers.
struct UTCT {
    double offset;          // A0, seconds
    double drift;           // A1, seconds per second
    double referenceTime;   // t_ot, seconds of week
    int referenceWeek;      // WN_t as received (possibly modulo 1024)
    int leapSeconds;        // delta t_LS
    int changeWeek;         // WN_LSF
    int changeDay;          // DN
    int changeLeapSeconds;  // delta t_LSF
    int receivedTime;       // whole seconds
};

static_assert(sizeof(UTCT) == 48);
static_assert(offsetof(UTCT, offset) == 0 && offsetof(UTCT, drift) == 8 &&
              offsetof(UTCT, referenceTime) == 16 && offsetof(UTCT, referenceWeek) == 24 &&
              offsetof(UTCT, leapSeconds) == 28 && offsetof(UTCT, changeWeek) == 32 &&
              offsetof(UTCT, changeDay) == 36 && offsetof(UTCT, changeLeapSeconds) == 40 &&
              offsetof(UTCT, receivedTime) == 44);

class GNDECODER_EXPORT AUTCTimeBlock : public ADataBlock {
public:
    AUTCTimeBlock();
    AUTCTimeBlock& operator=(const AUTCTimeBlock&) = default;
    ~AUTCTimeBlock() override;

    virtual double Offset() = 0;
    virtual double Drift() = 0;
    virtual double ReferenceTime() = 0;
    // The reference week, widened at construction.
    virtual int ReferenceWeek() = 0;
    virtual int LeapSeconds() = 0;
    virtual int ChangeLeapSeconds() = 0;
    virtual int ChangeWeek() = 0;
    virtual int ChangeDay() = 0;
    virtual int ReceivedTime() = 0;
};

class GNDECODER_EXPORT UTCTimeBlock : public AUTCTimeBlock {
public:
    // Only the leap seconds; every other value 0. Status 0x110B, station id 0.
    explicit UTCTimeBlock(int leapSeconds);
    // Copies the record, widening a reference week below 1000 by 1024; a null record gives
    // zeros. Status 0x110B, station id 0.
    explicit UTCTimeBlock(const UTCT* parameters);
    UTCTimeBlock& operator=(const UTCTimeBlock& other);
    ~UTCTimeBlock() override;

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
    // Seconds of week of the received time, with its sign.
    double Sec() override;
    // The received time.
    double RSec() override;

    double Offset() override;
    double Drift() override;
    double ReferenceTime() override;
    int ReferenceWeek() override;
    int LeapSeconds() override;
    int ChangeLeapSeconds() override;
    int ChangeWeek() override;
    int ChangeDay() override;
    int ReceivedTime() override;

private:
    int status_;
    int stationId_ = 0;
    double offset_ = 0.0;
    double drift_ = 0.0;
    double referenceTime_ = 0.0;
    int referenceWeek_ = 0;
    int leapSeconds_ = 0;
    int changeLeapSeconds_ = 0;
    int changeWeek_ = 0;
    int changeDay_ = 0;
    int receivedTime_ = 0;
};

#endif  // GNDECODER_NAVIGATION_UTCTIMEBLOCK_H_
