#include "RtcmCommands.h"

#include <chrono>
#include <csignal>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string_view>
#include <vector>

#include "DecodeFaults.h"
#include "GnDecoder/GnDecoderRtcm.h"
#include "GnDecoder/io/ByteSource.h"
#include "Numbers.h"
#include "PasswordFile.h"
#include "StopSignals.h"

namespace gn::record {

namespace {

void PrintCounts(const rtcm::DecodeCounts& c, std::uint64_t positions, std::ostream& out) {
    out << "decoded: " << c.epochs << " epochs, " << c.gpsEphemerides << " GPS ephemerides, "
        << c.glonassEphemerides << " GLONASS ephemerides, " << positions << " station positions, "
        << c.stationInfos << " station metadata records\n";
    out << "messages:";
    for (const auto& [number, count] : c.messages) {
        out << " " << number << "x" << count;
    }
    out << "\n";
    out << "skipped: " << c.otherSystemMessages << " messages of other systems, "
        << c.unknownMessages << " messages not read, " << c.signalsSkipped << " signals, "
        << c.satellitesSkipped << " satellites, " << c.undatedMessages << " undated messages, "
        << c.phasesWithoutChannel << " GLONASS phases without frequency channel\n";
    out << "damaged: " << c.framing.badChecksums << " frames with a wrong checksum, "
        << c.framing.cutFrames << " cut frames, " << c.framing.garbageBytes
        << " bytes between frames, " << c.damagedMessages << " messages with bad fields, "
        << c.overfullEpochMessages << " messages beyond the " << rtcm::kMaxMessagesPerEpoch
        << " of one epoch\n";
    out << "repeated: " << c.repeatedSignals << " signals already in their epoch, "
        << c.repeatedMessages << " messages of an epoch already written, " << c.backwardEpochs
        << " epochs earlier than the one before, " << c.refusedDates
        << " GLONASS ephemeris dates refused\n";
}

// What from-rtcm reads once a stop signal came before the input opened: nothing.
class StoppedInput : public rtcm::RtcmInput {
public:
    explicit StoppedInput(const std::string& input) {
        const std::optional<rtcm::NtripUrl> url = rtcm::ParseNtripUrl(input);
        name_ = url ? "ntrip://" + url->Display() : input;
    }
    long Read(std::span<unsigned char> /*buffer*/) override { return 0; }
};

// The NTRIP password from --password-file or, for a URL with a user and no password,
// GN_NTRIP_PASSWORD. kExitOk, or the exit code after saying why on `err`.
int ChoosePassword(const FromRtcmOptions& options, rtcm::RtcmInputOptions& inputOptions,
                   std::ostream& err) {
    const std::optional<rtcm::NtripUrl> url = rtcm::ParseNtripUrl(options.input);
    if (options.passwordFile.empty()) {
        if (url && !url->user.empty() && url->password.empty()) {
            inputOptions.password = options.environmentPassword;
        }
        return kExitOk;
    }
    if (options.input.rfind("ntrip://", 0) != 0) {
        err << "gnrecord: --password-file is for an ntrip:// input\n";
        return kExitUsage;
    }
    if (url && !url->password.empty()) {
        err << "gnrecord: give the password once: in the URL or with --password-file\n";
        return kExitUsage;
    }
    std::string error;
    inputOptions.password = ReadPasswordFile(options.passwordFile, &error);
    if (!inputOptions.password) {
        err << "gnrecord: --password-file: " << error << "\n";
        return kExitIo;
    }
    return kExitOk;
}

}  // namespace

int RunFromRtcm(const FromRtcmOptions& options, std::ostream& report, std::ostream& err) {
    std::optional<double> reference;
    if (!options.time.empty()) {
        reference = rtcm::ParseDate(options.time);
        if (!reference) {
            err << "gnrecord: --time wants a date YYYY/MM/DD, not \"" << options.time << "\"\n";
            return kExitUsage;
        }
    }
    rtcm::RtcmInputOptions inputOptions;
    if (const int code = ChoosePassword(options, inputOptions, err); code != kExitOk) {
        SayNotWritten(options.out, err);
        return code;
    }
    const std::atomic<int>* stopSignal = options.stopSignal;
    inputOptions.stopRequested = [stopSignal] {
        return stopSignal != nullptr && stopSignal->load() != 0;
    };
    std::string error;
    if (!rtcm::CheckRtcmInput(options.input, inputOptions, &error)) {
        err << "gnrecord: " << error << "\n";
        return kExitUsage;
    }
    if (options.reconnect && !io::IsLiveByteSource(options.input)) {
        err << "gnrecord: --reconnect is for a live input (ntrip://, tcp://, serial://), not "
            << (options.input == "-" ? "standard input" : "a file") << "\n";
        return kExitUsage;
    }
    std::unique_ptr<rtcm::RtcmInput> input;
    std::uint64_t gaps = 0;
    std::chrono::milliseconds gapTime{0};
    inputOptions.reconnect = options.reconnect;
    inputOptions.onGap = [&](const io::InputGap& gap) {
        ++gaps;
        gapTime += gap.length;
        PrintGap(input->Name(), gap, err);
    };
    input = rtcm::OpenRtcmInput(options.input, inputOptions, &error);
    if (!input && !inputOptions.stopRequested()) {
        err << "gnrecord: " << error << "\n";
        SayNotWritten(options.out, err);
        return kExitIo;
    }
    if (!input) {
        input = std::make_unique<StoppedInput>(options.input);  // stopped while connecting
    }
    RecordFileWriter writer;
    if (!writer.Open(options.out)) {
        err << "gnrecord: " << writer.Error() << "\n";
        SayNotWritten(options.out, err);
        return kExitIo;
    }
    rtcm::FromRtcmOptions conversion;
    if (reference) {
        conversion.approximateTime = *reference + 43200.0;
    }
    conversion.stopSignal = options.stopSignal;
    rtcm::FromRtcmReport result;
    rtcm::FromRtcm(*input, writer, conversion, result);
    const rtcm::DecodeCounts& counts = result.counts;
    const bool writeFailed = result.writeFailed;
    const std::string& inputError = result.inputError;
    const int stoppedBy = result.stoppedBy;
    if (counts.framing.frames == 0 && stoppedBy == 0 && !writeFailed) {
        // Nothing was decoded (an input that failed at once, such as a directory, included):
        // an earlier output stays as it was.
        writer.Discard();
        if (inputError.empty()) {
            err << "gnrecord: " << input->Name() << ": no RTCM 3 frame found: nothing decoded ("
                << counts.framing.garbageBytes << " bytes read)\n";
        } else {
            err << "gnrecord: " << inputError << "\n";
        }
        SayNotWritten(options.out, err);
        return inputError.empty() ? kExitDamaged : kExitIo;
    }
    if (NothingDecoded(result.common) && stoppedBy == 0 && !writeFailed && inputError.empty()) {
        writer.Discard();
        PrintCounts(counts, result.positions, report);
        err << "gnrecord: " << input->Name() << ": " << result.common.frames
            << " RTCM 3 frames, none with a message this decoder reads: nothing decoded\n";
        SayNotWritten(options.out, err);
        return kExitDamaged;
    }
    // Records up to where the input failed or was stopped stand on their own; a run that could
    // date nothing leaves an earlier output as it was.
    const bool undated = counts.undatedMessages > 0 && counts.epochs == 0;
    if (writeFailed || (!undated && !writer.Commit())) {
        err << "gnrecord: " << writer.Error() << "\n";
        return kExitIo;
    }
    if (undated) {
        writer.Discard();
    }
    PrintStored(input->Name(), options.out, writer.Records(), writer.BytesWritten(), !undated,
                report);
    PrintCounts(counts, result.positions, report);
    report << "time: " << result.timeStatus << "\n";
    if (options.reconnect) {
        report << "gaps: " << gaps << " (" << std::fixed << std::setprecision(1)
               << std::chrono::duration<double>(gapTime).count() << std::defaultfloat
               << " s without data)\n";
    }
    if (stoppedBy != 0) {
        report << "stopped by " << StopSignalName(stoppedBy) << "\n";
    }
    if (!inputError.empty()) {
        err << "gnrecord: " << inputError;
        if (undated) {
            err << "\n";
            SayNotWritten(options.out, err);
        } else {
            err << " (the records decoded before are in " << options.out << ")\n";
        }
        return kExitIo;
    }
    if (undated) {
        err << "gnrecord: no epoch could be dated: give --time YYYY/MM/DD\n";
        SayNotWritten(options.out, err);
        return kExitDamaged;
    }
    if (const std::uint64_t damaged = DamagedInside(result.common, gaps); damaged > 0) {
        err << "gnrecord: " << damaged
            << " frames or messages inside the input were damaged (see \"damaged\"); the rest is "
               "in "
            << options.out << "\n";
        return kExitDamaged;
    }
    if (counts.undatedMessages > 0) {
        err << "gnrecord: " << counts.undatedMessages
            << " messages could not be dated and are not in " << options.out
            << ": give --time YYYY/MM/DD\n";
        return kExitDamaged;
    }
    return kExitOk;
}

namespace {

// What to-rtcm sent, left out and passed over.
void PrintEncodeCounts(const rtcm::EncodeCounts& c, std::uint64_t otherRecords, int msm,
                       std::ostream& out) {
    out << "encoded: " << c.epochs << " epochs; " << c.phaseArcs
        << " phase arcs restarted to keep the phase within its field\n";
    out << "skipped: " << c.repeatedEpochs << " repeated epochs (the instant of the epoch before), "
        << c.emptyEpochs << " epochs without a GPS or GLONASS value, " << otherRecords
        << " records of classes without an RTCM 3 message\n";
    out << "left out: " << c.epochsLeftOut << " epochs (station id beyond "
        << rtcm::RtcmEncoder::kMaxStation << "), " << c.satellitesLeftOut
        << " satellites of other systems, " << c.signalsLeftOut
        << " signals without an MSM signal, " << c.pseudorangesLeftOut << " pseudoranges, "
        << c.phasesLeftOut << " phases, " << c.dopplersLeftOut << " Dopplers, " << c.snrsLeftOut
        << " signal strengths, " << c.ephemeridesLeftOut << " ephemerides, " << c.positionsLeftOut
        << " positions\n";
    if (c.dopplersNotCarried > 0 || c.clockOffsetsNotCarried > 0) {
        out << "not carried by MSM" << msm << ": " << c.dopplersNotCarried
            << " Dopplers (MSM7 carries them), " << c.clockOffsetsNotCarried
            << " receiver clock offsets\n";
    }
}

}  // namespace

int RunToRtcm(const ToRtcmOptions& options, Output& stream, std::ostream& report,
              std::ostream& err) {
    RecordFileReader reader(options.input);
    if (!reader.IsOpen()) {
        err << "gnrecord: " << reader.Error() << "\n";
        EndOutput(stream, false, err);
        return kExitIo;
    }
    rtcm::ToRtcmReport result;
    rtcm::ToRtcm(
        reader, options.msm,
        [&stream](std::span<const unsigned char> frames) {
            stream.Write(
                std::string_view(reinterpret_cast<const char*>(frames.data()), frames.size()));
        },
        result);
    report << options.input << " -> " << stream.Name() << ": " << result.records << " records, "
           << result.frames << " RTCM 3 frames (MSM" << options.msm << "), " << result.bytes
           << " bytes\n";
    const rtcm::EncodeCounts& counts = result.counts;
    PrintEncodeCounts(counts, result.otherRecords, options.msm, report);
    const std::optional<RecordFileFault>& fault = reader.Fault();
    int code = kExitOk;
    if (fault && fault->readError) {
        err << "gnrecord: cannot read " << fault->reason << "\n";
        code = kExitIo;
    } else if (fault || result.refused) {
        err << "gnrecord: " << options.input << ": bad record at offset "
            << (fault ? fault->offset : result.refusedAt) << ": "
            << (fault ? fault->reason : *result.refused) << "\n";
        code = kExitDamaged;
    }
    // Values left out are reported; the rest of the file stands on its own.
    const bool leftOut = code == kExitOk && counts.LeftOut() > 0;
    if (leftOut) {
        err << "gnrecord: " << counts.LeftOut()
            << " values could not be encoded (see \"left out\"); the rest is in " << stream.Name()
            << "\n";
        code = kExitDamaged;
    }
    EndOutput(stream, KeepsOutput(code, leftOut), err);
    return code;
}

namespace {

// Prints `text` on standard output, checked.
void Print(const std::string& text) {
    Output out;
    out << text;
    out.Commit();
}

// Prints the report on standard output, or on standard error where the output went.
void PrintReport(const std::string& text, bool outputOnStandardOutput) {
    if (outputOnStandardOutput) {
        std::cerr << text;
    } else {
        Print(text);
    }
}

}  // namespace

void RegisterRtcmCommands(CommandTable& table) {
    auto from = std::make_shared<FromRtcmOptions>();
    CLI::App* fromRtcm = table.Add(
        "from-rtcm",
        "Decodes an RTCM 3 stream (a file, -, ntrip://[user[:password]@]host[:port]/mount, "
        "tcp://host:port or serial:///dev/DEVICE?baud=N) into a record file; prints what was "
        "decoded, skipped and damaged",
        [from] {
            const bool named = !io::IsLiveByteSource(from->input);
            if (NamesOneFileTwice({{"the input", named ? from->input : ""}}, {{"--out", from->out}},
                                  std::cerr)) {
                return kExitUsage;
            }
            from->stopSignal = &CatchStopSignals();
            from->environmentPassword = PasswordFromEnvironment("GN_NTRIP_PASSWORD");
            // Records written to standard output keep the report out of their stream; asked
            // before the run, which may replace the file standard output is.
            const bool recordsOnStandardOutput = NamesStandardOutput({from->out});
            std::ostringstream report;
            const int code = RunFromRtcm(*from, report, std::cerr);
            PrintReport(report.str(), recordsOnStandardOutput);
            return code;
        });
    fromRtcm->add_option("input", from->input, "the stream")->required();
    fromRtcm->add_option("-o,--out", from->out, "the record file to write")->required();
    fromRtcm->add_option("--time", from->time,
                         "the approximate date of the stream, YYYY/MM/DD, within three days "
                         "(messages carry the time within the week or day only)");
    fromRtcm->add_option("--password-file", from->passwordFile,
                         "NTRIP: read the password from the first line of this file, for a URL "
                         "with a user and no password (ntrip://user@host:port/mount)");
    fromRtcm->add_flag("--reconnect", from->reconnect,
                       "a live input (ntrip://, tcp://, serial://) that drops is opened again "
                       "after 1 s, then up to 30 s between tries, until SIGINT or SIGTERM; each "
                       "gap is told as it closes");
    fromRtcm->footer(
        "NTRIP password: in the URL (which every local user sees in the process list), with "
        "--password-file FILE, or in the environment variable GN_NTRIP_PASSWORD when the URL "
        "has a user and no password. NTRIP 2.0 sends it in clear over plain TCP. "
        "serial:// reads the device raw, 8N1 without flow control, at baud=N (a termios speed "
        "from 50 to 4000000; 115200 when not given). "
        "A live stream ends with SIGINT (Ctrl-C) or SIGTERM; the records decoded so far are "
        "kept, as they are when the input fails. Bytes between frames are counted, never damage. "
        "Exit codes: 0 the stream was read to its end or stopped, every frame whole apart from "
        "a frame cut at the very end (and, with --reconnect, one cut by each drop); 1 a frame "
        "or message inside the input was damaged (the rest is kept), messages could not be "
        "dated (when no epoch could, an earlier OUT is left as it was), or the input holds no "
        "RTCM 3 frame, or none with a message it reads (an earlier OUT is left as it was); 2 a "
        "wrong command line (a bad ntrip://, "
        "tcp:// or serial:// URL, another URL, --reconnect with a file included); 3 the input "
        "or the output failed (a live input that never connected, with --reconnect too; before "
        "the first frame, an earlier OUT is left as it was).");

    auto to = std::make_shared<ToRtcmOptions>();
    CLI::App* toRtcm =
        table.Add("to-rtcm", "Encodes the epochs and ephemerides of a record file as RTCM 3", [to] {
            if (NamesOneFileTwice({{"the input", to->input}}, {{"--out", to->out}}, std::cerr)) {
                return kExitUsage;
            }
            // With the stream on standard output ("-", /dev/stdout, the file or pipe it is),
            // the report goes to standard error.
            const bool streamOnStandardOutput = to->out == "-" || NamesStandardOutput({to->out});
            Output stream(to->out);
            std::ostringstream report;
            const int code = RunToRtcm(*to, stream, report, std::cerr);
            PrintReport(report.str(), streamOnStandardOutput);
            return code;
        });
    toRtcm->add_option("file", to->input, "the record file")->required();
    toRtcm->add_option("-o,--out", to->out, "the RTCM 3 file to write, - for standard output")
        ->required();
    AddChoiceOption(*toRtcm, "--msm", to->msm, 4, 7, "MSM4 or MSM7 observations")
        ->default_str(std::to_string(to->msm));
    toRtcm->footer(
        "One epoch per instant: an epoch with the time of the epoch before (the "
        "quality-processed copy a record file keeps) is counted, not sent again. Phases are "
        "sent less a whole number of cycles per arc, so that they fit the MSM's field near the "
        "code; a phase that leaves its field starts a new arc (the lock time restarts). MSM4 "
        "carries no Doppler and no MSM a receiver clock offset (counted as not carried). Exit "
        "codes: 0 every record was encoded; 1 "
        "the file holds a record that cannot be read, or a value could not be encoded (counted "
        "under \"left out\"; the rest is written); 2 a wrong command line; 3 the input or the "
        "output failed. A file --out is replaced only by a run that exits 0 or that left values "
        "out.");
}

}  // namespace gn::record
