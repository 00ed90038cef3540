// Blocks and the bytes of their records: the one place that stores a block's record with
// Serialize, loads a record into a block, and releases blocks.
//
// StoreRecordBytes writes into a vector the caller keeps, so a writer that reuses one vector
// allocates only when a record is longer than every one before. LoadRecordBytes and
// NewRecordBlock read the caller's bytes in place.
//
// Thread-safety: each call works on the block and the bytes it is given.
//
// Example:
//   std::vector<unsigned char> bytes;
//   if (gn::StoreRecordBytes(block, bytes)) { send(bytes); }
//   std::string reason;
//   gn::BlockPtr copy(gn::NewRecordBlock(bytes, &reason));

#ifndef GNDECODER_RECORDS_RECORDBYTES_H_
#define GNDECODER_RECORDS_RECORDBYTES_H_

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "GnDecoder/Export.h"
#include "GnDecoder/framework/ADataBlock.h"
#include "GnDecoder/framework/RecordLayout.h"

namespace gn {

// Releases a block with Delete, for std::unique_ptr; a null pointer is left alone.
struct BlockDeleter {
    void operator()(NotifyData* block) const {
        if (block != nullptr) {
            block->Delete();
        }
    }
};
using BlockPtr = std::unique_ptr<NotifyData, BlockDeleter>;

// Stores the record of `block` into `bytes`, resized to exactly the record (BinarySize may
// reserve more). False for a block without a byte format or a store the block refused.
GNDECODER_EXPORT bool StoreRecordBytes(NotifyData& block, std::vector<unsigned char>& bytes);

// Loads `record` into `block` through Serialize. True when the block took the record and read
// exactly its bytes; otherwise false, and `reason`, when given, says why.
GNDECODER_EXPORT bool LoadRecordBytes(NotifyData& block, std::span<const unsigned char> record,
                                      std::string* reason = nullptr);

// A new block of the class of `record`, which must be exactly one record, holding it. The
// caller owns the block (Delete). Null when the bytes are not one whole record or the library
// refuses it; `reason`, when given, then says why.
GNDECODER_EXPORT NotifyData* NewRecordBlock(std::span<const unsigned char> record,
                                            std::string* reason = nullptr);

// A new block of `recordClass` at its defaults; null for a value outside the enumeration.
GNDECODER_EXPORT NotifyData* NewBlockOfClass(RecordClass recordClass);

}  // namespace gn

#endif  // GNDECODER_RECORDS_RECORDBYTES_H_
