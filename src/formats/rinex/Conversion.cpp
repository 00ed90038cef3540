#include "GnDecoder/formats/rinex/Conversion.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>

#include "EpochSignals.h"
#include "GnDecoder/gnss/EphemerisFields.h"
#include "GnDecoder/navigation/RawEphBlock.h"
#include "GnDecoder/navigation/RawEphGloBlock.h"
#include "GnDecoder/observations/RawObsBlock.h"
#include "GnDecoder/records/RecordFile.h"
#include "Text.h"

namespace gn::rinex {
namespace {

constexpr std::string_view kKinds = "CLDS";

int SystemIndex(System system) {
    return system == System::kGps ? 0 : 1;
}

// What the first pass over a record file learns for the observation header.
struct Survey {
    // used[system][type][kind]
    std::array<std::array<std::array<bool, 4>, kObsTypeCount>, 2> used{};
    std::map<int, int> epochChannels;
    std::map<int, int> ephemerisChannels;
    std::optional<Gps_Time> first;
    std::optional<Gps_Time> previous;
    double interval = 0.0;

    void Epoch(ARawObsBlock& epoch, const SignalTable& table) {
        const Gps_Time time(static_cast<unsigned short>(epoch.Week()), epoch.Sec());
        if (previous) {
            const double step = std::round((time - *previous) * 1000.0) / 1000.0;
            if (step > 0.0 && (interval == 0.0 || step < interval)) {
                interval = step;
            }
        } else {
            first = time;
        }
        previous = time;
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
                if (mode < 0 || mode >= kObsTypeCount) {
                    continue;
                }
                for (std::size_t k = 0; k < kKinds.size(); ++k) {
                    const double value = detail::ObservationValue(epoch, i, mode, kKinds[k]);
                    if (value != 0.0 && std::isfinite(value)) {
                        used[static_cast<std::size_t>(SystemIndex(*system))]
                            [static_cast<std::size_t>(mode)][k] = true;
                    }
                }
            }
        }
    }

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

std::string RefusedText(const std::string& file, const RecordFileRecord& record,
                        const std::string& reason) {
    std::string text = file;
    text += ": record at byte ";
    text += std::to_string(record.offset);
    text += ": ";
    text += reason;
    return text;
}

std::string FaultText(const std::string& file, const RecordFileReader& reader) {
    return file + ": record at byte " + std::to_string(reader.Fault()->offset) + ": " +
           reader.Fault()->reason;
}

}  // namespace

