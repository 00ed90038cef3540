/*
 * Converts observation and navigation text files into one record file and writes such a record
 * file back out as text files. FromRinex probes each input, sorts the observation inputs by first
 * epoch, then writes navigation records before observation records because the GLONASS channels
 * found in the former fill gaps in the latter. WriteRinex reads its record file twice: SurveyFile
 * collects what the observation header needs, then a second pass sends each block to Outputs,
 * which switches files as the target for the current time changes. ToRinex and ToRinexHourly
 * differ mainly in the function that maps a time to a target. Output is committed or closed at the
 * end, and error paths discard what is still pending, except that FromRinex keeps the records read
 * before damaged compressed data.
 */
#include "GnDecoder/formats/rinex/Conversion.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "EpochSignals.h"
#include "GnDecoder/formats/rinex/Station.h"
#include "GnDecoder/gnss/Calendar.h"
#include "GnDecoder/gnss/EphemerisFields.h"
#include "GnDecoder/io/LineSource.h"
#include "GnDecoder/navigation/RawEphBlock.h"
#include "GnDecoder/navigation/RawEphGloBlock.h"
#include "GnDecoder/observations/RawObsBlock.h"
#include "GnDecoder/records/RecordFile.h"
#include "GnDecoder/status/StationInfoBlock.h"
#include "Text.h"

namespace gn::rinex {
namespace {

// The position of a letter here is the last index of Survey::used, so Epoch and Codes must walk
// this string in the same order.
constexpr std::string_view kKinds = "CLDS";

// Gives the first index of Survey::used, which has two entries: GPS is 0 and whatever else is
// passed in is 1.
int SystemIndex(System system) {
    return system == System::kGps ? 0 : 1;
}

// What the first pass over a record file learns for the observation header.
struct Survey {
    // used[system][type][kind]
    std::array<std::array<std::array<bool, 4>, kObsTypeCount>, 2> used{};
    // GLONASS slot to channel as the epochs give it; the first value seen for a slot stays.
    std::map<int, int> epochChannels;
    // GLONASS slot to channel as the ephemerides give it; here a later ephemeris replaces an
    // earlier one. SetSurveyed prefers this map to epochChannels.
    std::map<int, int> ephemerisChannels;
    // The first epoch in file order, which is not necessarily the earliest in time.
    std::optional<Gps_Time> first;
    std::optional<Gps_Time> previous;
    // The time of the first dated ephemeris: where ephemerides go when no epoch says.
    std::optional<Gps_Time> firstEphemeris;
    // The smallest positive step between neighbouring epochs, in seconds; 0 means that no such
    // step was found.
    double interval = 0.0;

    // Updates the interval from the step since the previous epoch, then marks each system, type
    // and kind that has a usable value. Epochs at 0, 30 and 31 s give steps of 30 and 1, so the
    // interval ends as 1.
    void Epoch(ARawObsBlock& epoch, const SignalTable& table) {
        const Gps_Time time(static_cast<unsigned short>(epoch.Week()), epoch.Sec());
        if (previous) {
            // Rounding to whole milliseconds removes the noise of floating-point seconds: a
            // difference of 29.9999998 becomes 30.
            const double step = std::round((time - *previous) * 1000.0) / 1000.0;
            // Repeated epochs give a step of 0 and epochs out of order a negative one. Both are
            // passed over, so the interval stays positive once it is set.
            if (step > 0.0 && (interval == 0.0 || step < interval)) {
                interval = step;
            }
        } else {
            first = time;
        }
        previous = time;
        // The satellite count comes from the block, so it is capped before it serves as the limit
        // for indexed reads.
        const int count = std::min(epoch.NumSat(), RawObsBlock::kMaxSatellites);
        const detail::EpochSignals signals(epoch, table);
        for (int i = 0; i < count; ++i) {
            const int id = epoch.IdRead(i);
            const std::optional<System> system = SystemOfId(id);
            if (!system) {
                continue;
            }
            if (*system == System::kGlonass) {
                epochChannels.emplace(SatelliteNumber(id), epoch.FreqIdRead(i));
            }
            for (int band = 0; band < kBandCount; ++band) {
                const ObsType mode = signals.TypeOf(i, *system, band);
                // A band without a usable type is skipped here, before mode is used as an index
                // into used.
                if (mode < 0 || mode >= kObsTypeCount) {
                    continue;
                }
                for (std::size_t k = 0; k < kKinds.size(); ++k) {
                    const double value = detail::ObservationValue(epoch, i, mode, kKinds[k]);
                    // A value of 0 counts as no observation. The finite test is needed as well,
                    // because NaN compares unequal to 0 and would otherwise mark the kind as used.
                    if (value != 0.0 && std::isfinite(value)) {
                        used[static_cast<std::size_t>(SystemIndex(*system))]
                            [static_cast<std::size_t>(mode)][k] = true;
                    }
                }
            }
        }
    }

    // Builds the code list one signal type at a time, asking ObservationCodes only for the kinds
    // seen with that type. The result is therefore grouped by type number, and a type seen only
    // with C and L does not bring in D or S columns.
    std::vector<std::string> Codes(const SignalTable& table, System system) const {
        std::vector<std::string> codes;
        for (int t = 0; t < kObsTypeCount; ++t) {
            const auto& kinds =
                used[static_cast<std::size_t>(SystemIndex(system))][static_cast<std::size_t>(t)];
            std::string wanted;
            for (std::size_t k = 0; k < kKinds.size(); ++k) {
                if (kinds[k]) {
                    wanted += kKinds[k];
                }
            }
            if (!wanted.empty()) {
                const std::vector<std::string> more =
                    ObservationCodes(table, system, {static_cast<ObsType>(t)}, wanted);
                codes.insert(codes.end(), more.begin(), more.end());
            }
        }
        return codes;
    }
};

// The wording for a record that was read but whose block could not be loaded; FaultText covers the
// case where reading itself stopped.
std::string RefusedText(const std::string& file, const RecordFileRecord& record,
                        const std::string& reason) {
    std::string text = file;
    text += ": record at byte ";
    text += std::to_string(record.offset);
    text += ": ";
    text += reason;
    return text;
}

// Call this only when reader.Fault() is set, since it is dereferenced without a check.
std::string FaultText(const std::string& file, const RecordFileReader& reader) {
    return file + ": record at byte " + std::to_string(reader.Fault()->offset) + ": " +
           reader.Fault()->reason;
}

}  // namespace

namespace {

using detail::Columns;
using detail::ParseReal;
using detail::Trim;

constexpr std::string_view kStandardInput = "standard input";

// `text` with every occurrence of `path` replaced by `name`: errors about the copy of standard
// input name standard input.
std::string Renamed(std::string text, const std::string& path, const std::string& name) {
    // An empty path would be found at every position and the loop below would not end. When path
    // and name are equal there is nothing to replace.
    if (path == name || path.empty()) {
        return text;
    }
    // The search goes on after the inserted name, so a name that contains the path is not replaced
    // again. With path "a" and name "ba", the text "a" becomes "ba" and the loop stops.
    for (std::size_t at = text.find(path); at != std::string::npos;
         at = text.find(path, at + name.size())) {
        text.replace(at, path.size(), name);
    }
    return text;
}

// The source's fault as the readers tell it: "NAME:LINE: reason" at a line (an over-long one),
// "NAME: reason" before the first.
std::string SourceFault(const io::LineSource& source, const std::string& name) {
    return RinexError{name, source.LineNumber(), std::string(source.Reason())}.Message();
}

// Standard input copied into an unnamed temporary file, read through /proc/self/fd: it can be
// probed and then read again, in whatever order the files are written. Memory stays fixed.
class StandardInputCopy {
public:
    StandardInputCopy() = default;
    // The file has no name by the time Make succeeds, so closing the descriptor is also what lets
    // the system free its space.
    ~StandardInputCopy() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // The object owns its descriptor; a copy would close the same number a second time.
    StandardInputCopy(const StandardInputCopy&) = delete;
    StandardInputCopy& operator=(const StandardInputCopy&) = delete;

