// The compact view of an observation epoch.
//
// ObsData addresses an epoch with narrow types: satellite indices as unsigned 8-bit values,
// the week as an unsigned 16-bit value, and observations by frequency number instead of by
// signal type:
//   - frequency 1: the C1 band;
//   - frequency 2: the L2C band when the epoch's L2C-with-legacy-fallback flag is set and the
//     satellite has L2C data, otherwise the legacy L2 band (for reading and writing alike);
//   - frequency 3: the legacy L2 band, always.
// Every observation block offers this view (ARawObsBlock derives from it), and the
// quality-processed interface extends it. The compact operations ignore the number of
// satellites and record no signal type in the epoch's mode table, so values written here are
// not carried by an epoch's Clone.
//
// Satellite indices run 0 to 23, issue-of-data identifiers 0 to 64 and position components 0
// to 2. Outside these ranges a read gives 0 (a position read a pointer to three zeros) and a
// write is ignored: no call reaches other storage.
//
// Thread-safety: as the block behind it; no lock of its own.

#ifndef GNDECODER_OBSERVATIONS_OBSDATA_H_
#define GNDECODER_OBSERVATIONS_OBSDATA_H_

#include "GnDecoder/Export.h"

class GNDECODER_EXPORT ObsData {
public:
    ObsData() = default;
    ObsData(const ObsData&) = default;
    ObsData& operator=(const ObsData&) = default;
    // Destroys the whole block.
    virtual ~ObsData();

    // The low 16 bits of the week.
    virtual unsigned short week() const = 0;
    // Stores the value as the week (upper bits 0).
    virtual void weekW(unsigned short week) = 0;
    // Seconds of week.
    virtual double recTime() const = 0;
    virtual void recTimeW(double seconds) = 0;
    // The low 8 bits of the number of satellites.
    virtual unsigned char numSat() const = 0;
    // A value above 24 stores 0.
    virtual void numSatW(unsigned char count) = 0;
    virtual unsigned char satId(unsigned char i) const = 0;
    virtual void satIdW(unsigned char i, unsigned char id) = 0;
    virtual double rawRange(unsigned char i) const = 0;
    virtual void rawRangeW(unsigned char i, double value) = 0;
    virtual double code1(unsigned char i) const = 0;
    virtual void code1W(unsigned char i, double value) = 0;
    virtual double code2(unsigned char i) const = 0;
    virtual void code2W(unsigned char i, double value) = 0;
    virtual double code3(unsigned char i) const = 0;
    virtual void code3W(unsigned char i, double value) = 0;
    virtual double phase1(unsigned char i) const = 0;
    virtual void phase1W(unsigned char i, double value) = 0;
    virtual double phase2(unsigned char i) const = 0;
    virtual void phase2W(unsigned char i, double value) = 0;
    virtual double phase3(unsigned char i) const = 0;
    virtual void phase3W(unsigned char i, double value) = 0;
    // The low 8 bits of the loss-of-lock indicator.
    virtual unsigned char lli1(unsigned char i) const = 0;
    // Stores the value, widened without sign.
    virtual void lli1W(unsigned char i, unsigned char value) = 0;
    virtual unsigned char lli2(unsigned char i) const = 0;
    virtual void lli2W(unsigned char i, unsigned char value) = 0;
    virtual unsigned char lli3(unsigned char i) const = 0;
    virtual void lli3W(unsigned char i, unsigned char value) = 0;
    virtual float snr1(unsigned char i) const = 0;
    virtual void snr1W(unsigned char i, float value) = 0;
    virtual float snr2(unsigned char i) const = 0;
    virtual void snr2W(unsigned char i, float value) = 0;
    virtual float snr3(unsigned char i) const = 0;
    virtual void snr3W(unsigned char i, float value) = 0;
    // Position component k (0 X, 1 Y, 2 Z).
    virtual double xecf(unsigned char i, int k) const = 0;
    // The block's own X, Y, Z of satellite i.
    virtual const double* xecf(unsigned char i) const = 0;
    virtual void xecfW(unsigned char i, int k, double value) = 0;
    // Copies three values into X, Y, Z.
    virtual void xecfW(unsigned char i, const double* position) = 0;
    // Always 0.0: the epoch keeps no value here.
    virtual float doppler(unsigned char i) const = 0;
    // Does nothing.
    virtual void dopplerW(unsigned char i, float value) = 0;
    // Always an empty string.
    virtual const char* pointNo() const = 0;
    // Does nothing.
    virtual void pointNoW(const char* pointNo) = 0;
    // The low 16 bits of the flags.
    virtual unsigned short flags() const = 0;
    // Stores the value as the flags (upper 16 bits 0).
    virtual void flagsW(unsigned short flags) = 0;
    // The low 8 bits of the issue of data of satellite identifier `id`.
    virtual unsigned char iode(unsigned char id) const = 0;
    // Stores the value, widened without sign, for satellite identifier `id`.
    virtual void iodeW(unsigned char id, unsigned char value) = 0;
    virtual float refDelay() const = 0;
    virtual void refDelayW(float value) = 0;
};

#endif  // GNDECODER_OBSERVATIONS_OBSDATA_H_
