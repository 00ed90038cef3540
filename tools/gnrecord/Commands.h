// The record-file commands of gnrecord: dump, check, stats and plot.
//
// Every command streams its inputs through the library's record-file reader with fixed memory,
// whatever the file's size; "-" is standard input. Each writes its report to `out` (every write
// checked: a failure throws OutputError) and problems to `err`, and returns the exit code. A
// damaged file never stops a command early: everything before the first bad record is
// reported, then the bad record's offset and reason; with several inputs every one is read and
// the exit code is the worst of them. plot draws only a file read whole: a damaged one leaves
// an earlier picture as it was.
//
// Thread-safety: each call works on its own data.

#ifndef GNDECODER_TOOLS_GNRECORD_COMMANDS_H_
#define GNDECODER_TOOLS_GNRECORD_COMMANDS_H_

#include <ostream>
#include <string>
#include <vector>

#include "CommandTable.h"
#include "Output.h"

namespace gn::record {

enum class DumpFormat {
    kText,
    kJson,       // one JSON document, streamed
    kJsonLines,  // one JSON object per record per line, then one with the fault if any
};

// Every record with its offset, class, version and fields.
int RunDump(const std::vector<std::string>& inputs, DumpFormat format, Output& out,
            std::ostream& err);

// Validates every record; on a bad one, its offset and reason. Implausible values are warned
// of on `err`; with `strict` the first one is a fault.
int RunCheck(const std::vector<std::string>& inputs, bool json, bool strict, Output& out,
             std::ostream& err);

// Counts per class and version, bytes, and the time span of the epochs.
int RunStats(const std::vector<std::string>& inputs, bool json, Output& out, std::ostream& err);

// The SVG sky plot and signal-to-noise chart of the stored epochs; nothing is written to `svg`
// when the input cannot be read whole (exit 1 or 3).
int RunPlot(const std::string& input, const std::string& title, Output& svg, std::ostream& err);

// Adds dump, check, stats and plot to the table.
void RegisterRecordCommands(CommandTable& table);

}  // namespace gn::record

#endif  // GNDECODER_TOOLS_GNRECORD_COMMANDS_H_
