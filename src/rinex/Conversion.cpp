/*
 * Converts between record files and RINEX text files, in both directions. FromRinex copies the
 * navigation files and then the observation file into one writer, which is committed at the end or
 * discarded on failure; GLONASS channels met in the navigation files are offered to the
 * observation reader before its first epoch. ToRinex reads its record file twice, because a RINEX
 * observation header states codes, interval and first epoch ahead of the data: the first pass
 * gathers them in a Survey, the second writes epochs and ephemerides. Both functions return false
 * with report.error set when something fails.
 */
#include "GnDecoder/rinex/Conversion.h"

#include <array>
#include <cmath>
#include <map>
#include <optional>

#include "EpochSignals.h"
#include "GnDecoder/GnDecoder.h"
#include "GnDecoder/rinex/EphemerisFields.h"

namespace gn::rinex {
namespace {

// The position of a letter is the last index of Survey::used. A fifth letter would need a larger
// array there and its own case in ValueOf, whose default reads the SNR.
constexpr std::string_view kKinds = "CLDS";

// Index into Survey::used, which has room for two systems. Anything but GPS lands in slot 1, so a
// third system would be mixed up with GLONASS.
int SystemIndex(System system) {
    return system == System::kGps ? 0 : 1;
}

double ValueOf(ARawObsBlock& epoch, int i, ObsType type, char kind) {
    switch (kind) {
        case 'C':
            return epoch.CodeRead(i, type);
        case 'L':
            return epoch.PhaseRead(i, type);
        case 'D':
            return epoch.DopplerRead(i, type);
        default:
            return epoch.SNRRead(i, type);
    }
}

// What the first pass over a record file learns for the observation header.
struct Survey {
    // used[system][type][kind]
    std::array<std::array<std::array<bool, 4>, kObsTypeCount>, 2> used{};
    // Keyed by satellite number and filled with emplace, so the first epoch that names a satellite
    // decides. The values are unchecked until ToRinex tests them with IsGlonassChannel.
    std::map<int, int> epochChannels;
    std::map<int, int> ephemerisChannels;
    std::optional<Gps_Time> first;
    std::optional<Gps_Time> previous;
    // In seconds; 0 means that no positive step between two epochs has been seen yet.
    double interval = 0.0;

    void Epoch(ARawObsBlock& epoch, const SignalTable& table) {
        const Gps_Time time(static_cast<unsigned short>(epoch.Week()), epoch.Sec());
        if (previous) {
            // Rounding to whole milliseconds removes floating-point noise, so 0.99999997 s counts
            // as 1. The smallest positive step wins: epochs at 0, 30, 90 and 91 s give 30, keep
            // 30, then give 1. A repeated or backward epoch gives zero or less and leaves the
            // interval alone.
            const double step = std::round((time - *previous) * 1000.0) / 1000.0;
            if (step > 0.0 && (interval == 0.0 || step < interval)) {
                interval = step;
            }
        } else {
            first = time;
        }
        // Updated even after a backward step, so the next step is measured from the preceding
        // record and not from the latest time.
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
                // The type is used as an array index below, so a value outside 0 to kObsTypeCount
                // - 1 must be skipped first.
                const ObsType mode = signals.TypeOf(i, *system, band);
                if (mode < 0 || mode >= kObsTypeCount) {
                    continue;
                }
                for (std::size_t k = 0; k < kKinds.size(); ++k) {
                    const double value = ValueOf(epoch, i, mode, kKinds[k]);
                    // Zero counts as no measurement. A flag once set stays set, so a single usable
                    // value in the whole file is enough to get its code into the header.
                    if (value != 0.0 && std::isfinite(value)) {
                        used[static_cast<std::size_t>(SystemIndex(*system))]
                            [static_cast<std::size_t>(mode)][k] = true;
                    }
                }
            }
        }
    }

