#include "RinexCommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "GnDecoder/GnDecoderRinex.h"
#include "Output.h"

namespace gn::record {
namespace {

struct RinexOptions {
    std::vector<std::string> inputs;  // from-rinex: OBS [NAV...]
    std::string records;              // to-rinex: FILE.gnr
    std::string out;                  // from-rinex --out
    std::string obs;                  // to-rinex --obs
    std::string nav;                  // to-rinex --nav
    std::string signals;              // --signals TABLE
    std::string marker = "UNKNOWN";   // to-rinex --marker
};

// A file, pipe or device the program may read (a folder is not).
bool Readable(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
           ::access(path.c_str(), R_OK) == 0;
}

// The exit code of a failed conversion: 3 when an input cannot be read as a file or an output
// cannot be written (its errors start with the output's path), 1 for input that is malformed.
int FailureCode(const std::string& error, const std::vector<std::string>& inputs,
                const std::vector<std::string>& outputs) {
    for (const std::string& input : inputs) {
        if (!Readable(input)) {
            return kExitIo;
        }
    }
    for (const std::string& output : outputs) {
        if (!output.empty() && error.rfind(output + ":", 0) == 0) {
            return kExitIo;
        }
    }
    return kExitDamaged;
}

void PrintCounts(std::ostream& out, const char* title, const std::map<std::string, long>& counts) {
    if (counts.empty()) {
        return;
    }
    out << "  " << title << ":";
    for (const auto& [code, count] : counts) {
        out << " " << code << " " << count << ";";
    }
    out << "\n";
}

int FromRinexCommand(const RinexOptions& c, const gn::SignalTable& table, std::ostream& out,
                     std::ostream& err) {
    const std::string& obs = c.inputs.front();
    const std::vector<std::string> nav(c.inputs.begin() + 1, c.inputs.end());
    rinex::FromRinexReport report;
    if (!rinex::FromRinex(obs, nav, c.out, table, report)) {
        err << "gnrecord: from-rinex: " << report.error << "\n";
        SayNotWritten(c.out, err);
        return FailureCode(report.error, c.inputs, {c.out});
    }
    const rinex::ObservationStats& o = report.observations;
    out << report.records << " records, " << report.bytes << " bytes written to " << c.out << "\n";
    out << "kept: " << o.epochs << " epochs, " << o.satellites << " satellite entries, "
        << report.navigation.gps << " GPS and " << report.navigation.glonass
        << " GLONASS ephemerides\n";
    out << "skipped: " << o.eventEpochs << " event epochs, " << o.satellitesBeyondCapacity
        << " satellites beyond 24 in an epoch\n";
    if (o.epochsOutOfOrder > 0) {
        out << "out of order: " << o.epochsOutOfOrder
            << " epochs at or before the time of the epoch before them (kept)\n";
    }
    for (const auto& [letter, count] : o.skippedSatellites) {
        out << "  satellites of system " << letter << ": " << count << "\n";
    }
    for (const auto& [letter, count] : report.navigation.skipped) {
        out << "  ephemerides of system " << letter << ": " << count << "\n";
    }
    out << "signals:\n";
    PrintCounts(out, "kept values", o.keptValues);
    PrintCounts(out, "dropped values", o.droppedValues);
    return kExitOk;
}

// A failed to-rinex replaces neither of its files: says so of each one named.
void SayOutputsNotWritten(const RinexOptions& c, std::ostream& err) {
    SayNotWritten(c.obs, err);
    if (!c.nav.empty()) {
        SayNotWritten(c.nav, err);
    }
}

int ToRinexCommand(const RinexOptions& c, const gn::SignalTable& table, std::ostream& out,
                   std::ostream& err) {
    rinex::ToRinexOptions options;
    options.observationFile = c.obs;
    options.navigationFile = c.nav;
    options.markerName = c.marker;
    options.program = "gnrecord";
    rinex::ToRinexReport report;
    if (!rinex::ToRinex(c.records, options, table, report)) {
        err << "gnrecord: to-rinex: " << report.error << "\n";
        SayOutputsNotWritten(c, err);
        return FailureCode(report.error, {c.records}, {c.obs, c.nav});
    }
    out << report.records << " records read from " << c.records << "\n";
    if (report.epochs == 0) {
        out << "no observation file written: " << c.records << " holds no observation epochs\n";
    } else {
        out << "written: " << report.epochs << " epochs, " << report.satellites
            << " satellite entries to " << c.obs << "\n";
    }
    if (!c.nav.empty()) {
        out << "written: " << report.gpsEphemerides << " GPS and " << report.glonassEphemerides
            << " GLONASS ephemerides to " << c.nav << "\n";
    }
    out << "skipped: " << report.repeatedEpochs << " repeated epochs, " << report.skippedSatellites
        << " satellites of other systems, " << report.droppedValues << " values without a code, "
        << report.repeatedEphemerides << " repeated ephemerides, " << report.otherRecords
        << " other records\n";
    auto codes = [&](const char* system, const std::vector<std::string>& list) {
        out << "  " << system << " codes:";
        for (const std::string& code : list) {
            out << " " << code;
        }
        out << "\n";
    };
    codes("GPS", report.gpsCodes);
    codes("GLONASS", report.glonassCodes);
    return kExitOk;
}

// The default signal table, overridden by --signals; a nonzero exit code when that fails.
int LoadSignals(const RinexOptions& c, gn::SignalTable& table, std::ostream& err) {
    table = gn::SignalTable::Default();
    std::string error;
    if (!c.signals.empty() && !table.OverrideFromFile(c.signals, &error)) {
        err << "gnrecord: --signals: " << error << "\n";
        return Readable(c.signals) ? kExitDamaged : kExitIo;
    }
    return kExitOk;
}

// The command line's files as NamesOneFileTwice compares them: true when an output is an input
// or another output.
bool NamesOneFileTwice(const RinexOptions& c, const std::vector<std::string>& inputs,
                       const std::vector<NamedPath>& outputs) {
    std::vector<NamedPath> named;
    named.reserve(inputs.size() + 1);
    for (const std::string& input : inputs) {
        named.push_back({"the input", input});
    }
    named.push_back({"--signals", c.signals});
    return NamesOneFileTwice(named, outputs, std::cerr);
}

}  // namespace

void RegisterRinexCommands(CommandTable& table) {
    auto c = std::make_shared<RinexOptions>();
    CLI::App* fromRinex = table.Add(
        "from-rinex", "RINEX 3 observation (and navigation) files into a record file", [c] {
            if (NamesOneFileTwice(*c, c->inputs, {{"--out", c->out}})) {
                return kExitUsage;
            }
            gn::SignalTable signals;
            if (const int code = LoadSignals(*c, signals, std::cerr); code != kExitOk) {
                SayNotWritten(c->out, std::cerr);
                return code;
            }
            return FromRinexCommand(*c, signals, std::cout, std::cerr);
        });
    fromRinex->add_option("files", c->inputs, "OBS [NAV...]: the observation file first")
        ->required();
    fromRinex->add_option("--out", c->out, "the record file to write")->required();
    fromRinex->add_option("--signals", c->signals, "a signal table overriding the default");

    CLI::App* toRinex = table.Add(
        "to-rinex", "A record file into RINEX 3.04 observation and navigation files", [c] {
            if (NamesOneFileTwice(*c, {c->records}, {{"--obs", c->obs}, {"--nav", c->nav}})) {
                return kExitUsage;
            }
            gn::SignalTable signals;
            if (const int code = LoadSignals(*c, signals, std::cerr); code != kExitOk) {
                SayOutputsNotWritten(*c, std::cerr);
                return code;
            }
            return ToRinexCommand(*c, signals, std::cout, std::cerr);
        });
    toRinex->add_option("file", c->records, "the record file")->required();
    toRinex->add_option("--obs", c->obs, "the observation file to write")->required();
    toRinex->add_option("--nav", c->nav, "the navigation file to write");
    toRinex->add_option("--signals", c->signals, "a signal table overriding the default");
    toRinex->add_option("--marker", c->marker, "the marker name")->capture_default_str();
}

}  // namespace gn::record
