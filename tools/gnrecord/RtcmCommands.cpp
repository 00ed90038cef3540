#include "RtcmCommands.h"

#include <csignal>
#include <iostream>
#include <memory>
#include <sstream>
#include <string_view>
#include <vector>

#include "GnDecoder/GnDecoderRtcm.h"
#include "StopSignals.h"

namespace gn::record {

namespace {

void PrintCounts(const rtcm::DecodeCounts& c, std::uint64_t positions, std::ostream& out) {
    out << "decoded: " << c.epochs << " epochs, " << c.gpsEphemerides << " GPS ephemerides, "
        << c.glonassEphemerides << " GLONASS ephemerides, " << positions << " station positions\n";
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
        << " bytes between frames, " << c.damagedMessages << " messages with bad fields\n";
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
    std::string error;
    const std::unique_ptr<rtcm::RtcmInput> input = rtcm::OpenRtcmInput(options.input, &error);
    if (!input) {
        err << "gnrecord: " << error << "\n";
        return kExitIo;
    }
    RecordFileWriter writer;
    if (!writer.Open(options.out)) {
        err << "gnrecord: " << writer.Error() << "\n";
        return kExitIo;
    }
    std::uint64_t positions = 0;
    bool writeFailed = false;
    rtcm::RtcmDecoder decoder([&](NotifyData* block) {
        if (RecordClassOf(*block)) {
            writeFailed = writeFailed || !writer.Write(*block);
        } else if (dynamic_cast<APositionBlock*>(block) != nullptr) {
            ++positions;
        }
        block->Delete();
    });
    if (reference) {
        decoder.SetApproximateTime(*reference + 43200.0);
    }
    std::vector<unsigned char> buffer(65536);
    std::string inputError;
    int stoppedBy = 0;
    for (;;) {
        stoppedBy = options.stopSignal != nullptr ? options.stopSignal->load() : 0;
        if (stoppedBy != 0) {
            break;
        }
        const long n = input->Read(buffer);
        if (n < 0) {
            inputError = input->Error();
            break;
        }
        if (n == 0) {
            break;
        }
        decoder.Feed(std::span(buffer).first(static_cast<std::size_t>(n)));
    }
    decoder.Finish();
    if (writeFailed || !writer.Commit()) {
        err << "gnrecord: " << writer.Error() << "\n";
        return kExitIo;
    }
    const rtcm::DecodeCounts& counts = decoder.Counts();
    report << input->Name() << " -> " << options.out << ": " << writer.Records() << " records, "
           << writer.BytesWritten() << " bytes\n";
    PrintCounts(counts, positions, report);
    report << "time: " << decoder.TimeStatus() << "\n";
    if (stoppedBy != 0) {
        report << "stopped by " << StopSignalName(stoppedBy) << "\n";
    }
    if (!inputError.empty()) {
        err << "gnrecord: " << inputError << " (the records decoded before are in " << options.out
            << ")\n";
        return kExitIo;
    }
    if (counts.undatedMessages > 0 && counts.epochs == 0) {
        err << "gnrecord: no epoch could be dated: give --time YYYY/MM/DD\n";
        return kExitDamaged;
    }
    return kExitOk;
}

int RunToRtcm(const ToRtcmOptions& options, Output& stream, std::ostream& report,
              std::ostream& err) {
    RecordFileReader reader(options.input);
    if (!reader.IsOpen()) {
        err << "gnrecord: " << reader.Error() << "\n";
        return kExitIo;
    }
    rtcm::RtcmEncoder encoder(options.msm);
    std::uint64_t records = 0;
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;
    std::uint64_t unencoded = 0;
    std::optional<std::string> refused;  // why a record the reader framed cannot be loaded
    std::uint64_t refusedAt = 0;
    while (const std::optional<RecordFileRecord> record = reader.Next()) {
        ++records;
        std::string reason;
        NotifyData* block = LoadRecordBlock(*record, &reason);
        if (block == nullptr) {
            refused = reason;
            refusedAt = record->offset;
            break;
        }
        const std::vector<unsigned char> encoded = encoder.Encode(*block);
        block->Delete();
        if (encoded.empty()) {
            ++unencoded;
            continue;
        }
        for (std::size_t at = 0; at + 3 <= encoded.size();) {
            at += ((encoded[at + 1] & 3U) << 8 | encoded[at + 2]) + 6;
            ++frames;
        }
        bytes += encoded.size();
        stream.Write(
            std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size()));
    }
    report << options.input << " -> " << stream.Name() << ": " << records << " records, " << frames
           << " RTCM 3 frames (MSM" << options.msm << "), " << bytes << " bytes, " << unencoded
           << " records without an RTCM 3 message\n";
    const std::optional<RecordFileFault>& fault = reader.Fault();
    if (fault && fault->readError) {
        err << "gnrecord: cannot read " << fault->reason << "\n";
        return kExitIo;
    }
    if (fault || refused) {
        err << "gnrecord: " << options.input << ": bad record at offset "
            << (fault ? fault->offset : refusedAt) << ": " << (fault ? fault->reason : *refused)
            << "\n";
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

}  // namespace

void RegisterRtcmCommands(CommandTable& table) {
    auto from = std::make_shared<FromRtcmOptions>();
    CLI::App* fromRtcm = table.Add(
        "from-rtcm",
        "Decodes an RTCM 3 stream (a file, - or ntrip://user:password@host:port/mount) into a "
        "record file; prints what was decoded, skipped and damaged",
        [from] {
            from->stopSignal = &CatchStopSignals();
            std::ostringstream report;
            const int code = RunFromRtcm(*from, report, std::cerr);
            Print(report.str());
            return code;
        });
    fromRtcm->add_option("input", from->input, "the stream")->required();
    fromRtcm->add_option("-o,--out", from->out, "the record file to write")->required();
    fromRtcm->add_option("--time", from->time,
                         "the approximate date of the stream, YYYY/MM/DD (messages carry the "
                         "time within the week only)");
    fromRtcm->footer(
        "A live stream ends with SIGINT (Ctrl-C) or SIGTERM; the records decoded so far are "
        "kept, as they are when the input fails. Exit codes: 0 the stream was read to its end "
        "or stopped; 1 observations could not be dated; 2 a wrong command line; 3 the input or "
        "the output failed.");

    auto to = std::make_shared<ToRtcmOptions>();
    CLI::App* toRtcm =
        table.Add("to-rtcm", "Encodes the epochs and ephemerides of a record file as RTCM 3", [to] {
            Output stream(to->out);
            std::ostringstream report;
            const int code = RunToRtcm(*to, stream, report, std::cerr);
            stream.Commit();
            // With the stream on standard output, the report goes to standard error.
            if (to->out == "-") {
                std::cerr << report.str();
            } else {
                Print(report.str());
            }
            return code;
        });
    toRtcm->add_option("file", to->input, "the record file")->required();
    toRtcm->add_option("-o,--out", to->out, "the RTCM 3 file to write, - for standard output")
        ->required();
    toRtcm->add_option("--msm", to->msm, "MSM4 or MSM7 observations (4 or 7; default 7)")
        ->check(CLI::IsMember({4, 7}));
    toRtcm->footer(
        "Exit codes: 0 every record was encoded; 1 the file holds a record that cannot be "
        "read; 2 a wrong command line; 3 the input or the output failed.");
}

}  // namespace gn::record