    // Copies standard input into a file in `folder` (else the temporary folder).
    bool Make(const std::string& folder, std::string& error) {
        // mkstemp overwrites the X characters in place with the name it chose, so the pattern is a
        // modifiable string and is built afresh for the second folder.
        std::string pattern = folder + "/.gnrecord-stdin-XXXXXX";
        fd_ = ::mkstemp(pattern.data());
        if (fd_ < 0) {
            pattern = (std::filesystem::temp_directory_path() / "gnrecord-stdin-XXXXXX").string();
            fd_ = ::mkstemp(pattern.data());
        }
        if (fd_ < 0) {
            error = "cannot make a temporary copy of standard input: " +
                    std::string(std::strerror(errno));
            return false;
        }
        ::unlink(pattern.c_str());
        // The name is already unlinked at this point, so the data is reachable through the
        // descriptor alone and nothing is left behind if the program ends early. Input moves in
        // pieces of 65536 bytes.
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
            if (got == 0) {
                break;
            }
            if (got < 0) {
                // A signal can interrupt the read before any data arrives; that is no error and
                // the read is simply tried again.
                if (errno == EINTR) {
                    continue;
                }
                error = std::string(kStandardInput) + ": " + std::strerror(errno);
                return false;
            }
            if (!WriteAll(buffer.data(), static_cast<std::size_t>(got))) {
                error = "cannot make a temporary copy of standard input: " +
                        std::string(std::strerror(errno));
                return false;
            }
        }
        // Opening this path gives a new open file with its own position at the start, so the
        // descriptor need not be rewound after the writes and several readers can follow one
        // another. The path works only while this object is alive, because the destructor closes
        // the descriptor.
        path_ = "/proc/self/fd/" + std::to_string(fd_);
        return true;
    }
    const std::string& Path() const { return path_; }

private:
    // Repeats write until all bytes are out, since one call may take only a part: of 65536 bytes
    // the first call may write 4096, and the next starts at data + 4096 with 61440 left.
    bool WriteAll(const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t put = ::write(fd_, data, size);
            if (put < 0 && errno == EINTR) {
                continue;
            }
            // A result of 0 is treated as a failure too; going on without progress could loop
            // forever.
            if (put <= 0) {
                return false;
            }
            data += put;
            size -= static_cast<std::size_t>(put);
        }
        return true;
    }

    int fd_ = -1;
    std::string path_;
};

// The compressions the source found around the text ("" for plain text).
std::string LineSourceCompression(const io::LineSource& source) {
    return std::string(source.Compression());
}

// One input of FromRinex: where it is read from and what its probe found.
struct Input {
    // For standard input this is the path of the temporary copy, while info.name holds the name
    // shown in messages. Renamed turns the one into the other.
    std::string path;  // what the readers open
    RinexFileInfo info;
    std::string marker;             // MARKER NAME (observation files)
    std::optional<Gps_Time> first;  // the first epoch (observation files)
};

// Splits week and seconds into a day count from the GPS start and a time of day. Week 2200 with
// 90061.5 s gives day 15400 + 1 = 15401 and 3661.5 s of the day, which is hour 1, minute 1 and
// 1.500 seconds.
std::string TimeText(const Gps_Time& time) {
    int year = 0;
    int month = 0;
    int day = 0;
    const double seconds = time.sec;
    const long days = static_cast<long>(time.week) * 7 + static_cast<long>(seconds / 86400.0);
    detail::CivilDate(days, year, month, day);
    const double ofDay = std::fmod(seconds, 86400.0);
    const int hour = static_cast<int>(ofDay / 3600.0);
    const int minute = static_cast<int>(std::fmod(ofDay, 3600.0) / 60.0);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%06.3f", year, month, day, hour,
                  minute, std::fmod(ofDay, 60.0));
    return text;
}

Gps_Time TimeOf(RawObsBlock& epoch) {
    return Gps_Time(static_cast<unsigned short>(epoch.Week()), epoch.Sec());
}

// The marker name and first epoch of an observation input, from its header (else from its first
// epoch).
bool ProbeObservations(Input& input, const SignalTable& table, std::string& error) {
    // Constructing the reader already processes the header, so its error is checked before the
    // header is used.
    ObservationReader reader(input.path, table);
    if (reader.Error()) {
        error = Renamed(reader.Error()->Message(), input.path, input.info.name);
        return false;
    }
    input.marker = reader.Header().markerName;
    input.first = reader.Header().firstObservation;
    // An epoch is read only when the header names no first observation. If none can be read
    // either, first stays empty and OrderObservations places the input ahead of the dated ones.
    if (!input.first) {
        RawObsBlock epoch;
        if (reader.Next(epoch)) {
            input.first = TimeOf(epoch);
        }
    }
    return true;
}

// Sums the counters of one file into the run's total. Indexing a map with a key it lacks creates a
// 0 entry, so letters and codes seen first in a later file need no special case.
void Add(ObservationStats& total, const ObservationStats& more) {
    total.epochs += more.epochs;
    total.satellites += more.satellites;
    total.eventEpochs += more.eventEpochs;
    total.satellitesBeyondCapacity += more.satellitesBeyondCapacity;
    total.epochsOutOfOrder += more.epochsOutOfOrder;
    for (const auto& [letter, count] : more.skippedSatellites) {
        total.skippedSatellites[letter] += count;
    }
    for (const auto& [code, count] : more.keptValues) {
        total.keptValues[code] += count;
    }
    for (const auto& [code, count] : more.droppedValues) {
        total.droppedValues[code] += count;
    }
}

void Add(NavigationStats& total, const NavigationStats& more) {
    total.gps += more.gps;
    total.glonass += more.glonass;
    for (const auto& [letter, count] : more.skipped) {
        total.skipped[letter] += count;
    }
    for (const auto& [kind, count] : more.skippedRecords) {
        total.skippedRecords[kind] += count;
    }
    for (const auto& [label, count] : more.headerValuesNotStored) {
        total.headerValuesNotStored[label] += count;
    }
}

