#include <algorithm>
#include <cmath>
#include <cstdio>

#include "EpochSignals.h"
#include "GnDecoder/formats/rinex/ObservationFile.h"
#include "Text.h"
#include "WriterFile.h"

namespace gn::rinex {
namespace {

using detail::AppendFixed;
using detail::HeaderLine;
using detail::Padded;

constexpr int kCodesPerLine = 13;
constexpr int kSlotsPerLine = 8;

struct WriteSlot {
    char kind;
    ObsType type;  // kObsUnset: the column stays blank
    int band;
};

// Seconds as an error message shows them (1e+300, 604800.5).
std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", seconds);
    return text;
}

std::string TimeLine(const Gps_Time& time) {
    const detail::CivilTime civil = detail::CivilOf(time);
    char text[96];
    std::snprintf(text, sizeof text, "%6d%6d%6d%6d%6d%13.7f     GPS", civil.year, civil.month,
                  civil.day, civil.hour, civil.minute, civil.second);
    return text;
}

// The signal-strength digit of a value in dB-Hz: 1 (below 12) to 9 (54 and more), of the
// value as printed (to 0.001), so that a file read and written again keeps its digits.
char StrengthDigit(double snr) {
    if (!(snr > 0.0) || !std::isfinite(snr)) {
        return ' ';
    }
    const double printed = std::round(std::min(snr, 1000.0) * 1000.0) / 1000.0;
    const int digit = std::clamp(static_cast<int>(printed / 6.0), 1, 9);
    return static_cast<char>('0' + digit);
}

bool Printable(double value) {
    return detail::FitsFixed(value, 14, 3);
}

}  // namespace

struct GNDECODER_HIDDEN ObservationWriter::Impl : detail::WriterFile {
    explicit Impl(const SignalTable& t) : table(t) {}

    std::string HeaderText(const std::optional<Gps_Time>& first);
    void EpochText(ARawObsBlock& epoch);

    SignalTable table;
    ObservationHeader header;
    std::vector<WriteSlot> slots[2];
    bool headerWritten = false;
    std::uint64_t lastObsOffset = 0;
    bool lastObsReserved = false;
    Gps_Time last;
    std::string text;
    ObservationWriterStats stats;
};

namespace {

// MARKER NAME to ANTENNA: DELTA H/E/N.
std::string StationLines(const ObservationHeader& header) {
    std::string h = HeaderLine(Padded(header.markerName, 60), "MARKER NAME");
    if (!header.markerNumber.empty()) {
        h += HeaderLine(Padded(header.markerNumber, 20), "MARKER NUMBER");
    }
    h += HeaderLine(Padded(header.markerType, 20), "MARKER TYPE");
    h += HeaderLine(Padded(header.observer, 20) + Padded(header.agency, 40), "OBSERVER / AGENCY");
    h += HeaderLine(Padded(header.receiverNumber, 20) + Padded(header.receiverType, 20) +
                        Padded(header.receiverVersion, 20),
                    "REC # / TYPE / VERS");
    h += HeaderLine(Padded(header.antennaNumber, 20) + Padded(header.antennaType, 20),
                    "ANT # / TYPE");
    std::string triple;
    for (double value : header.approxPosition) {
        AppendFixed(triple, value, 14, 4);
    }
    h += HeaderLine(triple, "APPROX POSITION XYZ");
    triple.clear();
    for (double value : header.antennaDelta) {
        AppendFixed(triple, value, 14, 4);
    }
    h += HeaderLine(triple, "ANTENNA: DELTA H/E/N");
    return h;
}

// SYS / # / OBS TYPES of each system that has some, continued every kCodesPerLine codes.
std::string ObservationTypeLines(const ObservationHeader& header) {
    std::string h;
    char line[96];
    for (System system : {System::kGps, System::kGlonass}) {
        const std::vector<std::string>& codes = header.CodesOf(system);
        if (codes.empty()) {
            continue;
        }
        std::snprintf(line, sizeof line, "%c  %3d", SystemLetter(system),
                      static_cast<int>(codes.size()));
        std::string contents = line;
        for (std::size_t k = 0; k < codes.size(); ++k) {
            if (k > 0 && k % kCodesPerLine == 0) {
                h += HeaderLine(contents, "SYS / # / OBS TYPES");
                contents = "      ";
            }
            contents += " " + Padded(codes[k], 3);
        }
        h += HeaderLine(contents, "SYS / # / OBS TYPES");
    }
    return h;
}

// SYS / PHASE SHIFT of every phase type, without a correction.
std::string PhaseShiftLines(const ObservationHeader& header) {
    std::string h;
    for (System system : {System::kGps, System::kGlonass}) {
        for (const std::string& code : header.CodesOf(system)) {
            if (!code.empty() && code[0] == 'L') {
                h += HeaderLine(std::string(1, SystemLetter(system)) + " " + Padded(code, 3),
                                "SYS / PHASE SHIFT");
            }
        }
    }
    return h;
}

// GLONASS SLOT / FRQ # (kSlotsPerLine slots a line) and GLONASS COD/PHS/BIS (unknown
// biases, blank) of a file with GLONASS types or channels; nothing otherwise.
std::string GlonassLines(const ObservationHeader& header) {
    if (header.glonassCodes.empty() && header.glonassChannels.empty()) {
        return {};
    }
    std::string h;
    char line[96];
    std::snprintf(line, sizeof line, "%3d", static_cast<int>(header.glonassChannels.size()));
    std::string contents = line;
    int onLine = 0;
    for (const auto& [slot, channel] : header.glonassChannels) {
        if (onLine == kSlotsPerLine) {
            h += HeaderLine(contents, "GLONASS SLOT / FRQ #");
            contents = "   ";
            onLine = 0;
        }
        std::snprintf(line, sizeof line, " R%02d %2d", slot, channel);
        contents += line;
        ++onLine;
    }
    h += HeaderLine(contents, "GLONASS SLOT / FRQ #");
    std::string biases;
    for (const char* code : {"C1C", "C1P", "C2C", "C2P"}) {
        biases += std::string(" ") + code + std::string(9, ' ');  // unknown: blank
    }
    h += HeaderLine(biases, "GLONASS COD/PHS/BIS");
    return h;
}

}  // namespace

