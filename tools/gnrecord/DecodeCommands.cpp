#include "DecodeCommands.h"

#include <chrono>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "DecodeFaults.h"
#include "GnDecoder/decoders/Conversion.h"
#include "GnDecoder/decoders/ReceiverTypes.h"
#include "GnDecoder/gnss/Calendar.h"
#include "GnDecoder/io/ByteSource.h"
#include "GnDecoder/io/NtripClient.h"
#include "Output.h"
#include "PasswordFile.h"
#include "StopSignals.h"

namespace gn::record {

namespace {

// What decode reads once a stop signal came before the input opened: nothing.
class StoppedSource : public io::ByteSource {
public:
    explicit StoppedSource(const std::string& input) {
        const std::optional<io::NtripUrl> url = io::ParseNtripUrl(input);
        name_ = url ? "ntrip://" + url->Display() : input;
    }
    long Read(std::span<unsigned char> /*buffer*/) override { return 0; }
};

// The receiver type --receiver names, with a decoder in this build; null after saying why.
const decoders::ReceiverType* ChooseReceiver(const std::string& name, std::ostream& err) {
    const decoders::ReceiverType* type = decoders::FindReceiverType(name);
    if (type == nullptr) {
        err << "gnrecord: --receiver: no receiver type \"" << name
            << "\" (decoders: " << decoders::DecoderNames() << "; see gnrecord receivers)\n";
        return nullptr;
    }
    if (!decoders::HasDecoder(type->id)) {
        err << "gnrecord: --receiver " << name << ": "
            << (type->id <= decoders::kSimulatedSingleGps
                    ? "a simulated receiver of the demo host (gndecoder-demo --receiver), not a "
                      "stream to decode"
                    : "its decoder is not in this build")
            << " (decoders: " << decoders::DecoderNames() << ")\n";
        return nullptr;
    }
    return type;
}

void PrintReport(const decoders::ToRecordsReport& result, const RecordFileWriter& writer,
                 bool written, const std::string& name, const std::string& out,
                 std::ostream& report) {
    PrintStored(name, out, writer.Records(), writer.BytesWritten(), written, report);
    PrintDecoderCounts(result.counts, report);
    report << "not stored (no record format):";
    if (result.notStored.empty()) {
        report << " none";
    }
    const char* separator = " ";
    for (const auto& [kind, count] : result.notStored) {
        report << separator << kind << " " << count;
        separator = ", ";
    }
    report << "\n";
}

}  // namespace

int RunReceivers(bool json, std::ostream& report) {
    if (json) {
        nlohmann::json list = nlohmann::json::array();
        for (const decoders::ReceiverType& type : decoders::ReceiverTypes()) {
            list.push_back({{"id", type.id},
                            {"name", type.name},
                            {"title", type.title},
                            {"description", type.description}});
        }
        report << list.dump(2) << "\n";
        return kExitOk;
    }
    for (const decoders::ReceiverType& type : decoders::ReceiverTypes()) {
        report << std::setw(2) << type.id << "  " << std::left << std::setw(20) << type.name
               << std::right << type.title
               << (decoders::HasDecoder(type.id) || type.id <= decoders::kSimulatedSingleGps
                       ? ""
                       : " (not in this build)")
               << "\n    " << type.description << "\n";
    }
    return kExitOk;
}

int RunDecode(const DecodeOptions& options, std::ostream& report, std::ostream& err) {
    const decoders::ReceiverType* type = ChooseReceiver(options.receiver, err);
    if (type == nullptr) {
        return kExitUsage;
    }
    gn::DecoderOptions decoderOptions;
    if (!options.time.empty()) {
        const std::optional<double> date = ParseDate(options.time);
        if (!date) {
            err << "gnrecord: --time wants a date YYYY/MM/DD, not \"" << options.time << "\"\n";
            return kExitUsage;
        }
        decoderOptions.referenceTime = Gps_Time(*date + 43200.0);  // noon of that day
        decoderOptions.referenceTime->Norm();
    }
    io::ByteSourceOptions sourceOptions;
    const std::atomic<int>* stopSignal = options.stopSignal;
    sourceOptions.stopRequested = [stopSignal] {
        return stopSignal != nullptr && stopSignal->load() != 0;
    };
    const std::optional<io::NtripUrl> url = io::ParseNtripUrl(options.input);
    if (url && !url->user.empty() && url->password.empty()) {
        sourceOptions.password = options.environmentPassword;
    }
    std::string error;
    if (!io::CheckByteSource(options.input, sourceOptions, &error)) {
        err << "gnrecord: " << error << "\n";
        return kExitUsage;
    }
    if (options.reconnect && !io::IsLiveByteSource(options.input)) {
        err << "gnrecord: --reconnect is for a live input (ntrip://, tcp://, serial://), not "
            << (options.input == "-" ? "standard input" : "a file") << "\n";
        return kExitUsage;
    }
    std::unique_ptr<io::ByteSource> input;
    std::uint64_t gaps = 0;
    std::chrono::milliseconds gapTime{0};
    sourceOptions.reconnect = options.reconnect;
    sourceOptions.onGap = [&](const io::InputGap& gap) {
        ++gaps;
        gapTime += gap.length;
        PrintGap(input->Name(), gap, err);
    };
    input = io::OpenByteSource(options.input, sourceOptions, &error);
    if (!input && !sourceOptions.stopRequested()) {
        err << "gnrecord: " << error << "\n";
        SayNotWritten(options.out, err);
        return kExitIo;
    }
    if (!input) {
        input = std::make_unique<StoppedSource>(options.input);  // stopped while connecting
    }
    RecordFileWriter writer;
    if (!writer.Open(options.out)) {
        err << "gnrecord: " << writer.Error() << "\n";
        SayNotWritten(options.out, err);
        return kExitIo;
    }
    decoders::ToRecordsReport result;
    decoders::DecodeToRecords(*input, type->id, decoderOptions, writer, options.stopSignal, result);
    const DecoderCounts& counts = result.counts;
    const std::string& inputError = result.end.inputError;
    const int stoppedBy = result.end.stoppedBy;
    if (counts.frames == 0 && stoppedBy == 0 && !result.writeFailed) {
        // Nothing was decoded: an earlier output stays as it was.
        writer.Discard();
        if (inputError.empty()) {
            err << "gnrecord: " << input->Name() << ": no " << type->title
                << " frame found: nothing decoded (" << counts.garbageBytes << " bytes read)\n";
        } else {
            err << "gnrecord: " << inputError << "\n";
        }
        SayNotWritten(options.out, err);
        return inputError.empty() ? kExitDamaged : kExitIo;
    }
    if (NothingDecoded(counts) && stoppedBy == 0 && !result.writeFailed && inputError.empty()) {
        writer.Discard();
        PrintReport(result, writer, false, input->Name(), options.out, report);
        err << "gnrecord: " << input->Name() << ": " << counts.frames << " " << type->title
            << " frames, none with a message this decoder reads: nothing decoded\n";
        SayNotWritten(options.out, err);
        return kExitDamaged;
    }
    const bool undated = NothingDated(counts);
    if (result.writeFailed || (!undated && !writer.Commit())) {
        err << "gnrecord: " << writer.Error() << "\n";
        return kExitIo;
    }
    if (undated) {
        writer.Discard();
    }
    PrintReport(result, writer, !undated, input->Name(), options.out, report);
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
        err << "gnrecord: " << NothingDatedMessage(counts) << "\n";
        SayNotWritten(options.out, err);
        return kExitDamaged;
    }
    if (const std::uint64_t damaged = DamagedInside(counts, gaps); damaged > 0) {
        err << "gnrecord: " << damaged
            << " frames or messages inside the input were damaged (see \"damaged\"); the rest is "
               "in "
            << options.out << "\n";
        return kExitDamaged;
    }
    if (const std::uint64_t left = Undated(counts); left > 0) {
        err << "gnrecord: " << left << " messages could not be dated and are not in " << options.out
            << ": give --time YYYY/MM/DD\n";
        return kExitDamaged;
    }
    return kExitOk;
}