// Whether two stations' metadata are the same, field by field.
bool SameMetadata(const StationInfo& a, const StationInfo& b) {
    // The text fields are C strings, so they are compared up to their terminator. The numeric
    // arrays below are compared exactly, and the smallest change in position or antenna offset
    // makes FromRinex write another station record.
    auto same = [](const char* x, const char* y) { return std::strcmp(x, y) == 0; };
    return same(a.markerName, b.markerName) && same(a.markerNumber, b.markerNumber) &&
           same(a.markerType, b.markerType) && same(a.observer, b.observer) &&
           same(a.agency, b.agency) && same(a.receiverNumber, b.receiverNumber) &&
           same(a.receiverType, b.receiverType) && same(a.receiverVersion, b.receiverVersion) &&
           same(a.antennaNumber, b.antennaNumber) && same(a.antennaType, b.antennaType) &&
           std::equal(std::begin(a.antennaDelta), std::end(a.antennaDelta),
                      std::begin(b.antennaDelta)) &&
           std::equal(std::begin(a.approxPosition), std::end(a.approxPosition),
                      std::begin(b.approxPosition));
}

// The folder of `path`, where its temporary files go.
std::string FolderOf(const std::string& path) {
    // A bare file name has no parent folder and gives ".", so "out.rec" yields "." and
    // "/data/out.rec" yields "/data".
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// Probes every input (standard input through its copy); observation files also for their
// station and first epoch.
bool ProbeInputs(const std::vector<std::string>& files, const std::string& out,
                 const SignalTable& table, StandardInputCopy& copy, std::vector<Input>& inputs,
                 FromRinexReport& report) {
    // Keeps the inputs in the order given and stops at the first that cannot be used, with
    // report.error set. The caller must pass "-" at most once, since there is a single copy to
    // fill.
    for (const std::string& file : files) {
        Input input;
        input.path = file;
        input.info.name = file;
        if (file == "-") {
            if (!copy.Make(FolderOf(out), report.error)) {
                // Set only when standard input could not be copied, so the caller can tell this
                // from a file whose content was refused.
                report.inputUnreadable = true;
                return false;
            }
            input.path = copy.Path();
            input.info.name = std::string(kStandardInput);
        }
        std::string error;
        // The order of these tests matters: ProbeRinexFile sets the kind that decides whether
        // ProbeObservations runs, and it must have accepted the header first.
        if (!ProbeRinexFile(input.path, input.info, error) ||
            (input.info.kind == RinexFileInfo::Kind::kObservation &&
             !ProbeObservations(input, table, error))) {
            report.error = Renamed(error, input.path, input.info.name);
            return false;
        }
        inputs.push_back(std::move(input));
    }
    return true;
}

// The observation inputs in time order; false with the error when they are of different
// stations.
bool OrderObservations(const std::vector<Input>& inputs, std::vector<const Input*>& order,
                       std::string& error) {
    // Collects pointers into inputs, so that vector must not grow or be moved from while the order
    // is in use.
    for (const Input& input : inputs) {
        if (input.info.kind != RinexFileInfo::Kind::kObservation) {
            continue;
        }
        // Comparing with the first observation input is enough: if each one matches it, they all
        // match one another. Two missing marker names also count as equal.
        if (!order.empty() && input.marker != order.front()->marker) {
            error = order.front()->info.name + " and " + input.info.name +
                    " are of different stations (MARKER NAME '" + order.front()->marker +
                    "' and '" + input.marker + "')";
            return false;
        }
        order.push_back(&input);
    }
    // The sort is stable, so inputs with equal first epochs, or with none, keep the order in which
    // they were given.
    std::stable_sort(order.begin(), order.end(), [](const Input* a, const Input* b) {
        if (a->first && b->first) {
            return (*a->first < *b->first) != 0;
        }
        // Inputs without a first epoch sort before those that have one: 10:00, none, 09:00 becomes
        // none, 09:00, 10:00. Two without an epoch are equivalent, which keeps the comparison a
        // valid ordering.
        return !a->first && b->first;
    });
    return true;
}

}  // namespace

const char* KindName(RinexFileInfo::Kind kind) {
    return kind == RinexFileInfo::Kind::kObservation ? "observation" : "navigation";
}

// Reads no further than the version line and fills info from it. A name already in info.name is
// used in messages in place of the path; on failure, info may hold the fields set up to then.
bool ProbeRinexFile(const std::string& path, RinexFileInfo& info, std::string& error) {
    const std::string name = info.name.empty() ? path : info.name;
    io::LineSource source(path);
    if (!source.IsOpen()) {
        error = Renamed(source.Error(), path, name);
        return false;
    }
    std::string_view line;
    // Next returns false both at the end of the data and on a fault. An empty Error() tells that
    // the file simply had no line.
    if (!source.Next(line)) {
        error = source.Error().empty() ? name + ": nothing to read (the file is empty)"
                                       : SourceFault(source, name);
        return false;
    }
    // A compact file's own header lines (CRINEX VERS   / TYPE, CRINEX PROG / DATE) come
    // before the RINEX header.
    info.compact = Trim(Columns(line, 60, 20)) == "CRINEX VERS   / TYPE";
    // Steps over the compact format's own lines until another label appears. The label field
    // starts at the 61st character, hence the offset of 60.
    while (info.compact && Trim(Columns(line, 60, 20)).substr(0, 6) == "CRINEX") {
        if (!source.Next(line)) {
            error = source.Error().empty()
                        ? name + ":" + std::to_string(source.LineNumber() + 1) +
                              ": expected RINEX VERSION / TYPE after the CRINEX header lines"
                        : SourceFault(source, name);
            return false;
        }
    }
    // Built after the CRINEX lines are skipped, so the messages below point at the line that was
    // expected to hold the version.
    const std::string where = name + ":" + std::to_string(source.LineNumber()) + ": ";
    if (Trim(Columns(line, 60, 20)) != "RINEX VERSION / TYPE") {
        error =
            where + (info.compact ? "expected RINEX VERSION / TYPE after the CRINEX header lines"
                                  : "expected RINEX VERSION / TYPE (or CRINEX VERS   / TYPE) "
                                    "on the first line");
        return false;
    }
    const std::optional<double> version = ParseReal(Columns(line, 0, 9));
    if (!version) {
        error = where + "expected the RINEX version in columns 1-9, found '" +
                std::string(Trim(Columns(line, 0, 9))) + "'";
        return false;
    }
    info.version = *version;
    const std::string_view type = Columns(line, 20, 1);
    // A line too short to reach this column counts as a blank type, which the tests below refuse.
    info.type = type.empty() ? ' ' : type.front();
    // Only the kind is reduced to two cases; info.type keeps the letter itself, so N, G and H can
    // still be told apart afterwards.
    if (info.type == 'O') {
        info.kind = RinexFileInfo::Kind::kObservation;
    } else if (info.type == 'N' || info.type == 'G' || info.type == 'H') {
        info.kind = RinexFileInfo::Kind::kNavigation;
    } else {
        error = where +
                "expected an observation (O) or navigation (N, G or H) file in column 21, found '" +
                std::string(type) + "'";
        return false;
    }
    // The compact form is accepted for observation files only, so a navigation type after the
    // CRINEX lines is an error even though that type is valid by itself.
    if (info.compact && info.kind != RinexFileInfo::Kind::kObservation) {
        error = where + "expected an observation file after CRINEX VERS   / TYPE, found '" +
                std::string(type) + "'";
        return false;
    }
    info.compression = LineSourceCompression(source);
    return true;
}