std::string ObservationWriter::Impl::HeaderText(const std::optional<Gps_Time>& first) {
    std::string h = detail::FirstHeaderLines("OBSERVATION DATA", header.program, header.runBy);
    h += StationLines(header);
    h += ObservationTypeLines(header);
    h += HeaderLine("DBHZ", "SIGNAL STRENGTH UNIT");
    if (header.interval > 0.0) {
        std::string interval;
        AppendFixed(interval, header.interval, 10, 3);
        h += HeaderLine(interval, "INTERVAL");
    }
    if (first) {
        h += HeaderLine(TimeLine(*first), "TIME OF FIRST OBS");
    }
    // TIME OF LAST OBS (optional) is filled in at Close, which a device or pipe written
    // directly cannot take back: there it is left out.
    if (first && out.CanPatch()) {
        lastObsOffset = out.Offset() + h.size();
        lastObsReserved = true;
        h += HeaderLine(TimeLine(*first), "TIME OF LAST OBS");
    }
    h += PhaseShiftLines(header);
    h += GlonassLines(header);
    if (header.leapSeconds >= 0) {
        char line[16];
        std::snprintf(line, sizeof line, "%6d", header.leapSeconds);
        h += HeaderLine(line, "LEAP SECONDS");
    }
    h += HeaderLine("", "END OF HEADER");
    return h;
}

void ObservationWriter::Impl::EpochText(ARawObsBlock& epoch) {
    const int count = std::clamp(epoch.NumSat(), 0, RawObsBlock::kMaxSatellites);
    int satellites = 0;
    for (int i = 0; i < count; ++i) {
        if (SystemOfId(epoch.IdRead(i))) {
            ++satellites;
        } else {
            ++stats.skippedSatellites;
        }
    }
    const Gps_Time time(static_cast<unsigned short>(epoch.Week()), epoch.Sec());
    const detail::CivilTime civil = detail::CivilOf(time);
    char line[96];
    const int flag = epoch.EpoHeaderFlags() == kPowerFailureEpochFlag ? 1 : 0;
    std::snprintf(line, sizeof line, "> %4d %02d %02d %02d %02d %010.7f  %d%3d", civil.year,
                  civil.month, civil.day, civil.hour, civil.minute, civil.second, flag, satellites);
    text += line;
    const double clock = epoch.ClockOffset();
    if (clock != 0.0 && std::isfinite(clock)) {
        if (detail::FitsFixed(clock, 15, 12)) {
            text += "      ";
            AppendFixed(text, clock, 15, 12);
        } else {
            ++stats.droppedValues;  // beyond F15.12
        }
    }
    text += '\n';
    const detail::EpochSignals signals(epoch, table);
    for (int i = 0; i < count; ++i) {
        const int id = epoch.IdRead(i);
        const std::optional<System> system = SystemOfId(id);
        if (!system) {
            continue;
        }
        const std::string name = SatelliteName(id);
        text += name;
        for (const WriteSlot& slot : slots[*system == System::kGps ? 0 : 1]) {
            double value = 0.0;
            if (slot.band >= 0 && signals.TypeOf(i, *system, slot.band) == slot.type) {
                value = detail::ObservationValue(epoch, i, slot.type, slot.kind);
            }
            if (value == 0.0 || !std::isfinite(value)) {
                text.append(16, ' ');
                continue;
            }
            if (!Printable(value)) {
                ++stats.droppedValues;
                text.append(16, ' ');
                continue;
            }
            AppendFixed(text, value, 14, 3);
            const int lli = slot.kind == 'L' ? epoch.LliRead(i, slot.type) : 0;
            text += lli >= 1 && lli <= 9 ? static_cast<char>('0' + lli) : ' ';
            text += StrengthDigit(epoch.SNRRead(i, slot.type));
        }
        text += '\n';
        ++stats.satellites;
    }
    ++stats.epochs;
}

