// One set of SBAS fast corrections: for up to 51 satellites of the correction mask an
// identifier, a pseudorange correction, a UDRE indicator and a degradation factor indicator,
// with the time of the set, a satellite number, two status values and the reception times of
// the four groups of 13 entries from which each correction's age is derived.
//
// A decoder builds a WAASData from the time, the satellite number and the group times, sets
// the message and working values, appends the entries with Add and hands the block on;
// consumers read it through AWAASData. Entries are numbered from 0 in the order appended and
// are never removed. An entry index outside 0 to 50, or one not yet appended, reads as the
// initial value (-1 or -1.0). The block has no byte format.
//
// Thread-safety: as every block, no lock of its own.

#ifndef GNDECODER_STATUS_WAASDATA_H_
#define GNDECODER_STATUS_WAASDATA_H_

#include "GnDecoder/Export.h"
#include "GnDecoder/framework/ADataBlock.h"

class GNDECODER_EXPORT AWAASData : public ADataBlock {
public:
    static constexpr int kCapacity = 51;
    static constexpr int kGroups = 4;
    // Entries per group: 0-12, 13-25, 26-38, and 39 onwards.
    static constexpr int kGroupSize = 13;

    AWAASData();
    AWAASData& operator=(const AWAASData&) = default;
    ~AWAASData() override;

    virtual int Sat() = 0;
    virtual int Message() = 0;
    virtual int Working() = 0;
    // The number of entries appended.
    virtual int NumSat() = 0;
    // The pseudorange correction of the entry.
    virtual double Prc(int entry) = 0;
    virtual int Udre(int entry) = 0;
    // The satellite identifier of the entry.
    virtual int Id(int entry) = 0;
    // The degradation factor indicator of the entry.
    virtual int DegF(int entry) = 0;
    // The time of the set minus the reception time of the entry's group: the first group below
    // 13 (negative indices included), the fourth from 39 on. Neither clamped nor made absolute.
    virtual double GetDelay(int entry) = 0;
};

class GNDECODER_EXPORT WAASData : public AWAASData {
public:
    // Copies the four group times (a null pointer gives 0.0 for each). Message and working -1,
    // no entries, status 0x1113, station id -1.
    WAASData(double time, int satellite, const double* groupTimes);
    WAASData& operator=(const WAASData& other);
    ~WAASData() override;

    void SetMessage(int message);
    void SetWorking(int working);
    // Appends one entry; ignored when 51 entries are present.
    void Add(int id, int udre, double correction, int degradation);

    // A new block from the same time, satellite, group times, message, working, station id and
    // entries; the status is back at 0x1113.
    NotifyData* Clone() override;
    // Releases the block; returns 1.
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
    // The time of the set.
    double RSec() override;

    int Sat() override;
    int Message() override;
    int Working() override;
    int NumSat() override;
    double Prc(int entry) override;
    int Udre(int entry) override;
    int Id(int entry) override;
    int DegF(int entry) override;
    double GetDelay(int entry) override;

private:
    int status_;
    int stationId_ = -1;
    double time_;
    int satellite_;
    int message_ = -1;
    int working_ = -1;
    int numEntries_ = 0;
    double corrections_[kCapacity];
    int ids_[kCapacity];
    int udres_[kCapacity];
    int degradations_[kCapacity];
    double groupTimes_[kGroups] = {};
};

#endif  // GNDECODER_STATUS_WAASDATA_H_
