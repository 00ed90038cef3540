#include "RinexFiles.h"

#include <filesystem>
#include <vector>

#include "Constellation.h"
#include "GnDecoder/GnDecoderRinex.h"

namespace gn::demo {

bool WriteRinexFiles(const std::string& recordFile, const std::string& folder, std::ostream& out,
                     std::ostream& err) {
    std::error_code created;
    std::filesystem::create_directories(folder, created);
    if (created) {
        err << "gndecoder-demo: --rinex: " << folder << ": " << created.message() << "\n";
        return false;
    }
    const Constellation constellation;
    rinex::HourlyRinexOptions options;
    options.folder = folder;
    options.station = "DEMO00CHE";
    options.program = "gndecoder-demo";
    options.header.markerName = "DEMO";
    options.header.markerType = "GEODETIC";
    options.header.observer = "gndecoder-demo";
    options.header.agency = "GnDecoder";
    options.header.receiverType = "SIMULATED";
    options.header.antennaType = "SIMULATED";
    for (int k = 0; k < 3; ++k) {
        options.header.approxPosition[static_cast<std::size_t>(k)] =
            constellation.Station()[static_cast<std::size_t>(k)];
    }
    options.header.leapSeconds = 18;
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
