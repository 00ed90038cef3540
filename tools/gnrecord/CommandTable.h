// The subcommands of gnrecord, registered by the files that implement them.
//
// Each command file has one registration function that adds its subcommands to the table with
// the function that runs each; main lists the registration functions and runs the command the
// command line names.
//
// Thread-safety: used on the main thread only.

#ifndef GNDECODER_TOOLS_GNRECORD_COMMANDTABLE_H_
#define GNDECODER_TOOLS_GNRECORD_COMMANDTABLE_H_

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

namespace gn::record {

// Exit codes of gnrecord.
inline constexpr int kExitOk = 0;
inline constexpr int kExitDamaged = 1;  // the file holds a record that cannot be read
inline constexpr int kExitUsage = 2;    // a wrong command line
inline constexpr int kExitIo = 3;       // a file cannot be read or the output not written
inline constexpr int kExitUnexpected = 4;

inline constexpr const char* kExitCodes =
    "Exit codes: 0 every record is valid; 1 a file holds a record that cannot be read (what "
    "comes before it is still reported); 2 a wrong command line; 3 a file that cannot be read "
    "or output that cannot be written (with the reason on standard error); 4 an unexpected "
    "failure. A closed pipe ends the program quietly (SIGPIPE).";

class CommandTable {
public:
    explicit CommandTable(CLI::App& app) : app_(app) {}

    // Adds subcommand `name`; `run` returns the exit code when the command line names it.
    CLI::App* Add(const std::string& name, const std::string& description,
                  std::function<int()> run) {
        CLI::App* command = app_.add_subcommand(name, description);
        command->footer(kExitCodes);
        commands_.emplace_back(command, std::move(run));
        return command;
    }

    const std::vector<std::pair<CLI::App*, std::function<int()>>>& Commands() const {
        return commands_;
    }

private:
    CLI::App& app_;
    std::vector<std::pair<CLI::App*, std::function<int()>>> commands_;
};

using Registration = void (*)(CommandTable& table);

}  // namespace gn::record

#endif  // GNDECODER_TOOLS_GNRECORD_COMMANDTABLE_H_