    // Turns the flags of one system into RINEX codes, in ascending order of type. A type for which
    // only code and SNR values were seen asks ObservationCodes for "CS"; a type never seen adds
    // nothing, so a system without data gets an empty list.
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

// Call this only when reader.Fault() is set, because it is dereferenced without a test.
std::string FaultText(const std::string& file, const RecordFileReader& reader) {
    return file + ": record at byte " + std::to_string(reader.Fault()->offset) + ": " +
           reader.Fault()->reason;
}

// Exact comparison of the seconds works because both times are built the same way from record
// fields. An unset first argument, as before the first epoch, matches nothing.
bool SameTime(const std::optional<Gps_Time>& a, const Gps_Time& b) {
    return a && a->week == b.week && a->sec == b.sec;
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
    // For failures after the writer is open. The message is stored before Discard, as it may refer
    // to the writer's own error text.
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
        // Next returns false both at the end of the file and on an error, so only this check tells
        // them apart.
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
        // A channel stated in the observation file's own header wins over one from a navigation
        // file. This runs before the first Next, so that it holds from the first epoch on.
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
    // Copied before the error check, so a failed run still reports what was read up to that point.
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

bool ToRinex(const std::string& recordFile, const ToRinexOptions& options, const SignalTable& table,
             ToRinexReport& report) {
    report = {};
    // First pass: the header's contents.
    Survey survey;
    {
        RecordFileReader reader(recordFile);
        if (!reader.IsOpen()) {
            report.error = reader.Error();
            return false;
        }
        while (std::optional<RecordFileRecord> record = reader.Next()) {
            std::string reason;
            NotifyData* block = LoadRecordBlock(*record, &reason);
            // A record that cannot be loaded ends the conversion here, before any output has been
            // opened.
            if (block == nullptr) {
                report.error = recordFile + ": record at byte " + std::to_string(record->offset) +
                               ": " + reason;
                return false;
            }
            // The kind of record is found by casting the base pointer. The block belongs to this
            // loop, and what GetEph returns must not be used after Delete.
            if (auto* epoch = dynamic_cast<ARawObsBlock*>(block)) {
                survey.Epoch(*epoch, table);
            } else if (auto* glonass = dynamic_cast<ARawEphGloBlock*>(block)) {
                const GlonassEph* eph = glonass->GetEph();
                if (SatelliteId(System::kGlonass, eph->int1) != 0) {
                    survey.ephemerisChannels[eph->int1] = eph->byte2;
                }
            }
            block->Delete();
        }
        if (reader.Fault()) {
            report.error = FaultText(recordFile, reader);
            return false;
        }
    }
    ObservationHeader header = options.header;
    // The caller's header supplies the remaining fields; those assigned from here on replace
    // whatever it held.
    header.markerName = options.markerName;
    header.program = options.program;
    header.gpsCodes = survey.Codes(table, System::kGps);
    header.glonassCodes = survey.Codes(table, System::kGlonass);
    header.glonassChannels = survey.ephemerisChannels;
    // emplace keeps a channel already taken from an ephemeris, so the epochs only fill gaps.
    for (const auto& [slot, channel] : survey.epochChannels) {
        if (IsGlonassChannel(channel)) {
            header.glonassChannels.emplace(slot, channel);
        }
    }
    header.interval = survey.interval;
    header.firstObservation = survey.first;
    report.gpsCodes = header.gpsCodes;
    report.glonassCodes = header.glonassCodes;

    // Second pass: the files.
    ObservationWriter observations(table);
    if (!observations.Open(options.observationFile, header)) {
        report.error = observations.Error();
        return false;
    }
    NavigationWriter navigation;
    const bool withNavigation = !options.navigationFile.empty();
    if (withNavigation && !navigation.Open(options.navigationFile, options.program)) {
        report.error = navigation.Error();
        return false;
    }
    // Ephemerides may stand ahead of the first epoch in the file, so the navigation writer gets a
    // time before its first record. Later epochs move it on.
    if (survey.first) {
        navigation.SetReferenceTime(*survey.first);
    }
    RecordFileReader reader(recordFile);
    if (!reader.IsOpen()) {
        report.error = reader.Error();
        return false;
    }
    std::optional<Gps_Time> previous;
    auto fail = [&](const std::string& what) {
        report.error = what;
        observations.Discard();
        navigation.Discard();
        return false;
    };
    while (std::optional<RecordFileRecord> record = reader.Next()) {
        ++report.records;
        std::string reason;
        NotifyData* block = LoadRecordBlock(*record, &reason);
        if (block == nullptr) {
            return fail(recordFile + ": record at byte " + std::to_string(record->offset) + ": " +
                        reason);
        }
        bool written = true;
        if (auto* epoch = dynamic_cast<ARawObsBlock*>(block)) {
            const Gps_Time time(static_cast<unsigned short>(epoch->Week()), epoch->Sec());
            // Only neighbouring epochs are compared. Times 10, 10, 11 give one repeat, which is
            // counted and not written, while 10, 11, 10 passes all three to the writer.
            if (SameTime(previous, time)) {
                ++report.repeatedEpochs;
            } else {
                written = observations.Write(*epoch);
                previous = time;
                navigation.SetReferenceTime(time);
            }
        } else if (auto* gps = dynamic_cast<ARawEphBlock*>(block)) {
            if (withNavigation) {
                // The change in Records() is counted instead of the calls, so an ephemeris that
                // Write accepts without adding a record is left out.
                const long before = navigation.Records();
                written = navigation.Write(*gps->GetKepler());
                report.gpsEphemerides += navigation.Records() - before;
            }
        } else if (auto* glonass = dynamic_cast<ARawEphGloBlock*>(block)) {
            if (withNavigation) {
                const long before = navigation.Records();
                written = navigation.Write(*glonass->GetEph());
                report.glonassEphemerides += navigation.Records() - before;
            }
        } else {
            ++report.otherRecords;
        }
        // Released before the result is examined, so the failure path does not leak the block.
        block->Delete();
        if (!written) {
            // One flag serves both writers, so an empty observation message means that the
            // navigation writer failed.
            return fail(!observations.Error().empty() ? observations.Error() : navigation.Error());
        }
    }
    if (reader.Fault()) {
        return fail(FaultText(recordFile, reader));
    }
    const ObservationWriterStats& stats = observations.Stats();
    report.epochs = stats.epochs;
    report.satellites = stats.satellites;
    report.skippedSatellites = stats.skippedSatellites;
    report.droppedValues = stats.droppedValues;
    if (withNavigation) {
        report.repeatedEphemerides = navigation.Repeats();
    }
    // If the observation file cannot be finished, the navigation file is discarded too and not
    // left on its own.
    if (!observations.Close()) {
        navigation.Discard();
        report.error = observations.Error();
        return false;
    }
    if (withNavigation && !navigation.Close()) {
        report.error = navigation.Error();
        return false;
    }
    return true;
}

}  // namespace gn::rinex