ObservationWriter::ObservationWriter(const SignalTable& table)
    : impl_(std::make_unique<Impl>(table)) {}

ObservationWriter::~ObservationWriter() = default;

bool ObservationWriter::Open(const std::string& path, const ObservationHeader& header) {
    Impl& w = *impl_;
    w.out.Discard();
    w.error.clear();
    w.stats = {};
    w.header = header;
    w.headerWritten = false;
    w.lastObsReserved = false;
    w.open = false;
    for (System system : {System::kGps, System::kGlonass}) {
        std::vector<WriteSlot>& list = w.slots[system == System::kGps ? 0 : 1];
        list.clear();
        for (const std::string& code : header.CodesOf(system)) {
            WriteSlot slot{code.empty() ? ' ' : code[0], kObsUnset, -1};
            if (code.size() == 3) {
                slot.type = w.table.TypeOf(system, std::string_view(code).substr(1));
                const FreqType band = SignalTable::BandOf(slot.type);
                slot.band = band == FreqNone ? -1 : static_cast<int>(band);
            }
            list.push_back(slot);
        }
    }
    if (!w.out.Open(path)) {
        return w.Fail(w.out.Error());
    }
    w.open = true;
    return true;
}

bool ObservationWriter::Write(ARawObsBlock& epoch) {
    Impl& w = *impl_;
    if (!w.open || !w.error.empty()) {
        return w.Fail("observation file not open");
    }
    w.text.clear();
    if (epoch.Week() < 0 || epoch.Week() > detail::LastGpsWeek() || !std::isfinite(epoch.Sec())) {
        return w.Fail("an epoch of week " + std::to_string(epoch.Week()) +
                      " has no date up to 2199");
    }
    if (!detail::HasCivilDate(epoch.Week() * kSecondsPerWeek + epoch.Sec())) {
        return w.Fail("an epoch at " + SecondsText(epoch.Sec()) + " s of week " +
                      std::to_string(epoch.Week()) + " has no date up to 2199");
    }
    const Gps_Time time(static_cast<unsigned short>(epoch.Week()), epoch.Sec());
    if (!w.headerWritten) {
        w.text = w.HeaderText(time);
        w.headerWritten = true;
    }
    w.EpochText(epoch);
    w.last = time;
    if (!w.out.Append(w.text)) {
        return w.Fail(w.out.Error());
    }
    return true;
}

bool ObservationWriter::Finish() {
    Impl& w = *impl_;
    if (!w.StopWriting("observation file not open")) {
        return false;
    }
    if (!w.headerWritten) {
        w.headerWritten = true;
        if (!w.header.firstObservation) {
            w.out.Discard();
            return w.Fail(
                "no epoch and no time of the first observation: the file would lack TIME OF "
                "FIRST OBS; nothing written");
        }
        if (!w.out.Append(w.HeaderText(w.header.firstObservation))) {
            w.Fail(w.out.Error());
        }
    } else if (w.lastObsReserved && w.stats.epochs > 0) {
        if (!w.out.Patch(w.lastObsOffset, HeaderLine(TimeLine(w.last), "TIME OF LAST OBS"))) {
            w.Fail(w.out.Error());
        }
    }
    return w.EndFinish();
}

bool ObservationWriter::Close() {
    Impl& w = *impl_;
    if (!w.finished && !Finish()) {
        return false;
    }
    return w.Publish();
}

void ObservationWriter::Discard() {
    impl_->Discard();
}

const std::string& ObservationWriter::Error() const {
    return impl_->error;
}

const ObservationWriterStats& ObservationWriter::Stats() const {
    return impl_->stats;
}

}  // namespace gn::rinex