bool FromRinex(const std::string& observationFile, const std::vector<std::string>& navigationFiles,
               const std::string& out, const SignalTable& table, FromRinexReport& report) {
    report = {};
    RecordFileWriter writer;
    if (!writer.Open(out)) {
        report.error = writer.Error();
        return false;
    }
    auto fail = [&](const std::string& what) {
        report.error = what;
        writer.Discard();
        return false;
    };
    std::map<int, int> channels;
    for (const std::string& file : navigationFiles) {
        NavigationReader reader(file);
        NavigationRecord record;
        while (reader.Next(record)) {
            bool written = false;
            if (record.kind == NavigationRecord::Kind::kGps) {
                RawEphBlock block(&record.gps);
                written = writer.Write(block);
            } else {
                RawEphGloBlock block(&record.glonass);
                written = writer.Write(block);
                channels.emplace(record.glonass.int1, record.glonass.byte2);
            }
            if (!written) {
                return fail(writer.Error());
            }
        }
        if (reader.Error()) {
            return fail(reader.Error()->Message());
        }
        const NavigationStats& stats = reader.Stats();
        report.navigation.gps += stats.gps;
        report.navigation.glonass += stats.glonass;
        for (const auto& [letter, count] : stats.skipped) {
            report.navigation.skipped[letter] += count;
        }
    }
    ObservationReader reader(observationFile, table);
    for (const auto& [slot, channel] : channels) {
        if (reader.Header().glonassChannels.count(slot) == 0) {
            reader.SetGlonassChannel(slot, channel);
        }
    }
    RawObsBlock epoch;
    while (reader.Next(epoch)) {
        if (!writer.Write(epoch)) {
            return fail(writer.Error());
        }
    }
    report.observations = reader.Stats();
    if (reader.Error()) {
        return fail(reader.Error()->Message());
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

// Where the epochs of a given time go: an observation file and (empty for none) a navigation
// file.
struct Target {
    std::string observations;
    std::string navigation;
    bool operator==(const Target&) const = default;
};
using Targets = std::function<Target(const std::optional<Gps_Time>&)>;

// The first pass: everything the observation header needs.
bool SurveyFile(const std::string& recordFile, const SignalTable& table, Survey& survey,
                std::string& error) {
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
        if (auto* epoch = dynamic_cast<ARawObsBlock*>(block)) {
            survey.Epoch(*epoch, table);
        } else if (auto* glonass = dynamic_cast<ARawEphGloBlock*>(block)) {
            const GlonassEphemerisFields eph = FromGlonassEph(*glonass->GetEph());
            if (SatelliteId(System::kGlonass, eph.slot) != 0) {
                survey.ephemerisChannels[eph.slot] = eph.channel;
            }
        }
        block->Delete();
    }
    if (reader.Fault()) {
        error = FaultText(recordFile, reader);
        return false;
    }
    return true;
}

// The open pair of files of the second pass, closed and reopened when the target changes.
class Outputs {
public:
    Outputs(const SignalTable& table, const ObservationHeader& header, std::string program,
            ToRinexReport& report, std::vector<std::string>* files)
        : observations_(table),
          header_(header),
          program_(std::move(program)),
          report_(report),
          files_(files) {}

    bool Switch(const Target& target) {
        if (open_ && target == target_) {
            return true;
        }
        if (open_ && !Close()) {
            return false;
        }
        target_ = target;
        observationsOpen_ = false;
        if (!target.navigation.empty() && !navigation_.Open(target.navigation, program_)) {
            return Fail(navigation_.Error());
        }
        if (reference_) {
            navigation_.SetReferenceTime(*reference_);
        }
        open_ = true;
        return true;
    }
    void Reference(const Gps_Time& time) {
        reference_ = time;
        navigation_.SetReferenceTime(time);
    }
    // The observation file of a target is started by its first epoch: a target without
    // epochs gets none (a file without TIME OF FIRST OBS would lack a mandatory record).
    bool Epoch(ARawObsBlock& epoch) {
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
    bool Ephemeris(const KeplerData* gps, const GlonassEph* glonass) {
        ++ephemerides_;
        if (target_.navigation.empty()) {
            return true;
        }
        const long before = navigation_.Records();
        const bool written = gps != nullptr ? navigation_.Write(*gps) : navigation_.Write(*glonass);
        (gps != nullptr ? report_.gpsEphemerides : report_.glonassEphemerides) +=
            navigation_.Records() - before;
        return written || Fail(navigation_.Error());
    }
    bool Close() {
        open_ = false;
        const bool observationsWritten = observationsOpen_;
        if (observationsOpen_) {
            observationsOpen_ = false;
            const ObservationWriterStats& stats = observations_.Stats();
            report_.epochs += stats.epochs;
            report_.satellites += stats.satellites;
            report_.skippedSatellites += stats.skippedSatellites;
            report_.droppedValues += stats.droppedValues;
            if (!observations_.Finish()) {
                navigation_.Discard();
                return Fail(observations_.Error());
            }
        }
        const bool withNavigation = !target_.navigation.empty();
        if (withNavigation) {
            report_.repeatedEphemerides += navigation_.Repeats();
        }
        // Both files are whole before either replaces its target.
        if (withNavigation && !navigation_.Finish()) {
            observations_.Discard();
            return Fail(navigation_.Error());
        }
        if (observationsWritten && !observations_.Close()) {
            navigation_.Discard();
            return Fail(observations_.Error());
        }
        if (observationsWritten) {
            Written(target_.observations);
        }
        if (withNavigation && !navigation_.Close()) {
            return Fail(navigation_.Error());
        }
        if (withNavigation) {
            Written(target_.navigation);
        }
        return true;
    }
    void Discard() {
        observations_.Discard();
        navigation_.Discard();
        open_ = false;
        observationsOpen_ = false;
    }
    bool IsOpen() const { return open_; }
    long Epochs() const { return epochs_; }
    long Ephemerides() const { return ephemerides_; }
    bool Fail(const std::string& what) {
        if (report_.error.empty()) {
            report_.error = what;
        }
        return false;
    }

private:
    void Written(const std::string& path) {
        if (files_ != nullptr) {
            files_->push_back(path);
        }
    }

    ObservationWriter observations_;
    NavigationWriter navigation_;
    ObservationHeader header_;
    std::string program_;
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
    header.glonassChannels = survey.ephemerisChannels;
    for (const auto& [slot, channel] : survey.epochChannels) {
        if (IsGlonassChannel(channel)) {
            header.glonassChannels.emplace(slot, channel);
        }
    }
    header.interval = survey.interval;
    header.firstObservation = survey.first;
}

// Why a record file without epochs and written ephemerides gives no file.
std::string NothingToWriteText(const std::string& recordFile, long ephemerides) {
    return recordFile + ": no observation epochs" +
           (ephemerides > 0
                ? " (its " + std::to_string(ephemerides) + " ephemerides need a navigation file)"
                : std::string(" and no ephemerides")) +
           ": no file written";
}

bool WriteRinex(const std::string& recordFile, ObservationHeader header, const std::string& program,
                const Targets& targets, const SignalTable& table, ToRinexReport& report,
                std::vector<std::string>* files) {
    report = {};
    Survey survey;
    if (!SurveyFile(recordFile, table, survey, report.error)) {
        return false;
    }
    header.program = program;
    SetSurveyed(header, survey, table);
    report.gpsCodes = header.gpsCodes;
    report.glonassCodes = header.glonassCodes;

    Outputs outputs(table, header, program, report, files);
    if (survey.first) {
        outputs.Reference(*survey.first);
    }
    RecordFileReader reader(recordFile);
    if (!reader.IsOpen()) {
        report.error = reader.Error();
        return false;
    }
    std::optional<Gps_Time> previous;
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
        if (auto* epoch = dynamic_cast<ARawObsBlock*>(block)) {
            const Gps_Time time(static_cast<unsigned short>(epoch->Week()), epoch->Sec());
            if (instants.IsRepeat(*epoch)) {
                ++report.repeatedEpochs;
            } else {
                written = outputs.Switch(targets(time)) && outputs.Epoch(*epoch);
                previous = time;
                outputs.Reference(time);
            }
        } else if (auto* gps = dynamic_cast<ARawEphBlock*>(block)) {
            written = outputs.Switch(targets(previous ? previous : survey.first)) &&
                      outputs.Ephemeris(gps->GetKepler(), nullptr);
        } else if (auto* glonass = dynamic_cast<ARawEphGloBlock*>(block)) {
            written = outputs.Switch(targets(previous ? previous : survey.first)) &&
                      outputs.Ephemeris(nullptr, glonass->GetEph());
        } else {
            ++report.otherRecords;
        }
        block->Delete();
        if (!written) {
            outputs.Discard();
            return false;
        }
    }
    if (reader.Fault()) {
        return fail(FaultText(recordFile, reader));
    }
    const long navigationRecords = report.gpsEphemerides + report.glonassEphemerides;
    if (outputs.Epochs() == 0 && navigationRecords == 0) {
        // Nothing to write: every output stays as it was.
        outputs.Discard();
        report.error = NothingToWriteText(recordFile, outputs.Ephemerides());
        return false;
    }
    return outputs.Close();
}

// The two-character count and unit of a reference station's file names: "01S", "30S", "01H".
std::string Period(double seconds) {
    char text[32];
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
    Gps_Time hour(start.week, std::floor(start.sec / 3600.0) * 3600.0);
    const long days = static_cast<long>(hour.week) * 7 + static_cast<long>(hour.sec / 86400.0);
    int year = 0;
    int month = 0;
    int day = 0;
    detail::CivilDate(days, year, month, day);
    const long dayOfYear = days - detail::DaysSinceGpsStart(year, 1, 1) + 1;
    const int hourOfDay = static_cast<int>(std::fmod(hour.sec, 86400.0) / 3600.0);
    char name[96];
    if (observations) {
        std::snprintf(name, sizeof name, "%s_R_%04d%03ld%02d00_01H_%s_MO.rnx", station.c_str(),
                      year, dayOfYear, hourOfDay, Period(interval > 0.0 ? interval : 1.0).c_str());
    } else {
        std::snprintf(name, sizeof name, "%s_R_%04d%03ld%02d00_01H_MN.rnx", station.c_str(), year,
                      dayOfYear, hourOfDay);
    }
    return name;
}

bool ToRinex(const std::string& recordFile, const ToRinexOptions& options, const SignalTable& table,
             ToRinexReport& report) {
    ObservationHeader header = options.header;
    header.markerName = options.markerName;
    Target target{options.observationFile, options.navigationFile};
    return WriteRinex(
        recordFile, header, options.program, [&](const std::optional<Gps_Time>&) { return target; },
        table, report, nullptr);
}

bool ToRinexHourly(const std::string& recordFile, const HourlyRinexOptions& options,
                   const SignalTable& table, ToRinexReport& report,
                   std::vector<std::string>* files) {
    ObservationHeader header = options.header;
    header.markerName = options.station.substr(0, 4);
    double interval = 1.0;
    {
        Survey survey;
        // The interval goes into the file names; the full survey runs again in WriteRinex.
        RecordFileReader reader(recordFile);
        for (int k = 0; k < 1000 && reader.IsOpen() && survey.interval == 0.0; ++k) {
            std::optional<RecordFileRecord> record = reader.Next();
            if (!record) {
                break;
            }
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
        const Gps_Time at = time ? *time : Gps_Time(0, 0.0);
        return Target{folder + "/" + HourlyFileName(options.station, at, interval, true),
                      folder + "/" + HourlyFileName(options.station, at, interval, false)};
    };
    return WriteRinex(recordFile, header, options.program, targets, table, report, files);
}

}  // namespace gn::rinex
