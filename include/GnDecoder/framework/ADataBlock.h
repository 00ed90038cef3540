// The interfaces every block shares: NotifyData, what the host hands on, and ADataBlock, what
// every data block is.
//
// Every block family is a pair: an abstract interface class whose name begins with A, deriving
// from ADataBlock, and one concrete class that implements it. RefCount is a virtual base, so a
// block holds one registry name and one registration, that of its most derived class.
// Blocks are created with new and destroyed with Release or Delete, never through these two
// interfaces' destructors, which are protected.
//
// Thread-safety: blocks carry no lock; callers that share a block synchronise access to it.

#ifndef GNDECODER_FRAMEWORK_ADATABLOCK_H_
#define GNDECODER_FRAMEWORK_ADATABLOCK_H_

#include "GnDecoder/Export.h"
#include "GnDecoder/framework/RefCount.h"

class SOArchive;

class GNDECODER_EXPORT NotifyData : public virtual RefCount {
public:
    NotifyData();
    NotifyData& operator=(const NotifyData&) = default;

    // A new, independent copy of this block, owned by the caller and registered with the host.
    virtual NotifyData* Clone() = 0;
    // Destroys this block. Returns 1.
    virtual int Delete() = 0;
    // Stores the block into the archive (mode other than 0) or loads it (mode 0). Returns 1 for
    // a whole record stored or loaded; 0 for a block without a byte format, a refused or
    // truncated record (the block keeps every value), or a record that did not fit.
    virtual int Serialize(SOArchive& archive) = 0;
    // The bytes Serialize stores; 0 for a block without a byte format.
    virtual int BinarySize() = 0;

protected:
    ~NotifyData() override;

private:
    // Blocks are copied with Clone, not through the common base.
    NotifyData(const NotifyData&);
};

class GNDECODER_EXPORT ADataBlock : public NotifyData {
public:
    ADataBlock();
    ADataBlock& operator=(const ADataBlock&) = default;

    // Destroys this block.
    virtual void Release() = 0;
    // Stores the status. Returns 0 or the value, as the class's row of the block class table
    // (BlockClasses.h) says.
    virtual int SetStatus(int status) = 0;
    // The block's type code from construction on, unless set otherwise.
    virtual int GetStatus() = 0;
    virtual int GetStationID() = 0;
    // Stores the station id and returns it.
    virtual int SetStationID(int id) = 0;
    // Seconds within the GPS week; 0.0 for blocks that carry no time.
    virtual double Sec() = 0;
    // The full time (seconds since the start of GPS time, or the stored reception time).
    virtual double RSec() = 0;

protected:
    ~ADataBlock() override;
};

#endif  // GNDECODER_FRAMEWORK_ADATABLOCK_H_
