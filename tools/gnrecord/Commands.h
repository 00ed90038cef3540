// The commands of gnrecord over a record file already read into memory.
//
// Each command writes its report to `out` and problems to `err`, and returns the program's
// exit code. A damaged file never stops a command early: everything before the first bad
// record is reported, then the bad record's offset and reason.
//
// Thread-safety: each call works on its own data.

#ifndef GNDECODER_TOOLS_GNRECORD_COMMANDS_H_
#define GNDECODER_TOOLS_GNRECORD_COMMANDS_H_

#include <ostream>
#include <span>
#include <string>

namespace gn::record {

// Exit codes of gnrecord.
inline constexpr int kExitOk = 0;
inline constexpr int kExitDamaged = 1;  // the file holds a record that cannot be read
inline constexpr int kExitUsage = 2;    // a wrong command line
inline constexpr int kExitIo = 3;       // the file cannot be read or the output not written

// Every record with its offset, class, version and fields; one JSON document with `json`.
int RunDump(std::span<unsigned char> bytes, bool json, std::ostream& out, std::ostream& err);

// Validates every record; on a bad one, its offset and reason.
int RunCheck(std::span<unsigned char> bytes, bool json, std::ostream& out, std::ostream& err);

// Counts per class and version, bytes, and the time span of the epochs.
int RunStats(std::span<unsigned char> bytes, bool json, std::ostream& out, std::ostream& err);

// Writes the SVG sky plot and signal-to-noise chart of the stored epochs to `svg`.
int RunPlot(std::span<unsigned char> bytes, const std::string& title, std::ostream& svg,
            std::ostream& err);

}  // namespace gn::record

#endif  // GNDECODER_TOOLS_GNRECORD_COMMANDS_H_