// The return value is true only for a complete conversion. On false, report.keptBeforeDamage tells
// whether an output was still committed with the records read before the damage.
bool FromRinex(const std::vector<std::string>& files, const std::string& out,
               const SignalTable& table, FromRinexReport& report) {
    report = {};
    if (std::count(files.begin(), files.end(), "-") > 1) {
        report.error = "standard input (-) can be read once only";
        return false;
    }
    // Must outlive every reader below, because the path of a standard input entry refers to its
    // open descriptor.
    StandardInputCopy copy;
    std::vector<Input> inputs;
    if (!ProbeInputs(files, out, table, copy, inputs, report)) {
        return false;
    }
    std::vector<const Input*> observations;
    if (!OrderObservations(inputs, observations, report.error)) {
        return false;
    }
    // The output is opened only after all inputs are probed and ordered, so an unsuitable input or
    // a mix of stations is refused before the writer is involved.
    RecordFileWriter writer;
    if (!writer.Open(out)) {
        report.error = writer.Error();
        return false;
    }
    // The way out for errors that void the whole run: the writer drops what it has, and the result
    // is false so that callers can return it directly.
    auto fail = [&](const std::string& what) {
        report.error = what;
        writer.Discard();
        return false;
    };
    // A reader's error ends the run; after damaged compressed data the records read before it
    // are kept.
    auto failReading = [&](const RinexError& error, const Input& input) {
        const std::string what = Renamed(error.Message(), input.path, input.info.name);
        // Only damaged compressed data keeps its records. Any other reader error, such as a
        // malformed line, discards the output.
        if (!error.damagedInput) {
            return fail(what);
        }
        // The error text stays set and the result stays false even when Commit succeeds, so the
        // caller must look at keptBeforeDamage to learn that a shortened output exists.
        report.error = what;
        report.records = writer.Records();
        report.bytes = writer.BytesWritten();
        if (!writer.Commit()) {
            report.error += "; " + writer.Error();
            return false;
        }
        report.keptBeforeDamage = true;
        return false;
    };
    // GLONASS slot to channel, gathered from all navigation inputs. This is why they are read
    // first, wherever they stand in the list of files.
    std::map<int, int> channels;
    for (const Input& input : inputs) {
        if (input.info.kind != RinexFileInfo::Kind::kNavigation) {
            continue;
        }
        NavigationReader reader(input.path);
        NavigationRecord record;
        // A working copy, because the inputs are read-only here; it gains the record count and
        // goes into the report.
        RinexFileInfo info = input.info;
        while (reader.Next(record)) {
            bool written = false;
            if (record.kind == NavigationRecord::Kind::kGps) {
                RawEphBlock block(&record.gps);
                written = writer.Write(block);
            } else {
                RawEphGloBlock block(&record.glonass);
                written = writer.Write(block);
                // emplace keeps the first channel found for a slot, so later ephemerides of the
                // same slot do not change it.
                channels.emplace(record.glonass.int1, record.glonass.byte2);
            }
            if (!written) {
                return fail(writer.Error());
            }
            ++info.ephemerides;
        }
        // Added before the error check, so the counts of a file that broke off are part of the
        // report too.
        Add(report.navigation, reader.Stats());
        if (reader.Error()) {
            report.files.push_back(info);
            return failReading(*reader.Error(), input);
        }
        report.files.push_back(info);
    }
    // The last input that gave at least one epoch; the overlap message names it.
    const Input* previous = nullptr;
    std::optional<Gps_Time> last;        // the latest epoch written so far
    std::optional<StationInfo> written;  // the metadata of the last station record written
    for (const Input* input : observations) {
        ObservationReader reader(input->path, table);
        // Channels in the file's own header take precedence, and the navigation inputs fill only
        // the slots it lacks. This must happen before the first call of Next, so that it holds for
        // every epoch.
        for (const auto& [slot, channel] : channels) {
            if (reader.Header().glonassChannels.count(slot) == 0) {
                reader.SetGlonassChannel(slot, channel);
            }
        }
        // The station record comes before the file's epochs, again only when the metadata
        // changed from the file before.
        StationInfoBlock station;
        StationFromHeader(reader.Header(), station);
        // Compared with the last station record written. Three files with metadata A, A and B give
        // two station records, one before the first file and one before the third.
        if (!written || !SameMetadata(station.Info(), *written)) {
            if (!writer.Write(station)) {
                return fail(writer.Error());
            }
            ++report.stationRecords;
            written = station.Info();
        }
        RinexFileInfo info = input->info;
        RawObsBlock epoch;
        while (reader.Next(epoch)) {
            const Gps_Time time = TimeOf(epoch);
            // Checked only at the first epoch of a file, and an equal time counts as an overlap:
            // if one file ends at 09:59:30, the next may not start at 09:59:30. Epochs out of
            // order within a file are let through.
            if (info.epochs == 0 && previous != nullptr && last && !(*last < time)) {
                return fail(input->info.name + " overlaps " + previous->info.name +
                            ": its first epoch " + TimeText(time) + " is not after the last one (" +
                            TimeText(*last) + ") of " + previous->info.name);
            }
            // Moves forward only, so an epoch out of order at the end of a file does not lower the
            // limit that the next file must pass.
            if (!last || *last < time) {
                last = time;
            }
            if (!writer.Write(epoch)) {
                return fail(writer.Error());
            }
            ++info.epochs;
        }
        Add(report.observations, reader.Stats());
        if (reader.Error()) {
            report.files.push_back(info);
            return failReading(*reader.Error(), *input);
        }
        report.files.push_back(info);
        // A file without epochs must not become the one named in an overlap message, since the
        // latest time did not come from it.
        if (info.epochs > 0) {
            previous = input;
        }
    }
    report.records = writer.Records();
    report.bytes = writer.BytesWritten();
    if (!writer.Commit()) {
        report.error = writer.Error();
        return false;
    }
    return true;
}

