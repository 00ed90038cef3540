// Every observation epoch of a record file, for the tables.

#ifndef GNDECODER_PYTHON_EPOCHWALK_H_
#define GNDECODER_PYTHON_EPOCHWALK_H_

#include <functional>
#include <string>

#include "Common.h"

namespace gn::python {

// Calls `epoch` with every observation epoch of the file once, in file order. An epoch stored
// twice in a row, plain and then with quality results, is seen once: a quality-processed
// record whose observation part is byte for byte the plain record just read is not loaded
// again, and a loaded epoch with the time and station of the one before is passed over. Runs
// without the interpreter lock; raises OSError for a file that cannot be opened and, after
// `epoch` has seen everything before it, RecordError for the first record that cannot be
// read. `epoch` must not touch Python objects.
void WalkEpochs(const std::string& path, const std::function<void(RawObsBlock&)>& epoch);

}  // namespace gn::python

#endif  // GNDECODER_PYTHON_EPOCHWALK_H_
