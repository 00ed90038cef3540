// RINEX 3 navigation files: GPS and GLONASS broadcast ephemerides in and out.
//
// The reader takes RINEX 3.00 to 3.05 navigation files (mixed, GPS or GLONASS) and gives each
// GPS record as a KeplerData and each GLONASS record as a GlonassEph, filled by the field
// convention of EphemerisFields.h; records of other systems are skipped and counted. A
// malformed line ends the read with a RinexError (file, line, what was expected); every
// record before it has been delivered.
//
// The writer produces RINEX 3.04 mixed navigation files: GPS records of 8 lines, GLONASS
// records of 4, numbers in D19.12. A GLONASS record's date comes from its N4 and N_T; when the
// record has none, from the reference time the caller gives (SetReferenceTime: the Moscow day
// nearest to it). Written beside the target and renamed on Close (a device or a pipe is
// written directly).
//
// Memory of both is independent of the file's length.
//
// Thread-safety: one reader or writer per thread.

#ifndef GNDECODER_FORMATS_RINEX_NAVIGATIONFILE_H_
#define GNDECODER_FORMATS_RINEX_NAVIGATIONFILE_H_

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "GnDecoder/Export.h"
#include "GnDecoder/formats/rinex/RinexError.h"
#include "GnDecoder/framework/Gps_Time.h"
#include "GnDecoder/navigation/RawEphBlock.h"
#include "GnDecoder/navigation/RawEphGloBlock.h"

namespace gn::rinex {

// One ephemeris of a navigation file.
struct NavigationRecord {
    enum class Kind { kGps, kGlonass };
    Kind kind = Kind::kGps;
    KeplerData gps;      // when kind is kGps
    GlonassEph glonass;  // when kind is kGlonass
    long line = 0;       // of the record's first line
};

struct NavigationStats {
    long gps = 0;
    long glonass = 0;
    std::map<char, long> skipped;  // records of other systems, per system letter
};

class GNDECODER_EXPORT NavigationReader {
public:
    explicit NavigationReader(const std::string& path);
    // Reads `text` (which must outlive the reader), named `name` in errors.
    NavigationReader(std::string_view text, const std::string& name);
    ~NavigationReader();
    NavigationReader(const NavigationReader&) = delete;
    NavigationReader& operator=(const NavigationReader&) = delete;

    // The next GPS or GLONASS record; false at the end of the file or on an error (Error()).
    bool Next(NavigationRecord& record);
    const std::optional<RinexError>& Error() const;
    const NavigationStats& Stats() const;
    // LEAP SECONDS of the header; -1 when absent.
    int LeapSeconds() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class GNDECODER_EXPORT NavigationWriter {
public:
    NavigationWriter();
    ~NavigationWriter();  // discards an unfinished file
    NavigationWriter(const NavigationWriter&) = delete;
    NavigationWriter& operator=(const NavigationWriter&) = delete;

    // Starts the file; `program` goes into PGM / RUN BY / DATE, `leapSeconds` (when 0 or more)
    // into LEAP SECONDS.
    bool Open(const std::string& path, const std::string& program = "GnDecoder",
              int leapSeconds = -1);
    // The time GLONASS records without N4 and N_T are dated by.
    void SetReferenceTime(const Gps_Time& time);
    // Writes a record; a record repeating the last one written for its satellite (same time
    // of ephemeris and issue of data) is skipped. False on an error (Error()).
    bool Write(const KeplerData& record);
    bool Write(const GlonassEph& record);
    // Flushes and syncs the file but leaves it beside its target: Close then only renames it
    // (see ObservationWriter::Finish).
    bool Finish();
    // Finishes the file (unless Finish did) and renames it into place.
    bool Close();
    void Discard();
    const std::string& Error() const;
    long Records() const;
    long Repeats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace gn::rinex

#endif  // GNDECODER_FORMATS_RINEX_NAVIGATIONFILE_H_
