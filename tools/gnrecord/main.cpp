// gnrecord: reads, checks, summarises and plots record files.

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "Commands.h"
#ifdef GNRECORD_WITH_STREAM
#include "StreamCommands.h"
#endif

namespace {

using gn::record::kExitIo;
using gn::record::kExitUsage;

constexpr int kExitUnexpected = 4;

constexpr const char* kExitCodes =
    "Exit codes: 0 every record is valid; 1 the file holds a record that cannot be read (what "
    "comes before it is still reported); 2 a wrong command line; 3 a file that cannot be read "
    "or written; 4 an unexpected failure (such as running out of memory).";

std::optional<std::vector<unsigned char>> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "gnrecord: cannot read " << path << ": " << std::strerror(errno) << "\n";
        return std::nullopt;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (in.bad()) {
        std::cerr << "gnrecord: cannot read " << path << "\n";
        return std::nullopt;
    }
    return bytes;
}

struct Options {
    std::string file;
    bool json = false;
    std::string out;
    std::string title;
};

CLI::App* AddFileCommand(CLI::App& app, const char* name, const char* description,
                         Options& options) {
    CLI::App* command = app.add_subcommand(name, description);
    command->add_option("file", options.file, "the record file")->required();
    command->footer(kExitCodes);
    return command;
}

int Run(CLI::App& app, CLI::App* dump, CLI::App* check, CLI::App* stats, CLI::App* plot,
        const Options& options) {
    std::optional<std::vector<unsigned char>> bytes = ReadFile(options.file);
    if (!bytes) {
        return kExitIo;
    }
    if (*dump) {
        return gn::record::RunDump(*bytes, options.json, std::cout, std::cerr);
    }
    if (*check) {
        return gn::record::RunCheck(*bytes, options.json, std::cout, std::cerr);
    }
    if (*stats) {
        return gn::record::RunStats(*bytes, options.json, std::cout, std::cerr);
    }
    if (*plot) {
        std::ofstream svg(options.out, std::ios::binary);
        if (!svg) {
            std::cerr << "gnrecord: cannot write " << options.out << "\n";
            return kExitIo;
        }
        const std::string title = options.title.empty() ? options.file : options.title;
        const int code = gn::record::RunPlot(*bytes, title, svg, std::cerr);
        svg.close();
        if (!svg) {
            std::cerr << "gnrecord: cannot write " << options.out << "\n";
            return kExitIo;
        }
        return code;
    }
    std::cerr << app.help();
    return kExitUsage;
}

int Main(int argc, char** argv) {
    CLI::App app(
        "Reads, checks, summarises and plots GnDecoder record files: records back to "
        "back, each exactly the bytes one Serialize wrote.",
        "gnrecord");
    app.footer(kExitCodes);
    app.require_subcommand(1);
    Options options;

    CLI::App* dump = AddFileCommand(
        app, "dump", "Every record with its offset, class, version and fields", options);
    dump->add_flag("--json", options.json, "one JSON document instead of text");
    CLI::App* check = AddFileCommand(
        app, "check", "Validates every record; reports the first bad one and why", options);
    check->add_flag("--json", options.json, "the result as a JSON document");
    CLI::App* stats = AddFileCommand(
        app, "stats", "Counts per class and version, and the time span of the epochs", options);
    stats->add_flag("--json", options.json, "the counts as a JSON document");
    CLI::App* plot = AddFileCommand(
        app, "plot", "An SVG sky plot and signal-to-noise chart of the stored epochs", options);
    plot->add_option("-o,--out", options.out, "the SVG file to write")->required();
    plot->add_option("--title", options.title, "the picture's title (default: the file name)");

#ifdef GNRECORD_WITH_STREAM
    const auto streamCommands = gn::record::AddStreamCommands(app);
#endif
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? 0 : kExitUsage;
    }
#ifdef GNRECORD_WITH_STREAM
    if (auto code = gn::record::RunStreamCommand(*streamCommands, std::cout, std::cerr)) {
        return *code;
    }
#endif
    return Run(app, dump, check, stats, plot, options);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Main(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "gnrecord: " << error.what() << "\n";
        return kExitUnexpected;
    }
}
