// The observation epoch: everything a receiver measured at one instant.
//
// An epoch holds a header (GPS week and seconds, clock values, counts, flags) and, for up to
// 24 satellite indices, the satellite's identifier, elevation, azimuth, position and raw
// range plus, for each of the five storage bands, a code pseudorange, a carrier phase, a
// Doppler value, a signal-to-noise value and a loss-of-lock indicator. All tables are inline;
// the block owns no heap memory besides its registry name.
//
// A decoder fills a RawObsBlock through its write operations: header values, the list of
// available signal types, per satellite index the satellite values and observations, and the
// number of satellites last. Consumers read it through ARawObsBlock (or the compact ObsData
// view). Reads check a satellite index against the number of satellites and give a neutral
// value (0, 0.0, 255 or ObsNone) out of range; writes accept indices 0 to 23 whatever the
// count and ignore anything else. The first signal type written into a band of a satellite
// index is remembered in the mode table; Clone carries per-band values only through it.
//
// Example:
//   auto* epoch = new RawObsBlock();
//   const ObsType types[] = {ObsC1, ObsP2};
//   epoch->WeekWrite(2300);
//   epoch->AvailFreqTypesWrite(2, types);
//   epoch->IdWrite(0, 17);
//   epoch->CodeWrite(0, ObsC1, 2.1e7);
//   epoch->NumSatWrite(1);
//   ...
//   epoch->Release();
//
// Thread-safety: no lock of its own; callers that share a block synchronise access to it.

#ifndef GNDECODER_OBSERVATIONS_RAWOBSBLOCK_H_
#define GNDECODER_OBSERVATIONS_RAWOBSBLOCK_H_

#include "GnDecoder/Export.h"
#include "GnDecoder/framework/ADataBlock.h"
#include "GnDecoder/observations/ObsData.h"
#include "GnDecoder/observations/ObsTypes.h"

namespace gn::detail {

inline constexpr int kEpochSatellites = 24;
inline constexpr int kEpochObsTypes = 5;
inline constexpr int kEpochIodeEntries = 65;

// The whole state of an observation epoch, in the order in which RawObsBlock has always laid
// it out: one object, so that reset, copy and removal of a satellite each treat every field.
// Plain data without padding rules of its own; RawObsBlock's layout is asserted beside it.
struct RawObsEpoch {
    bool c1ClockErrorValid;
    double c1ClockError;
    bool p1ClockErrorValid;
    double p1ClockError;
    int status;
    int stationId;
    int numSat;
    int numFreq;
    ObsType availFreqTypes[kEpochObsTypes];
    double secondsOfWeek;
    double clockOffset;
    double gpsToGloOffset;
    int raimInfo;
    unsigned char epoHeaderFlags;
    int week;
    unsigned int flags;
    float refDelay;
    unsigned char ids[kEpochSatellites];
    int lli[kEpochSatellites][gn::kBandCount];
    double elevations[kEpochSatellites];
    double azimuths[kEpochSatellites];
    unsigned char svFlags[kEpochSatellites];
    float snr[kEpochSatellites][gn::kBandCount];
    int freqIds[kEpochSatellites];
    double code[kEpochSatellites][gn::kBandCount];
    double phase[kEpochSatellites][gn::kBandCount];
    double doppler[kEpochSatellites][gn::kBandCount];
    int reserved[kEpochSatellites];
    double positions[kEpochSatellites][3];
    double rawRanges[kEpochSatellites];
    int iode[kEpochIodeEntries];
    ObsType modes[kEpochSatellites][gn::kBandCount];
    bool corrected[gn::kBandCount];
    bool useL2CWithLegacyFallback;
};

}  // namespace gn::detail

// The read interface of an observation epoch. `i` is a satellite index, in range for a read
// when 0 <= i < NumSat(); `t` is usable when it is 0 to 19 and has a storage band.
class GNDECODER_EXPORT ARawObsBlock : public virtual ADataBlock, public virtual ObsData {
public:
    ARawObsBlock();
    // Assigns nothing: the base parts are assigned once, by the most derived class.
    ARawObsBlock& operator=(const ARawObsBlock& other);
    ~ARawObsBlock() override;

