// Every observation epoch of a record file, for the tables.
//
// The calling thread reads the records (the library's reader) into batches; worker threads
// load each record into a block (LoadRecordBlock), gather the rows of its epoch and release it
// at once, give every batch its place in the columns in file order, and write the rows there.

#ifndef GNDECODER_PYTHON_EPOCHWALK_H_
#define GNDECODER_PYTHON_EPOCHWALK_H_

#include <cstddef>
#include <memory>
#include <string>

#include "Common.h"

namespace gn::python {

// The rows a table gathered from a batch of epochs.
class GatheredRows {
public:
    virtual ~GatheredRows() = default;
    // Adds the rows of `epoch`, the next one in file order.
    virtual void Add(RawObsBlock& epoch) = 0;
    virtual std::size_t Rows() const = 0;
    // Writes the rows into the table's columns from row `first` on, on a worker thread while
    // other workers write other batches' rows elsewhere in the same columns.
    virtual void Place(std::size_t first) = 0;
    // Forgets the rows; the batch can gather again.
    virtual void Clear() = 0;
};

// A table the walk fills.
class RowTable {
public:
    virtual ~RowTable() = default;
    virtual std::unique_ptr<GatheredRows> NewRows() = 0;
    // Whether the columns take `rows` rows where they are.
    virtual bool Fits(std::size_t rows) const = 0;
    // Makes the columns `rows` rows long, moving them only when they do not fit; the walk
    // calls it with no rows being written whenever they do not fit.
    virtual void Resize(std::size_t rows) = 0;
};

// Walks every observation epoch of the file once, in file order. An epoch stored twice in a
// row, plain and then with quality results, is seen once: a quality-processed record whose
// observation part is byte for byte the plain record just read is not loaded again, and a
// loaded epoch with the time and station of the one before is passed over. Runs without the
// interpreter lock; raises OSError for a file that cannot be opened and, after every row
// before it was kept, RecordError for the first record that cannot be read.
void WalkEpochs(const std::string& path, RowTable& table);

}  // namespace gn::python

#endif  // GNDECODER_PYTHON_EPOCHWALK_H_
