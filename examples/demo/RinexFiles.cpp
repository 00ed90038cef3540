#include "RinexFiles.h"

#include <filesystem>
#include <vector>

#include "Constellation.h"
#include "GnDecoder/GnDecoderRinex.h"

namespace gn::demo {

namespace {

// The simulated station: its name, its receiver and antenna, its position and the leap seconds
// of the simulated time.
void DescribeSimulatedStation(rinex::HourlyRinexOptions& options) {
    const Constellation constellation;
    options.station = "DEMO00CHE";
    options.header.markerName = "DEMO";
    options.header.markerType = "GEODETIC";
    options.header.receiverType = "SIMULATED";
    options.header.antennaType = "SIMULATED";
    for (std::size_t k = 0; k < 3; ++k) {
        options.header.approxPosition[k] = constellation.Station()[k];
    }
    options.header.leapSeconds = 18;
}

}  // namespace

bool WriteRinexFiles(const std::string& recordFile, const std::string& folder, bool simulated,
                     std::ostream& out, std::ostream& err) {
    std::error_code created;
    std::filesystem::create_directories(folder, created);
    if (created) {
        err << "gndecoder-demo: --rinex: " << folder << ": " << created.message() << "\n";
        return false;
    }
    rinex::HourlyRinexOptions options;
    options.folder = folder;
    options.program = "gndecoder-demo";
    options.header.observer = "gndecoder-demo";
    options.header.agency = "GnDecoder";
    if (simulated) {
        DescribeSimulatedStation(options);
    } else {
        options.station = "DEMO00XXX";  // the country unknown
    }
    rinex::ToRinexReport report;
    std::vector<std::string> files;
    if (!rinex::ToRinexHourly(recordFile, options, gn::SignalTable::Default(), report, &files)) {
        err << "gndecoder-demo: --rinex: " << report.error << "\n";
        return false;
    }
    out << "RINEX: " << files.size() << " files in " << folder << " (" << report.epochs
        << " epochs, " << report.gpsEphemerides << " GPS and " << report.glonassEphemerides
        << " GLONASS ephemerides)\n";
    return true;
}

}  // namespace gn::demo