    // Removes the first satellite whose identifier equals `id`.
    virtual void Rem(int id) = 0;
    virtual double ClockOffset() = 0;
    virtual int Week() = 0;
    virtual int NumSat() = 0;
    // The number of available signal types as stored; list readers stop at 5 entries.
    virtual int NumFreq() = 0;
    virtual double GpsToGloOffset() = 0;
    virtual int RaimInfo() = 0;
    virtual unsigned char EpoHeaderFlags() = 0;
    // The block's own five-entry list (not a copy), valid while the block lives.
    virtual ObsType* AvailFreqTypes() = 0;
    virtual bool UseL2CWithLegacyFallback() = 0;
    // The corrected flag of the band of `t`; false when `t` is not usable.
    virtual bool IsCorrected(ObsType t) = 0;
    // The fallback flag is set and L2CDataAvailable(i).
    virtual bool IsL2CUsed(int i) = 0;
    // The first L2C type of the availability list has a code or phase value for `i` that is
    // neither 0.0 nor NaN.
    virtual bool L2CDataAvailable(int i) const = 0;
    // The mode entry of band C1 as stored (-1 when never written); ObsNone out of range.
    virtual ObsType GetObsTypeOfFreq1(int i) = 0;
    // The mode entry of the second-frequency band (L2C when used, else L2); ObsNone out of
    // range.
    virtual ObsType GetObsTypeOfFreq2(int i) = 0;
    // The band of `t`, 0 to 4; 6 when `t` is not usable.
    virtual int GetArrayIndexOfObsType(ObsType t) = 0;
    virtual int FreqIdRead(int i) = 0;
    virtual int IdRead(int i) = 0;
    virtual double EleRead(int i) = 0;
    virtual double AziRead(int i) = 0;
    virtual unsigned char SvFlags(int i) = 0;
    // The signal type that first wrote the band of `t`; ObsNone out of range or when unset.
    virtual ObsType ModeRead(int i, ObsType t) = 0;
    // 255 out of range.
    virtual int LliRead(int i, ObsType t) = 0;
    virtual float SNRRead(int i, ObsType t) = 0;
    virtual double CodeRead(int i, ObsType t) const = 0;
    virtual double PhaseRead(int i, ObsType t) const = 0;
    virtual double DopplerRead(int i, ObsType t) = 0;
    // The C1 band's Doppler of any index 0 to 23, whatever the number of satellites.
    virtual double DopplerReadOfFreq1(int i) = 0;
    // The second-frequency band's Doppler, with the index rule of DopplerReadOfFreq1.
    virtual double DopplerReadOfFreq2(int i) = 0;
    // Always writes the stored clock error into `value`; returns its valid flag.
    virtual bool ClockErrorGpsC1(double& value) const = 0;
    virtual bool ClockErrorGpsP1(double& value) const = 0;
    // The same stored pairs as the GPS queries.
    virtual bool ClockErrorGlnC1(double& value) const = 0;
    virtual bool ClockErrorGlnP1(double& value) const = 0;
};

class GNDECODER_EXPORT RawObsBlock : public ARawObsBlock {
public:
    static constexpr int kMaxSatellites = gn::detail::kEpochSatellites;
    static constexpr int kMaxObsTypes = gn::detail::kEpochObsTypes;
    static constexpr int kIodeEntries = gn::detail::kEpochIodeEntries;  // by identifier 0 to 64

    // An empty epoch: every field at its reset value, status 0x1106.
    RawObsBlock();
    // An empty epoch, then a copy of `source` (none when null): a RawObsBlock source (or one
    // derived from it) copies itself in with Clone(RawObsBlock*); any other implementation
    // gives only station id, number of types, seconds, week, clock offset, the low 16 bits of
    // the flags and the reference delay, and no satellites.
    explicit RawObsBlock(ARawObsBlock* source);
    // Copies every field, mode table and reserved words included; the registry name only when
    // this object is a RawObsBlock itself.
    RawObsBlock& operator=(const RawObsBlock& other);
    ~RawObsBlock() override;

    // A new block filled with Clone(RawObsBlock*).
    NotifyData* Clone() override;
    int Delete() override;
    // Stores (mode other than 0) or loads (mode 0) the epoch record, version 2 written and
    // versions 0 to 2 read. Returns 1 for a whole record; 0 when it did not fit, or for a
    // refused or truncated record, which leaves the block as it was. Loading leaves the mode
    // table and the corrected flags alone.
    int Serialize(SOArchive& archive) override;
    // 366 + 234 per satellite.
    int BinarySize() override;