namespace {

// Where the epochs of a given time go: an observation file and navigation files, each empty
// for none.
struct Target {
    std::string observations;
    std::string navigation;         // both systems; GPS at 2.11
    std::string glonassNavigation;  // 2.11 only
    // Outputs::Switch relies on this comparison: files are closed and reopened exactly when one of
    // the three paths differs.
    bool operator==(const Target&) const = default;
};
using Targets = std::function<Target(const std::optional<Gps_Time>&)>;

// What WriteRinex writes besides the files: the version, the station and the program.
struct WriteChoices {
    // ToRinexHourly leaves this default in place, while ToRinex sets the version from its options.
    double version = 3.04;
    std::string station;  // empty: the file's only station
    std::string program = "GnDecoder";
};

// The marker name of a station record; nullopt for any other record.
std::optional<std::string> StationNameOf(NotifyData* block) {
    // Both passes also use this as the test for a station record, so a record with a blank name
    // gives an empty string and not nullopt. The string is a copy and stays valid after the block
    // is deleted.
    auto* station = dynamic_cast<AStationInfoBlock*>(block);
    if (station == nullptr) {
        return std::nullopt;
    }
    return std::string(Trim(station->MarkerName()));
}

// Puts a station record's metadata into `header`.
void ApplyStationRecord(NotifyData* block, ObservationHeader& header) {
    if (auto* station = dynamic_cast<AStationInfoBlock*>(block)) {
        ApplyStation(*station, header);
    }
}

// Which station the records being read belong to, and whether its epochs are wanted: every
// epoch when no station was chosen, else those after a station record of the chosen station
// until the next station record.
class StationSelection {
public:
    explicit StationSelection(std::string chosen) : chosen_(std::move(chosen)) {}
    // A station record of `name`: the records after it are of that station. True for the
    // first record of the station whose metadata the header takes.
    bool Station(const std::string& name) {
        // Updated at every station record, chosen or not, which is what ends the range of the
        // chosen station's epochs when another station follows.
        current_ = name;
        // Keeps each name once, in order of first appearance, so the size of the list is the
        // number of different stations.
        if (std::find(names_.begin(), names_.end(), name) == names_.end()) {
            names_.push_back(name);
        }
        // With "B" chosen and the records A, B, B, the results are false, true, false. With
        // nothing chosen, the very first station record gives the metadata.
        const bool first = !headerTaken_ && (chosen_.empty() || name == chosen_);
        headerTaken_ = headerTaken_ || first;
        return first;
    }
    // Before any station record current_ is empty and equals no name, so epochs at the start of
    // the file are not wanted once a station has been chosen.
    bool Wanted() const { return chosen_.empty() || current_ == chosen_; }
    const std::vector<std::string>& Names() const { return names_; }
    // Why the choice cannot be made; empty when it can.
    std::string Problem(const std::string& recordFile) const {
        // Meaningful only after the whole file was read, because names_ must be complete. It
        // refuses two cases: several stations with none chosen, and a chosen name that never
        // appeared.
        auto list = [&] {
            std::string text;
            for (const std::string& name : names_) {
                text += (text.empty() ? "" : ", ") + ("'" + name + "'");
            }
            return text;
        };
        if (chosen_.empty() && names_.size() > 1) {
            return recordFile + ": holds several stations (" + list() +
                   "): choose one with --station";
        }
        if (!chosen_.empty() && std::find(names_.begin(), names_.end(), chosen_) == names_.end()) {
            return recordFile + ": holds no station '" + chosen_ + "' (" +
                   (names_.empty() ? std::string("it holds no station records")
                                   : "its stations: " + list()) +
                   ")";
        }
        return "";
    }

private:
    std::string chosen_;
    std::optional<std::string> current_;
    std::vector<std::string> names_;
    bool headerTaken_ = false;
};

// The time an ephemeris is for: a GPS toe in its week, a GLONASS tb of the Moscow day its N4
// and N_T give; nullopt for a GLONASS ephemeris without that date.
std::optional<Gps_Time> EphemerisTimeOf(NotifyData* block) {
    // The GPS week and toe give the time directly. The result decides which files receive
    // ephemerides when the record file has no epochs.
    if (auto* gps = dynamic_cast<ARawEphBlock*>(block)) {
        const GpsEphemerisFields eph = FromKepler(*gps->GetKepler());
        Gps_Time time(static_cast<unsigned short>(eph.week), eph.toe);
        time.Norm();
        return time;
    }
    if (auto* glonass = dynamic_cast<ARawEphGloBlock*>(block)) {
        const GlonassEphemerisFields eph = FromGlonassEph(*glonass->GetEph());
        // Both counters start at 1, so a lower value means that the date was not given and no day
        // can be computed.
        if (eph.n4 < 1 || eph.dayOfFourYears < 1) {
            return std::nullopt;
        }
        // The offset between GPS time and UTC depends on the date, which is not yet known in GPS
        // time. A first conversion with offset 0 is close enough to look the offset up, and the
        // second applies it: with 18 s, the day is converted again with 18.
        const GlonassDay day{eph.n4, static_cast<int>(eph.dayOfFourYears), eph.tb};
        const Gps_Time approximate = GpsTimeOfGlonassDay(day, 0);
        return GpsTimeOfGlonassDay(day, GpsMinusUtc(approximate.secondsSinceGPS()));
    }
    return std::nullopt;
}

// The first pass: everything the observation header needs, and the file's stations.
bool SurveyFile(const std::string& recordFile, const SignalTable& table, Survey& survey,
                StationSelection& stations, ObservationHeader& header, std::string& error) {
    // Station records must reach the selection in file order, since each one decides whether the
    // epochs after it are surveyed. The header takes metadata from one station record only.
    RecordFileReader reader(recordFile);
    if (!reader.IsOpen()) {
        error = reader.Error();
        return false;
    }
    while (std::optional<RecordFileRecord> record = reader.Next()) {
        std::string reason;
        NotifyData* block = LoadRecordBlock(*record, &reason);
        if (block == nullptr) {
            error = RefusedText(recordFile, *record, reason);
            return false;
        }
        // The name is needed even when the metadata is not, because the list of stations is
        // checked after this pass.
        if (const std::optional<std::string> name = StationNameOf(block)) {
            if (stations.Station(*name)) {
                ApplyStationRecord(block, header);
            }
        } else if (auto* epoch = dynamic_cast<ARawObsBlock*>(block)) {
            if (stations.Wanted()) {
                survey.Epoch(*epoch, table);
            }
        } else if (auto* glonass = dynamic_cast<ARawEphGloBlock*>(block)) {
            const GlonassEphemerisFields eph = FromGlonassEph(*glonass->GetEph());
            // A slot that gives no satellite id is left out of the channel list. Ephemerides are
            // taken whatever station is current, because they describe satellites.
            if (SatelliteId(System::kGlonass, eph.slot) != 0) {
                survey.ephemerisChannels[eph.slot] = eph.channel;
            }
        }
        // Tried again at each record until one gives a date, so undated GLONASS ephemerides at the
        // start do not settle it.
        if (!survey.firstEphemeris) {
            survey.firstEphemeris = EphemerisTimeOf(block);
        }
        // Each loaded block is released within its own turn of the loop; nothing that points into
        // it may be kept.
        block->Delete();
    }
    // The loop ends in the same way at the end of the file and at a broken record, so only this
    // check tells them apart.
    if (reader.Fault()) {
        error = FaultText(recordFile, reader);
        return false;
    }
    return true;
}

// Opens a navigation writer of `version`: at 2.11 for one system, else for both.
bool OpenNavigation(NavigationWriter& writer, const std::string& path, const std::string& program,
                    double version, NavigationSystems systems) {
    NavigationWriterOptions options;
    options.program = program;
    options.version = version;
    // From version 3 on, one file holds both systems and the requested system is ignored.
    options.systems = version < 3.0 ? systems : NavigationSystems::kMixed;
    return writer.Open(path, options);
}

// The open files of the second pass, closed and reopened when the target changes.
class Outputs {
public:
    Outputs(const SignalTable& table, const ObservationHeader& header, WriteChoices choices,
            ToRinexReport& report, std::vector<std::string>* files)
        : observations_(table),
          header_(header),
          choices_(std::move(choices)),
          report_(report),
          files_(files) {}

