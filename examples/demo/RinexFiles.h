// The demo's RINEX output (--rinex DIR): the run's observations and ephemerides as hourly
// RINEX 3.04 files, named as a reference station names them, converted from the record file
// after the run with the library's RINEX component.

#ifndef GNDECODER_EXAMPLES_DEMO_RINEXFILES_H_
#define GNDECODER_EXAMPLES_DEMO_RINEXFILES_H_

#include <ostream>
#include <string>

namespace gn::demo {

// Writes the hourly files of `recordFile` into `folder` (created when missing) and a summary
// line to `out`; false, with the reason on `err`, when a file cannot be read or written.
bool WriteRinexFiles(const std::string& recordFile, const std::string& folder, std::ostream& out,
                     std::ostream& err);

}  // namespace gn::demo

#endif  // GNDECODER_EXAMPLES_DEMO_RINEXFILES_H_
