// Record files to and from RINEX: the conversions behind `gnrecord from-rinex` and
// `gnrecord to-rinex`, streamed in both directions (memory independent of the files' length).
//
// FromRinex reads navigation files (their GPS and GLONASS ephemerides become RawEphBlock and
// RawEphGloBlock records, first) and one observation file (every epoch a RawObsBlock record).
// GLONASS frequency channels missing from the observation header are taken from the
// navigation records.
//
// ToRinex reads a record file twice: the first pass finds the signals, GLONASS channels, first
// epoch and interval for the header; the second writes the files. Observation epochs come from
// RawObsBlock and QualityProcObsBlock records; an epoch with the same time as the epoch before
// (a quality-processed copy of it) is written once. Ephemerides go to the navigation file when
// one is asked for, each GLONASS record dated by the epochs around it when it carries no date.
// A record file without epochs gives no observation file (report.epochs 0), only the
// navigation file; with nothing to write at all the conversion fails and no file is touched.
//
// Thread-safety: plain functions; one conversion per set of files.

#ifndef GNDECODER_FORMATS_RINEX_CONVERSION_H_
#define GNDECODER_FORMATS_RINEX_CONVERSION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "GnDecoder/Export.h"
#include "GnDecoder/formats/rinex/NavigationFile.h"
#include "GnDecoder/formats/rinex/ObservationFile.h"
#include "GnDecoder/gnss/SignalTable.h"

namespace gn::rinex {

struct FromRinexReport {
    ObservationStats observations;
    NavigationStats navigation;  // summed over the navigation files
    std::uint64_t records = 0;   // written
    std::uint64_t bytes = 0;
    std::string error;  // empty on success: the first error with file, line and what was expected
};

// Writes `out` (beside it, renamed when complete). False with report.error on any error; `out`
// is then left as it was.
GNDECODER_EXPORT bool FromRinex(const std::string& observationFile,
                                const std::vector<std::string>& navigationFiles,
                                const std::string& out, const SignalTable& table,
                                FromRinexReport& report);

struct ToRinexOptions {
    std::string observationFile;  // required
    std::string navigationFile;   // empty: ephemerides are counted, not written
    std::string markerName = "UNKNOWN";
    std::string program = "GnDecoder";
    // Station metadata besides the marker name (codes, channels and times are filled in).
    ObservationHeader header;
};

struct ToRinexReport {
    long records = 0;
    long epochs = 0;             // written
    long repeatedEpochs = 0;     // same time as the epoch before, not written again
    long satellites = 0;         // written
    long skippedSatellites = 0;  // identifiers that name no GPS or GLONASS satellite
    long droppedValues = 0;
    long gpsEphemerides = 0;  // written
    long glonassEphemerides = 0;
    long repeatedEphemerides = 0;
    long otherRecords = 0;              // records of classes RINEX does not carry
    std::vector<std::string> gpsCodes;  // the header's observation codes
    std::vector<std::string> glonassCodes;
    std::string error;
};

GNDECODER_EXPORT bool ToRinex(const std::string& recordFile, const ToRinexOptions& options,
                              const SignalTable& table, ToRinexReport& report);

struct HourlyRinexOptions {
    std::string folder;                 // where the files go
    std::string station = "DEMO00XXX";  // nine characters: marker, monument and receiver, country
    std::string program = "GnDecoder";
    ObservationHeader header;  // station metadata besides the marker name
};

// ToRinex into one observation and one navigation file per hour of GPS time, named as a
// reference station names them: STATION_R_YYYYDDDHHMM_01H_01S_MO.rnx (observations, the
// period from the epochs' interval) and STATION_R_YYYYDDDHHMM_01H_MN.rnx (navigation). Every
// hour's header lists the codes and channels of the whole record file. The files written are
// appended to `files` when given.
GNDECODER_EXPORT bool ToRinexHourly(const std::string& recordFile,
                                    const HourlyRinexOptions& options, const SignalTable& table,
                                    ToRinexReport& report,
                                    std::vector<std::string>* files = nullptr);

// The name of the hourly file of `start`'s hour, as ToRinexHourly gives it.
GNDECODER_EXPORT std::string HourlyFileName(const std::string& station, const Gps_Time& start,
                                            double interval, bool observations);

}  // namespace gn::rinex

#endif  // GNDECODER_FORMATS_RINEX_CONVERSION_H_
