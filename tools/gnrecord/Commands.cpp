#include "Commands.h"

#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "RecordBlocks.h"
#include "RecordReader.h"
#include "SkyPlot.h"

namespace gn::record {
namespace {

using json = nlohmann::ordered_json;

// "1 record", "2 records".
std::string Counted(std::size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

void ReportFault(const Fault& fault, std::ostream& err) {
    err << "gnrecord: bad record at offset " << fault.offset << ": " << fault.reason << "\n";
}

json FaultJson(const ScanResult& scan) {
    if (scan.Clean()) {
        return nullptr;
    }
    return {{"offset", scan.fault->offset}, {"reason", scan.fault->reason}};
}

int ExitCode(const ScanResult& scan, std::ostream& err) {
    if (scan.Clean()) {
        return kExitOk;
    }
    ReportFault(*scan.fault, err);
    return kExitDamaged;
}

json RecordJson(std::span<unsigned char> bytes, const Record& record) {
    json entry = {{"offset", record.offset},
                  {"length", record.length},
                  {"class", Info(record.kind).className},
                  {"version", record.version}};
    if (record.kind == RecordKind::kQualityProcObs) {
        entry["qualityVersion"] = record.qualityVersion;
    }
    Loaded loaded = LoadBlock(bytes, record);
    entry["fields"] = loaded.block ? Fields(*loaded.block, record.kind) : json::object();
    return entry;
}

// A field value as one line of text; numbers in the shortest form that reads back exactly.
std::string Scalar(const json& value) {
    return value.dump();
}

bool AllScalars(const json& array) {
    for (const json& element : array) {
        if (element.is_structured()) {
            return false;
        }
    }
    return true;
}

// Fields as indented "name: value" lines; arrays of plain values on one line.
void PrintFields(const json& fields, const std::string& indent, std::ostream& out) {
    for (const auto& [name, value] : fields.items()) {
        if (value.is_object()) {
            out << indent << name << ":\n";
            PrintFields(value, indent + "  ", out);
        } else if (value.is_array() && !AllScalars(value)) {
            for (std::size_t i = 0; i < value.size(); ++i) {
                out << indent << name << "[" << i << "]:\n";
                PrintFields(value[i], indent + "  ", out);
            }
        } else if (value.is_array()) {
            out << indent << name << ": [";
            for (std::size_t i = 0; i < value.size(); ++i) {
                out << (i == 0 ? "" : ", ") << Scalar(value[i]);
            }
            out << "]\n";
        } else {
            out << indent << name << ": " << Scalar(value) << "\n";
        }
    }
}

struct Summary {
    std::map<std::string, std::size_t> perClassVersion;
    std::size_t records = 0;
    std::size_t bytes = 0;
    std::size_t epochs = 0;
    std::optional<EpochSample> first;
    std::optional<EpochSample> last;
    std::set<int> satellites;
};

// Epochs of the observation records, or of the quality-processed ones when a file has only
// those (a quality-processed epoch repeats the observation epoch it was built from).
std::vector<EpochSample> Epochs(std::span<unsigned char> bytes, const ScanResult& scan) {
    std::vector<EpochSample> raw;
    std::vector<EpochSample> quality;
    for (const Record& record : scan.records) {
        if (record.kind != RecordKind::kRawObs && record.kind != RecordKind::kQualityProcObs) {
            continue;
        }
        Loaded loaded = LoadBlock(bytes, record);
        if (!loaded.block) {
            continue;
        }
        std::optional<EpochSample> epoch = EpochOf(*loaded.block, record.kind);
        if (epoch) {
            (record.kind == RecordKind::kRawObs ? raw : quality).push_back(std::move(*epoch));
        }
    }
    return raw.empty() ? quality : raw;
}

Summary Summarise(std::span<unsigned char> bytes, const ScanResult& scan) {
    Summary summary;
    for (const Record& record : scan.records) {
        ++summary.perClassVersion[KindAndVersion(record)];
        ++summary.records;
        summary.bytes += record.length;
    }
    std::vector<EpochSample> epochs = Epochs(bytes, scan);
    summary.epochs = epochs.size();
    for (EpochSample& epoch : epochs) {
        for (const SatelliteSample& satellite : epoch.satellites) {
            summary.satellites.insert(satellite.id);
        }
        if (!summary.first || epoch.FullSeconds() < summary.first->FullSeconds()) {
            summary.first = epoch;
        }
        if (!summary.last || epoch.FullSeconds() > summary.last->FullSeconds()) {
            summary.last = epoch;
        }
    }
    return summary;
}

json TimeJson(const EpochSample& epoch) {
    return {{"week", epoch.week}, {"seconds", epoch.seconds}};
}

std::string TimeText(const EpochSample& epoch) {
    char text[64];
    std::snprintf(text, sizeof text, "week %d, %.3f s", epoch.week, epoch.seconds);
    return text;
}

}  // namespace

int RunDump(std::span<unsigned char> bytes, bool asJson, std::ostream& out, std::ostream& err) {
    const ScanResult scan = CheckedScan(bytes);
    if (asJson) {
        json records = json::array();
        for (const Record& record : scan.records) {
            records.push_back(RecordJson(bytes, record));
        }
        out << json{{"records", records}, {"fault", FaultJson(scan)}}.dump(1) << "\n";
    } else {
        for (const Record& record : scan.records) {
            out << "offset " << record.offset << ": " << KindAndVersion(record) << ", "
                << record.length << " bytes\n";
            PrintFields(RecordJson(bytes, record)["fields"], "  ", out);
        }
    }
    return ExitCode(scan, err);
}

int RunCheck(std::span<unsigned char> bytes, bool asJson, std::ostream& out, std::ostream& err) {
    const ScanResult scan = CheckedScan(bytes);
    std::size_t good = 0;
    for (const Record& record : scan.records) {
        good += record.length;
    }
    if (asJson) {
        out << json{{"records", scan.records.size()},
                    {"validBytes", good},
                    {"fileBytes", bytes.size()},
                    {"fault", FaultJson(scan)}}
                   .dump(1)
            << "\n";
    } else if (scan.Clean()) {
        out << Counted(scan.records.size(), "record") << ", " << good << " bytes: all valid\n";
    } else {
        out << Counted(scan.records.size(), "valid record") << " (" << good
            << " bytes) before offset " << scan.fault->offset << " of " << bytes.size() << "\n";
    }
    return ExitCode(scan, err);
}

int RunStats(std::span<unsigned char> bytes, bool asJson, std::ostream& out, std::ostream& err) {
    const ScanResult scan = CheckedScan(bytes);
    const Summary summary = Summarise(bytes, scan);
    const double span =
        summary.first ? summary.last->FullSeconds() - summary.first->FullSeconds() : 0.0;
    if (asJson) {
        json document = {{"records", summary.records},
                         {"bytes", summary.bytes},
                         {"perClassVersion", summary.perClassVersion},
                         {"epochs", summary.epochs},
                         {"satellites", summary.satellites.size()},
                         {"fault", FaultJson(scan)}};
        if (summary.first) {
            document["firstEpoch"] = TimeJson(*summary.first);
            document["lastEpoch"] = TimeJson(*summary.last);
            document["spanSeconds"] = span;
        }
        out << document.dump(1) << "\n";
    } else {
        out << Counted(summary.records, "record") << ", " << summary.bytes << " bytes\n";
        for (const auto& [kind, count] : summary.perClassVersion) {
            out << "  " << kind << ": " << count << "\n";
        }
        if (summary.first) {
            out << summary.epochs << " epochs from " << TimeText(*summary.first) << " to "
                << TimeText(*summary.last) << " (" << span << " s), " << summary.satellites.size()
                << " satellites\n";
        } else {
            out << "no epochs\n";
        }
    }
    return ExitCode(scan, err);
}

int RunPlot(std::span<unsigned char> bytes, const std::string& title, std::ostream& svg,
            std::ostream& err) {
    const ScanResult scan = CheckedScan(bytes);
    svg << SkyPlotSvg(Epochs(bytes, scan), title);
    return ExitCode(scan, err);
}

}  // namespace gn::record