    // Opens the navigation files at once but leaves the observation file to the first epoch. A
    // false result leaves open_ false, and the caller then discards what was opened.
    bool Switch(const Target& target) {
        if (open_ && target == target_) {
            return true;
        }
        if (open_ && !Close()) {
            return false;
        }
        // Must be set before Navigations() is called, because the entries point at the path
        // strings inside target_.
        target_ = target;
        observationsOpen_ = false;
        for (Navigation& navigation : Navigations()) {
            if (navigation.path->empty()) {
                continue;
            }
            if (!OpenNavigation(navigation.writer, *navigation.path, choices_.program,
                                choices_.version, navigation.systems)) {
                return Fail(navigation.writer.Error());
            }
            // A writer opened later has missed earlier calls of Reference, so it is given the
            // latest known time here.
            if (reference_) {
                navigation.writer.SetReferenceTime(*reference_);
            }
        }
        open_ = true;
        return true;
    }
    // Remembered as well as passed on, so that files opened by a later Switch start with it.
    void Reference(const Gps_Time& time) {
        reference_ = time;
        navigation_.SetReferenceTime(time);
        glonassNavigation_.SetReferenceTime(time);
    }
    // The observation file of a target is started by its first epoch: a target without
    // epochs gets none (a file without TIME OF FIRST OBS would lack a mandatory record).
    bool Epoch(ARawObsBlock& epoch) {
        // Having no observation file to write to is not an error: the epoch is counted, and
        // NothingToWriteText uses the count if nothing else gets written.
        if (target_.observations.empty()) {
            ++report_.epochsNotWritten;
            return true;
        }
        if (!observationsOpen_) {
            if (!observations_.Open(target_.observations, header_)) {
                return Fail(observations_.Error());
            }
            observationsOpen_ = true;
        }
        if (!observations_.Write(epoch)) {
            return Fail(observations_.Error());
        }
        ++epochs_;
        return true;
    }
    // Exactly one of the two pointers is expected to be set, and it decides the system.
    bool Ephemeris(const KeplerData* gps, const GlonassEph* glonass) {
        // Counts what was read before it is known whether it can be written, so the final message
        // can say how many ephemerides lacked a file.
        ++ephemerides_;
        const bool oneSystemFiles = choices_.version < 3.0;
        // At 3.04 both systems go to the navigation path. At 2.11 GPS goes there too, while
        // GLONASS goes to its own path.
        const std::string& path =
            gps != nullptr || !oneSystemFiles ? target_.navigation : target_.glonassNavigation;
        if (path.empty()) {
            // A 2.11 navigation file of the other system was asked for: these are lost.
            const bool lost = oneSystemFiles &&
                              !(target_.navigation.empty() && target_.glonassNavigation.empty());
            // Counted as lost only if the other system's file was requested. When no navigation
            // file was requested at all, leaving ephemerides out is what the caller chose.
            if (lost) {
                ++(gps != nullptr ? report_.gpsEphemeridesNotWritten
                                  : report_.glonassEphemeridesNotWritten);
            }
            return true;
        }
        NavigationWriter& writer =
            gps != nullptr || !oneSystemFiles ? navigation_ : glonassNavigation_;
        // A successful Write need not add a record, for instance for a repeated ephemeris, so the
        // report grows by the change in the writer's own count.
        const long before = writer.Records();
        const bool written = gps != nullptr ? writer.Write(*gps) : writer.Write(*glonass);
        (gps != nullptr ? report_.gpsEphemerides : report_.glonassEphemerides) +=
            writer.Records() - before;
        return written || Fail(writer.Error());
    }
    // Works in two rounds: every open file is finished first, and only then do they take their
    // places. A failure while finishing therefore leaves all targets as they were.
    bool Close() {
        open_ = false;
        // Kept apart because observationsOpen_ is cleared at once, while the second round still
        // has to know whether there is an observation file.
        const bool observationsWritten = observationsOpen_;
        if (observationsOpen_) {
            observationsOpen_ = false;
            const ObservationWriterStats& stats = observations_.Stats();
            report_.epochs += stats.epochs;
            report_.satellites += stats.satellites;
            report_.skippedSatellites += stats.skippedSatellites;
            report_.droppedValues += stats.droppedValues;
            if (!observations_.Finish()) {
                DiscardNavigation();
                return Fail(observations_.Error());
            }
        }
        // Every file is whole before any replaces its target.
        for (Navigation& navigation : Navigations()) {
            if (navigation.path->empty()) {
                continue;
            }
            report_.repeatedEphemerides += navigation.writer.Repeats();
            if (!navigation.writer.Finish()) {
                // The observation writer may already have finished here, and it is dropped too, so
                // that the files of one target do not appear in part.
                observations_.Discard();
                DiscardNavigation();
                return Fail(navigation.writer.Error());
            }
        }
        // From here on files take their places one after another; a later failure can discard only
        // those that are still pending.
        if (observationsWritten && !observations_.Close()) {
            DiscardNavigation();
            return Fail(observations_.Error());
        }
        if (observationsWritten) {
            Written(target_.observations);
        }
        for (Navigation& navigation : Navigations()) {
            if (navigation.path->empty()) {
                continue;
            }
            if (!navigation.writer.Close()) {
                DiscardNavigation();
                return Fail(navigation.writer.Error());
            }
            Written(*navigation.path);
        }
        return true;
    }
    void Discard() {
        observations_.Discard();
        DiscardNavigation();
        open_ = false;
        observationsOpen_ = false;
    }
    bool IsOpen() const { return open_; }
    long Epochs() const { return epochs_; }
    long Ephemerides() const { return ephemerides_; }
    bool Fail(const std::string& what) {
        // The first error is kept, since later ones are mostly consequences of it. The result is
        // always false, which lets callers return the call directly.
        if (report_.error.empty()) {
            report_.error = what;
        }
        return false;
    }

private:
    struct Navigation {
        NavigationWriter& writer;
        const std::string* path;
        NavigationSystems systems;  // at 2.11
    };
    // Built anew at each call with references to the writers and pointers into target_, so the
    // entries must not be kept across a Switch.
    std::array<Navigation, 2> Navigations() {
        return {Navigation{navigation_, &target_.navigation, NavigationSystems::kGps},
                Navigation{glonassNavigation_, &target_.glonassNavigation,
                           NavigationSystems::kGlonass}};
    }
    void DiscardNavigation() {
        navigation_.Discard();
        glonassNavigation_.Discard();
    }
    void Written(const std::string& path) {
        // files_ may be null when the caller wants no list; paths are added only after the file
        // has been closed successfully.
        if (files_ != nullptr) {
            files_->push_back(path);
        }
    }

