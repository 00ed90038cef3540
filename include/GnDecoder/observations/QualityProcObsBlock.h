// Quality-processed observation epochs: an observation epoch plus, per satellite slot, the
// results of a carrier-phase ambiguity processing step (NW, NC and NL1 ambiguities with their
// variances, an NW chi-square value, count and seconds) and one receiver clock value.
//
// A processing stage builds a QualityProcObsBlock from an ordinary epoch, writes the results
// and passes it on. Consumers read the observations through the ordinary observation
// interfaces and the results through AQualityProcObsBlock, reached by a checked cast:
//   auto* results = dynamic_cast<AQualityProcObsBlock*>(block);
// Slot i of every result array belongs to the satellite in slot i of the epoch; removing a
// satellite keeps them aligned. The block computes nothing itself. Result slots run 0 to 23:
// a read of another slot gives 0, a write to one is ignored.
//
// Thread-safety: no lock of its own; callers that share a block synchronise access to it.

#ifndef GNDECODER_OBSERVATIONS_QUALITYPROCOBSBLOCK_H_
#define GNDECODER_OBSERVATIONS_QUALITYPROCOBSBLOCK_H_

#include "GnDecoder/Export.h"
#include "GnDecoder/observations/ObsData.h"
#include "GnDecoder/observations/RawObsBlock.h"

// The ambiguity results of an epoch, by satellite slot.
class GNDECODER_EXPORT QualityResults {
public:
    QualityResults() = default;
    QualityResults(const QualityResults&) = default;
    QualityResults& operator=(const QualityResults&) = default;
    virtual ~QualityResults();

    virtual double ambNW(unsigned char slot) const = 0;
    virtual void ambNWW(unsigned char slot, double value) = 0;
    virtual double variNW(unsigned char slot) const = 0;
    virtual void variNWW(unsigned char slot, double value) = 0;
    virtual double chi2NW(unsigned char slot) const = 0;
    virtual void chi2NWW(unsigned char slot, double value) = 0;
    virtual unsigned int numNW(unsigned char slot) const = 0;
    virtual void numNWW(unsigned char slot, unsigned int value) = 0;
    virtual double secsNW(unsigned char slot) const = 0;
    virtual void secsNWW(unsigned char slot, double value) = 0;
    virtual double ambNC(unsigned char slot) const = 0;
    virtual void ambNCW(unsigned char slot, double value) = 0;
    virtual double variNC(unsigned char slot) const = 0;
    virtual void variNCW(unsigned char slot, double value) = 0;
    virtual double ambNL1(unsigned char slot) const = 0;
    virtual void ambNL1W(unsigned char slot, double value) = 0;
    virtual double variNL1(unsigned char slot) const = 0;
    virtual void variNL1W(unsigned char slot, double value) = 0;
    virtual double rcvClock() const = 0;
    virtual void rcvClockW(double value) = 0;
};

// The compact epoch view joined with the results.
class GNDECODER_EXPORT QualityProcessedObsData : public virtual ObsData,
                                                 public virtual QualityResults {};

// What consumers of quality-processed epochs use. Not a data block: it has no registry part.
class GNDECODER_EXPORT AQualityProcObsBlock : public virtual QualityProcessedObsData {
public:
    AQualityProcObsBlock() = default;
    AQualityProcObsBlock(const AQualityProcObsBlock&) = default;
    AQualityProcObsBlock& operator=(const AQualityProcObsBlock&) = default;
    ~AQualityProcObsBlock() override;
};

class GNDECODER_EXPORT QualityProcObsBlock : public virtual RawObsBlock,
                                             public virtual AQualityProcObsBlock {
public:
    // An empty epoch with every result 0, registered as "QualityProcessedObsBlock"; the status
    // is the observation code 0x1106.
    QualityProcObsBlock();
    // The epoch part built from `source` (never null) as RawObsBlock(ARawObsBlock*) does; the
    // results 0.
    explicit QualityProcObsBlock(ARawObsBlock* source);
    // The registry name and the epoch part only when this object is a QualityProcObsBlock
    // itself; the results always.
    QualityProcObsBlock& operator=(const QualityProcObsBlock& other);
    ~QualityProcObsBlock() override;

    // A new block with all 24 slots of every result and the receiver clock, its epoch part
    // filled by RawObsBlock::Clone(RawObsBlock*).
    NotifyData* Clone() override;
    int Delete() override;
    // The epoch record followed by the quality record (version 3 written, 0 to 3 read).
    // Returns 1 only when both were stored or loaded whole. A failed epoch record fails the
    // whole and the quality record is then not read; a refused or truncated quality record
    // after a good epoch record returns 0 with the epoch part loaded and the results as they
    // were.
    int Serialize(SOArchive& archive) override;
    // The epoch record's size plus 18 + 68 per satellite.
    int BinarySize() override;
    void Release() override;

    // Removes the first satellite with identifier `id` from the epoch and from every result
    // array; the receiver clock stays.
    void Rem(int id) override;

    // Accepts the flag and changes nothing.
    void RemoveDoubleL1Frequency(bool remove);

    double ambNW(unsigned char slot) const override;
    void ambNWW(unsigned char slot, double value) override;
    double variNW(unsigned char slot) const override;
    void variNWW(unsigned char slot, double value) override;
    double chi2NW(unsigned char slot) const override;
    void chi2NWW(unsigned char slot, double value) override;
    unsigned int numNW(unsigned char slot) const override;
    void numNWW(unsigned char slot, unsigned int value) override;
    double secsNW(unsigned char slot) const override;
    void secsNWW(unsigned char slot, double value) override;
    double ambNC(unsigned char slot) const override;
    void ambNCW(unsigned char slot, double value) override;
    double variNC(unsigned char slot) const override;
    void variNCW(unsigned char slot, double value) override;
    double ambNL1(unsigned char slot) const override;
    void ambNL1W(unsigned char slot, double value) override;
    double variNL1(unsigned char slot) const override;
    void variNL1W(unsigned char slot, double value) override;
    double rcvClock() const override;
    void rcvClockW(double value) override;

private:
    void ZeroResults();
    void CopyResults(const QualityProcObsBlock& other);
    // Satellites of the epoch part as the result arrays see them: 0 to 24.
    int ResultCount();

    double ambNW_[kMaxSatellites];
    double variNW_[kMaxSatellites];
    double chi2NW_[kMaxSatellites];
    unsigned int numNW_[kMaxSatellites];
    double secsNW_[kMaxSatellites];
    double ambNC_[kMaxSatellites];
    double variNC_[kMaxSatellites];
    double ambNL1_[kMaxSatellites];
    double variNL1_[kMaxSatellites];
    double rcvClock_;
};

#endif  // GNDECODER_OBSERVATIONS_QUALITYPROCOBSBLOCK_H_
