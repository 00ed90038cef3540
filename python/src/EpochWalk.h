// Every observation epoch of a record file, for the tables.
//
// One thread reads the records and loads them into blocks (the library's reader and
// LoadRecordBlock), worker threads turn batches of epochs into rows, and the calling thread
// keeps the rows in file order. Every block is created and released on the loading thread.

#ifndef GNDECODER_PYTHON_EPOCHWALK_H_
#define GNDECODER_PYTHON_EPOCHWALK_H_

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "Common.h"

namespace gn::python {

// The rows a table gathered from one batch of epochs.
class GatheredRows {
public:
    virtual ~GatheredRows() = default;
    // Adds the rows to the table; called on the calling thread, batch after batch in file order.
    virtual void Keep() = 0;
};

// Gathers the rows of `epochs` (in file order) on a worker thread. It must not touch Python
// objects or anything that Keep changes.
using GatherRows =
    std::function<std::unique_ptr<GatheredRows>(std::span<RawObsBlock* const> epochs)>;

// Walks every observation epoch of the file once, in file order. An epoch stored twice in a
// row, plain and then with quality results, is seen once: a quality-processed record whose
// observation part is byte for byte the plain record just read is not loaded again, and a
// loaded epoch with the time and station of the one before is passed over. Runs without the
// interpreter lock; raises OSError for a file that cannot be opened and, after every row
// before it was kept, RecordError for the first record that cannot be read.
void WalkEpochs(const std::string& path, const GatherRows& gather);

}  // namespace gn::python

#endif  // GNDECODER_PYTHON_EPOCHWALK_H_
