// The demo's RINEX output (--rinex DIR): the run's observations and ephemerides as hourly
// RINEX 3.04 files, named as a reference station names them, converted from the record file
// after the run with the library's RINEX component. The headers describe the simulated station
// only for a simulated run; a decoded stream's receiver, antenna, position and leap seconds are
// not known to the demo, so they are left blank (or to the stream's own station records).

#ifndef GNDECODER_EXAMPLES_DEMO_RINEXFILES_H_
#define GNDECODER_EXAMPLES_DEMO_RINEXFILES_H_

#include <ostream>
#include <string>

namespace gn::demo {

// Writes the hourly files of `recordFile` into `folder` (created when missing) and a summary
// line to `out`; false, with the reason on `err`, when a file cannot be read or written.
// `simulated`: whether the records came from the simulated receiver.
bool WriteRinexFiles(const std::string& recordFile, const std::string& folder, bool simulated,
                     std::ostream& out, std::ostream& err);

}  // namespace gn::demo

#endif  // GNDECODER_EXAMPLES_DEMO_RINEXFILES_H_
