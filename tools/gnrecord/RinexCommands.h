// gnrecord's RINEX commands: from-rinex (RINEX observation and navigation files into a record
// file) and to-rinex (a record file into RINEX 3.04 files).
//
// Exit codes as the other commands: 0 done; 1 an input that cannot be read (a malformed line,
// a damaged record), reported with file and line or offset; 2 a wrong command line; 3 a file
// that cannot be opened or written.

#ifndef GNDECODER_TOOLS_GNRECORD_RINEXCOMMANDS_H_
#define GNDECODER_TOOLS_GNRECORD_RINEXCOMMANDS_H_

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace gn::record {

struct RinexCommands {
    CLI::App* fromRinex = nullptr;
    CLI::App* toRinex = nullptr;
    std::vector<std::string> inputs;  // from-rinex: OBS [NAV...]
    std::string records;              // to-rinex: FILE.gnr
    std::string out;                  // from-rinex --out
    std::string obs;                  // to-rinex --obs
    std::string nav;                  // to-rinex --nav
    std::string signals;              // --signals TABLE
    std::string marker = "UNKNOWN";   // to-rinex --marker
};

// Adds both commands to `app`.
std::unique_ptr<RinexCommands> AddRinexCommands(CLI::App& app);

// Runs the command that was chosen; nullopt when neither was.
std::optional<int> RunRinexCommands(const RinexCommands& commands, std::ostream& out,
                                    std::ostream& err);

}  // namespace gn::record

#endif  // GNDECODER_TOOLS_GNRECORD_RINEXCOMMANDS_H_