    void Release() override;
    // Returns the value.
    int SetStatus(int status) override;
    int GetStatus() override;
    int GetStationID() override;
    int SetStationID(int id) override;
    // Seconds of week.
    double Sec() override;
    // week * 604800 + seconds when the week is above 400, else 0.0.
    double RSec() override;

    void Rem(int id) override;
    double ClockOffset() override;
    int Week() override;
    int NumSat() override;
    int NumFreq() override;
    double GpsToGloOffset() override;
    int RaimInfo() override;
    unsigned char EpoHeaderFlags() override;
    ObsType* AvailFreqTypes() override;
    bool UseL2CWithLegacyFallback() override;
    bool IsCorrected(ObsType t) override;
    bool IsL2CUsed(int i) override;
    bool L2CDataAvailable(int i) const override;
    ObsType GetObsTypeOfFreq1(int i) override;
    ObsType GetObsTypeOfFreq2(int i) override;
    int GetArrayIndexOfObsType(ObsType t) override;
    int FreqIdRead(int i) override;
    int IdRead(int i) override;
    double EleRead(int i) override;
    double AziRead(int i) override;
    unsigned char SvFlags(int i) override;
    ObsType ModeRead(int i, ObsType t) override;
    int LliRead(int i, ObsType t) override;
    float SNRRead(int i, ObsType t) override;
    double CodeRead(int i, ObsType t) const override;
    double PhaseRead(int i, ObsType t) const override;
    double DopplerRead(int i, ObsType t) override;
    double DopplerReadOfFreq1(int i) override;
    double DopplerReadOfFreq2(int i) override;
    bool ClockErrorGpsC1(double& value) const override;
    bool ClockErrorGpsP1(double& value) const override;
    bool ClockErrorGlnC1(double& value) const override;
    bool ClockErrorGlnP1(double& value) const override;

    // The write operations. A satellite index is accepted from 0 to 23 whatever the number of
    // satellites; an out-of-range index or an unusable signal type changes nothing.
    virtual void SetL2CsWithLegacyFallback(bool use);
    virtual void SecWrite(double seconds);
    // Splits a full time into week and seconds of week, the seconds rounded to 0.00001 s.
    // A time whose week does not fit 32 bits (or is not finite) stores the nearest
    // representable week (0 for NaN).
    virtual void RSecWrite(double fullTime);
    virtual void ClockOffsetWrite(double offset);
    virtual void WeekWrite(int week);
    virtual void GpsToGloOffsetWrite(double offset);
    virtual void RaimInfoWrite(int info);
    virtual void EpoHeaderFlagsWrite(unsigned char flags);
    // Stores the count (above 5: 5; negative: 0) and copies that many entries of `types`;
    // later entries keep their contents.
    virtual void AvailFreqTypesWrite(int count, const ObsType* types);
    // A count above 24 stores 0, a negative count 0.
    virtual void NumSatWrite(int count);
    // Stores the low 8 bits.
    virtual void IdWrite(int i, int id);
    virtual void EleWrite(int i, double elevation);
    virtual void AziWrite(int i, double azimuth);
    virtual void SvFlagsWrite(int i, unsigned char flags);
    // The per-band writes store the value, then record `t` as the band's mode (ModeWrite).
    virtual void LliWrite(int i, ObsType t, int value);
    virtual void SNRWrite(int i, ObsType t, float value);
    virtual void CodeWrite(int i, ObsType t, double value);
    virtual void PhaseWrite(int i, ObsType t, double value);
    virtual void DopplerWrite(int i, ObsType t, double value);
    virtual void FreqIdWrite(int i, int freqId);
    // Sets the corrected flag of the band of `t`; false, changing nothing, when `t` is not
    // usable.
    virtual bool CorrectedWrite(ObsType t);

protected:
    // Stores `t` as the mode of band `f` of satellite `i` while that entry is still unset.
    virtual void ModeWrite(int i, FreqType f, ObsType t);

public:
    unsigned short week() const override;
    void weekW(unsigned short week) override;
    double recTime() const override;
    void recTimeW(double seconds) override;
    unsigned char numSat() const override;
    void numSatW(unsigned char count) override;
    unsigned char satId(unsigned char i) const override;
    void satIdW(unsigned char i, unsigned char id) override;
    double rawRange(unsigned char i) const override;
    void rawRangeW(unsigned char i, double value) override;
    double code1(unsigned char i) const override;
    void code1W(unsigned char i, double value) override;
    double code2(unsigned char i) const override;
    void code2W(unsigned char i, double value) override;
    double code3(unsigned char i) const override;
    void code3W(unsigned char i, double value) override;
    double phase1(unsigned char i) const override;
    void phase1W(unsigned char i, double value) override;
    double phase2(unsigned char i) const override;
    void phase2W(unsigned char i, double value) override;
    double phase3(unsigned char i) const override;
    void phase3W(unsigned char i, double value) override;
    unsigned char lli1(unsigned char i) const override;
    void lli1W(unsigned char i, unsigned char value) override;
    unsigned char lli2(unsigned char i) const override;
    void lli2W(unsigned char i, unsigned char value) override;
    unsigned char lli3(unsigned char i) const override;
    void lli3W(unsigned char i, unsigned char value) override;
    float snr1(unsigned char i) const override;
    void snr1W(unsigned char i, float value) override;
    float snr2(unsigned char i) const override;
    void snr2W(unsigned char i, float value) override;
    float snr3(unsigned char i) const override;
    void snr3W(unsigned char i, float value) override;
    double xecf(unsigned char i, int k) const override;
    const double* xecf(unsigned char i) const override;
    void xecfW(unsigned char i, int k, double value) override;
    void xecfW(unsigned char i, const double* position) override;
    float doppler(unsigned char i) const override;
    void dopplerW(unsigned char i, float value) override;
    const char* pointNo() const override;
    void pointNoW(const char* pointNo) override;
    unsigned short flags() const override;
    void flagsW(unsigned short flags) override;
    unsigned char iode(unsigned char id) const override;
    void iodeW(unsigned char id, unsigned char value) override;
    float refDelay() const override;
    void refDelayW(float value) override;