namespace {

// Prints `text` on standard output, checked.
void Print(const std::string& text) {
    Output out;
    out << text;
    out.Commit();
}

// Prints the report on standard output, or on standard error where the records went.
void PrintReport(const std::string& text, bool recordsOnStandardOutput) {
    if (recordsOnStandardOutput) {
        std::cerr << text;
    } else {
        Print(text);
    }
}

}  // namespace

void RegisterDecodeCommands(CommandTable& table) {
    auto json = std::make_shared<bool>(false);
    CLI::App* receivers = table.Add(
        "receivers", "Lists the receiver types: id (the dialog's), name, title and description",
        [json] {
            std::ostringstream report;
            const int code = RunReceivers(*json, report);
            Print(report.str());
            return code;
        });
    receivers->add_flag("--json", *json,
                        "as JSON: [{\"id\":…, \"name\":…, \"title\":…, \"description\":…}]");

    auto options = std::make_shared<DecodeOptions>();
    CLI::App* decode = table.Add(
        "decode",
        "Decodes a receiver's stream (a file, -, ntrip://[user[:password]@]host[:port]/mount, "
        "tcp://host:port or serial:///dev/DEVICE?baud=N) into a record file; prints what was "
        "decoded, skipped and damaged",
        [options] {
            const bool named = !io::IsLiveByteSource(options->input);
            if (NamesOneFileTwice({{"the input", named ? options->input : ""}},
                                  {{"--out", options->out}}, std::cerr)) {
                return kExitUsage;
            }
            options->stopSignal = &CatchStopSignals();
            options->environmentPassword = PasswordFromEnvironment("GN_NTRIP_PASSWORD");
            // Records written to standard output keep the report out of their stream; asked
            // before the run, which may replace the file standard output is.
            const bool recordsOnStandardOutput = NamesStandardOutput({options->out});
            std::ostringstream report;
            const int code = RunDecode(*options, report, std::cerr);
            PrintReport(report.str(), recordsOnStandardOutput);
            return code;
        });
    decode->add_option("input", options->input, "the stream")->required();
    decode
        ->add_option("--receiver", options->receiver,
                     "the receiver type's name (gnrecord receivers): rtcm3, ubx, novatel, javad")
        ->required();
    decode->add_option("-o,--out", options->out, "the record file to write")->required();
    decode->add_option("--time", options->time,
                       "the approximate date of the stream, YYYY/MM/DD, for the times a stream "
                       "gives within its week or day only (not needed where the stream dates "
                       "its epochs)");
    decode->add_flag("--reconnect", options->reconnect,
                     "a live input (ntrip://, tcp://, serial://) that drops is opened again after "
                     "1 s, then up to 30 s between tries, until SIGINT or SIGTERM; each gap is "
                     "told as it closes");
    decode->footer(
        "Epochs and ephemerides are stored; blocks without a record format (positions, "
        "tracking) are counted as \"not stored (no record format)\". Bytes between frames "
        "(NMEA, comment lines, other protocols) are counted, never damage. A live stream ends "
        "with SIGINT (Ctrl-C) or SIGTERM; the records decoded so far are kept. For a URL with "
        "a user and no password, the password comes from GN_NTRIP_PASSWORD. Exit codes: 0 every "
        "frame was whole, apart from a frame cut at the very end of the input (and, with "
        "--reconnect, one cut by each drop); 1 a frame or message inside the input was damaged "
        "(the rest is kept; navigation bits failing their own parity or Hamming code are "
        "skipped, never damage), no frame of the protocol was found, or none with a message "
        "the decoder reads (an earlier OUT is left as it was), or epochs could not be "
        "dated (give --time, unless the receiver itself did not know the time; when none "
        "could, an earlier OUT is left as it was); 2 a wrong command "
        "line (an unknown receiver type or one this build cannot decode, a bad URL or date, "
        "--reconnect with a file); 3 the input or the output failed (a live input that never "
        "connected, with --reconnect too).");
}

}  // namespace gn::record