    ObservationWriter observations_;
    NavigationWriter navigation_;
    NavigationWriter glonassNavigation_;
    ObservationHeader header_;
    WriteChoices choices_;
    ToRinexReport& report_;
    std::vector<std::string>* files_;
    Target target_;
    bool open_ = false;
    bool observationsOpen_ = false;
    long epochs_ = 0;       // written, over every target
    long ephemerides_ = 0;  // read, written or not
    std::optional<Gps_Time> reference_;
};

// The header fields the survey of a record file gives: the observation types, the GLONASS
// channels (of the ephemerides, else of the epochs), the interval and the first epoch.
void SetSurveyed(ObservationHeader& header, const Survey& survey, const SignalTable& table) {
    header.gpsCodes = survey.Codes(table, System::kGps);
    header.glonassCodes = survey.Codes(table, System::kGlonass);
    // Set first, because the emplace below does not overwrite. If slot 5 has channel 1 in an
    // ephemeris and 2 in an epoch, the header gets 1, and a slot known only from epochs is added.
    header.glonassChannels = survey.ephemerisChannels;
    for (const auto& [slot, channel] : survey.epochChannels) {
        // Channel values from epochs are checked before use, so a number that is no GLONASS
        // channel does not reach the header.
        if (IsGlonassChannel(channel)) {
            header.glonassChannels.emplace(slot, channel);
        }
    }
    header.interval = survey.interval;
    header.firstObservation = survey.first;
}

// Why a record file without epochs and written ephemerides gives no file.
std::string NothingToWriteText(const std::string& recordFile, const ToRinexReport& report,
                               long ephemerides) {
    const long epochs = report.epochsNotWritten;
    // Within one target only one of the two counts can be above 0: an ephemeris is lost when its
    // own path is empty and the other system's is not. That is why the text below can name a
    // single system.
    const long lost = report.gpsEphemeridesNotWritten + report.glonassEphemeridesNotWritten;
    if (epochs == 0 && lost > 0) {
        return recordFile + ": no observation epochs, and its " + std::to_string(lost) + " " +
               (report.gpsEphemeridesNotWritten > 0 ? "GPS" : "GLONASS") +
               " ephemerides need a 2.11 navigation file of their own system: no file written";
    }
    if (epochs > 0) {
        return recordFile + ": its " + std::to_string(epochs) +
               " epochs need an observation file and it holds no ephemerides to write: no file "
               "written";
    }
    // Reached when there were no epochs and no ephemeris was counted as lost. Any ephemerides read
    // had no navigation file to go to, and their number is given.
    return recordFile + ": no observation epochs" +
           (ephemerides > 0
                ? " (its " + std::to_string(ephemerides) + " ephemerides need a navigation file)"
                : std::string(" and no ephemerides")) +
           ": no file written";
}

// `header` is the caller's, beneath what the record file's station record gives; `overrides`
// go over both.
bool WriteRinex(const std::string& recordFile, ObservationHeader header,
                const StationOverrides& overrides, const WriteChoices& choices,
                const Targets& targets, const SignalTable& table, ToRinexReport& report,
                std::vector<std::string>* files) {
    report = {};
    Survey survey;
    StationSelection surveyed(choices.station);
    if (!SurveyFile(recordFile, table, survey, surveyed, header, report.error)) {
        return false;
    }
    // Stored before the choice is checked, so the caller can offer the list of stations when the
    // choice fails.
    report.stations = surveyed.Names();
    if (std::string problem = surveyed.Problem(recordFile); !problem.empty()) {
        report.error = std::move(problem);
        report.stationChoice = true;
        return false;
    }
    // The order fixes who wins: the caller's header came in first, the station record went over it
    // in SurveyFile, and the overrides now go over both. The surveyed fields follow, as they must
    // match the data.
    overrides.ApplyTo(header);
    header.program = choices.program;
    header.version = choices.version;
    SetSurveyed(header, survey, table);
    report.gpsCodes = header.gpsCodes;
    report.glonassCodes = header.glonassCodes;

    // Takes a copy of the header, so it must be complete at this point; later changes to header
    // would not reach the files.
    Outputs outputs(table, header, choices, report, files);
    // Given before the first record, so that ephemerides ahead of all epochs already have a time
    // to refer to.
    if (survey.first) {
        outputs.Reference(*survey.first);
    }
    RecordFileReader reader(recordFile);
    if (!reader.IsOpen()) {
        report.error = reader.Error();
        return false;
    }
    // A fresh selection replays the station records for this pass. Its answer about metadata is
    // not needed, as the header is already settled.
    StationSelection stations(choices.station);
    std::optional<Gps_Time> previous;
    // Ephemerides before the first epoch go with it; without epochs, with the first ephemeris.
    const std::optional<Gps_Time> start = survey.first ? survey.first : survey.firstEphemeris;
    detail::EpochInstants instants;
    auto fail = [&](const std::string& what) {
        outputs.Fail(what);
        outputs.Discard();
        return false;
    };
    while (std::optional<RecordFileRecord> record = reader.Next()) {
        ++report.records;
        std::string reason;
        NotifyData* block = LoadRecordBlock(*record, &reason);
        if (block == nullptr) {
            return fail(RefusedText(recordFile, *record, reason));
        }
        bool written = true;
        if (const std::optional<std::string> name = StationNameOf(block)) {
            stations.Station(*name);
        } else if (auto* epoch = dynamic_cast<ARawObsBlock*>(block)) {
            const Gps_Time time(static_cast<unsigned short>(epoch->Week()), epoch->Sec());
            if (!stations.Wanted()) {
                ++report.otherStationEpochs;
            } else if (instants.IsRepeat(*epoch)) {
                ++report.repeatedEpochs;
            } else {
                // Switch must come first, since Epoch writes to whatever target is open. If the
                // switch fails, the epoch is not attempted.
                written = outputs.Switch(targets(time)) && outputs.Epoch(*epoch);
                // Ephemerides carry on with the files of the last epoch: in hourly output, one
                // that stands between the epochs 10:59:30 and 11:00:00 goes to the file of hour
                // 10.
                previous = time;
                outputs.Reference(time);
            }
        } else if (auto* gps = dynamic_cast<ARawEphBlock*>(block)) {
            // Filed by its place among the epochs and not by its own time, so a toe in the next
            // hour does not open the next hour's files early.
            written = outputs.Switch(targets(previous ? previous : start)) &&
                      outputs.Ephemeris(gps->GetKepler(), nullptr);
        } else if (auto* glonass = dynamic_cast<ARawEphGloBlock*>(block)) {
            written = outputs.Switch(targets(previous ? previous : start)) &&
                      outputs.Ephemeris(nullptr, glonass->GetEph());
        } else {
            ++report.otherRecords;
        }
        // Done before the result is checked, so the block is released on the failing path too.
        block->Delete();
        // The error text was already stored by Outputs::Fail, so only the pending files remain to
        // be dropped.
        if (!written) {
            outputs.Discard();
            return false;
        }
    }
    if (reader.Fault()) {
        return fail(FaultText(recordFile, reader));
    }
    const long navigationRecords = report.gpsEphemerides + report.glonassEphemerides;
    // Counts what was written, not what was read: a file full of epochs without an observation
    // target also ends here.
    if (outputs.Epochs() == 0 && navigationRecords == 0) {
        // Nothing to write: every output stays as it was.
        outputs.Discard();
        report.error = NothingToWriteText(recordFile, report, outputs.Ephemerides());
        return false;
    }
    // Earlier targets were closed by Switch as the time moved on; this closes the last one.
    return outputs.Close();
}

// The two-character count and unit of a reference station's file names: "01S", "30S", "01H".
std::string Period(double seconds) {
    char text[32];
    // The limits keep the count within 1 and 99: 0.2 rounds to 0 and becomes "01S", and anything
    // above 356400 s becomes "99H". In between, 30 gives "30S", 300 gives "05M" and 7200 gives
    // "02H"; the divisions drop the remainder.
    const long value = std::clamp(std::lround(seconds), 1L, 99L * 3600);
    if (value < 100) {
        std::snprintf(text, sizeof text, "%02ldS", value);
    } else if (value < 6000) {
        std::snprintf(text, sizeof text, "%02ldM", value / 60);
    } else {
        std::snprintf(text, sizeof text, "%02ldH", value / 3600);
    }
    return text;
}

}  // namespace