    // The band of `t` (0 to 19): FreqNone for types without storage and any other value.
    static FreqType GetFreqTypeFromObsType(ObsType t);

    // Copies this epoch into `destination` (never null) through the destination's virtual
    // operations, without resetting it first: header values, the availability list, the low
    // 16 bits of the flags, corrected flags, and per satellite up to the count its values,
    // the per-band values of each listed type under its recorded mode, position, raw range
    // and issue of data; then status, count, clock errors and the fallback flag. Not carried:
    // reserved words, per-band values of bands without a recorded mode, entries beyond the
    // count, the upper 16 bits of the flags. Returns `destination`.
    NotifyData* Clone(RawObsBlock* destination);

    // Removes the satellite at `index` (ignored outside 0 to NumSat() - 1), moving the later
    // entries of every satellite table (modes included) down by one. The issue-of-data table,
    // indexed by identifier, stays as it is.
    void RemItem(int index);

    // Removes every satellite of `block` when the first three entries of its availability
    // list hold neither ObsC1 nor ObsP1, or, with `requireL2`, no ObsP2.
    static void CleanRawObsBlock(RawObsBlock& block, bool requireL2);

protected:
    // Band of each signal type 0 to 19.
    static const FreqType FreqTypeFromObsType[gn::kObsTypeCount];

    // Sets every field to its reset value.
    void ZeroInit();

private:
    // Number of satellites and of list entries as readers see them: 0 to 24 and 0 to 5.
    int SatelliteCount() const;
    int ListCount() const;
    bool Readable(int i) const;
    // The band chosen for the second frequency of `i`: L2C when used, else L2.
    FreqType SecondBand(int i) const;
    // Storage band of compact frequency 1, 2 or 3.
    FreqType CompactBand(unsigned char i, int frequency) const;
    // Element `element` of the position table seen as one sequence of 72 values; 72 and 73
    // are the raw ranges of satellite indices 0 and 1 (as the stored record lays them out).
    double& PositionElement(int element);
    void CopySatelliteInto(RawObsBlock* destination, int i, int types);

    gn::detail::RawObsEpoch epoch_;
};

#endif  // GNDECODER_OBSERVATIONS_RAWOBSBLOCK_H_