std::string HourlyFileName(const std::string& station, const Gps_Time& start, double interval,
                           bool observations) {
    // Rounding down to the hour gives every time within that hour the same name, which keeps the
    // files open across its epochs: 90061.5 s becomes 90000 s, hour 1 of the second day of the
    // week.
    Gps_Time hour(start.week, std::floor(start.sec / 3600.0) * 3600.0);
    const long days = static_cast<long>(hour.week) * 7 + static_cast<long>(hour.sec / 86400.0);
    int year = 0;
    int month = 0;
    int day = 0;
    detail::CivilDate(days, year, month, day);
    // The added 1 makes 1 January day 1 and not day 0.
    const long dayOfYear = days - detail::DaysSinceGpsStart(year, 1, 1) + 1;
    const int hourOfDay = static_cast<int>(std::fmod(hour.sec, 86400.0) / 3600.0);
    char name[96];
    if (observations) {
        // For station "ABCD", week 2200, 90061.5 s and a 30 s interval, the name is
        // "ABCD_R_20220660100_01H_30S_MO.rnx": day 66 of 2022, hour 01. An interval of 0 or less
        // is shown as one second.
        std::snprintf(name, sizeof name, "%s_R_%04d%03ld%02d00_01H_%s_MO.rnx", station.c_str(),
                      year, dayOfYear, hourOfDay, Period(interval > 0.0 ? interval : 1.0).c_str());
    } else {
        std::snprintf(name, sizeof name, "%s_R_%04d%03ld%02d00_01H_MN.rnx", station.c_str(), year,
                      dayOfYear, hourOfDay);
    }
    return name;
}

void StationOverrides::ApplyTo(ObservationHeader& header) const {
    // Only an absent value leaves the header as it is; a value that is present but empty clears
    // the field.
    auto put = [](const std::optional<std::string>& value, std::string& field) {
        if (value) {
            field = *value;
        }
    };
    put(markerName, header.markerName);
    put(markerNumber, header.markerNumber);
    put(markerType, header.markerType);
    put(observer, header.observer);
    put(agency, header.agency);
    put(receiverNumber, header.receiverNumber);
    put(receiverType, header.receiverType);
    put(receiverVersion, header.receiverVersion);
    put(antennaNumber, header.antennaNumber);
    put(antennaType, header.antennaType);
    if (antennaDelta) {
        header.antennaDelta = *antennaDelta;
    }
    if (approxPosition) {
        header.approxPosition = *approxPosition;
    }
}

bool ToRinex(const std::string& recordFile, const ToRinexOptions& options, const SignalTable& table,
             ToRinexReport& report) {
    // The target is the same for every time, so the files are opened once and stay open until the
    // end.
    Target target{options.observationFile, options.navigationFile, options.glonassNavigationFile};
    const WriteChoices choices{options.version, options.station, options.program};
    return WriteRinex(
        recordFile, options.header, options.overrides, choices,
        [&](const std::optional<Gps_Time>&) { return target; }, table, report, nullptr);
}

bool ToRinexHourly(const std::string& recordFile, const HourlyRinexOptions& options,
                   const SignalTable& table, ToRinexReport& report,
                   std::vector<std::string>* files) {
    StationOverrides overrides;
    // Only the first four characters of the station become the marker name, while the file names
    // use the whole text. As an override it wins over the name in the station record.
    overrides.markerName = options.station.substr(0, 4);
    // Stays at one second when the search below finds no step between epochs.
    double interval = 1.0;
    {
        Survey survey;
        // The interval goes into the file names; the full survey runs again in WriteRinex.
        RecordFileReader reader(recordFile);
        // Stops at the first positive step or after 1000 records, so this is the first step found
        // and not the smallest of the file. It has to be known beforehand because it is part of
        // every file name.
        for (int k = 0; k < 1000 && reader.IsOpen() && survey.interval == 0.0; ++k) {
            std::optional<RecordFileRecord> record = reader.Next();
            if (!record) {
                break;
            }
            // A record that cannot be loaded is passed over here; WriteRinex meets it again and
            // reports it.
            if (NotifyData* block = LoadRecordBlock(*record)) {
                if (auto* epoch = dynamic_cast<ARawObsBlock*>(block)) {
                    survey.Epoch(*epoch, table);
                }
                block->Delete();
            }
        }
        if (survey.interval > 0.0) {
            interval = survey.interval;
        }
    }
    const std::string folder = options.folder.empty() ? "." : options.folder;
    auto targets = [&](const std::optional<Gps_Time>& time) {
        // Without a date from an epoch or an ephemeris, the files are named after the start of GPS
        // time.
        const Gps_Time at = time ? *time : Gps_Time(0, 0.0);
        // The third path stays empty because both systems share the navigation file at the version
        // used here.
        return Target{folder + "/" + HourlyFileName(options.station, at, interval, true),
                      folder + "/" + HourlyFileName(options.station, at, interval, false), ""};
    };
    // No station is chosen here, so a record file that holds several stations is refused by
    // StationSelection::Problem.
    WriteChoices choices;
    choices.program = options.program;
    return WriteRinex(recordFile, options.header, overrides, choices, targets, table, report,
                      files);
}

}  // namespace gn::rinex
