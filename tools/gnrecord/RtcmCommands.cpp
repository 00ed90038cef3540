#include "RtcmCommands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <vector>

#include "Commands.h"
#include "GnDecoder/GnDecoderRtcm.h"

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

bool WriteAll(int fd, const std::vector<unsigned char>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int RunFromRtcm(const FromRtcmOptions& options, std::ostream& out, std::ostream& err) {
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
    for (;;) {
        const long n = input->Read(buffer);
        if (n < 0) {
            err << "gnrecord: " << input->Error() << "\n";
            return kExitIo;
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
    out << input->Name() << " -> " << options.out << ": " << writer.Records() << " records, "
        << writer.BytesWritten() << " bytes\n";
    PrintCounts(counts, positions, out);
    out << "time: " << decoder.TimeStatus() << "\n";
    if (counts.undatedMessages > 0 && counts.epochs == 0) {
        err << "gnrecord: no epoch could be dated: give --time YYYY/MM/DD\n";
        return kExitDamaged;
    }
    return kExitOk;
}

int RunToRtcm(const ToRtcmOptions& options, std::ostream& out, std::ostream& err) {
    if (options.msm != 4 && options.msm != 7) {
        err << "gnrecord: --msm is 4 or 7\n";
        return kExitUsage;
    }
    RecordFileReader reader(options.input);
    if (!reader.IsOpen()) {
        err << "gnrecord: " << reader.Error() << "\n";
        return kExitIo;
    }
    const bool toStdout = options.out == "-";
    const int fd =
        toStdout ? 1 : ::open(options.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        err << "gnrecord: " << options.out << ": " << std::strerror(errno) << "\n";
        return kExitIo;
    }
    rtcm::RtcmEncoder encoder(options.msm);
    std::uint64_t records = 0;
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;
    std::uint64_t unencoded = 0;
    bool ok = true;
    while (const std::optional<RecordFileRecord> record = reader.Next()) {
        ++records;
        std::string reason;
        NotifyData* block = LoadRecordBlock(*record, &reason);
        if (block == nullptr) {
            err << "gnrecord: bad record at offset " << record->offset << ": " << reason << "\n";
            ok = false;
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
        if (!WriteAll(fd, encoded)) {
            err << "gnrecord: " << options.out << ": " << std::strerror(errno) << "\n";
            if (!toStdout) {
                ::close(fd);
            }
            return kExitIo;
        }
    }
    if (!toStdout && ::close(fd) != 0) {
        err << "gnrecord: " << options.out << ": " << std::strerror(errno) << "\n";
        return kExitIo;
    }
    std::ostream& report = toStdout ? err : out;
    report << options.input << " -> " << options.out << ": " << records << " records, " << frames
           << " RTCM 3 frames (MSM" << options.msm << "), " << bytes << " bytes, " << unencoded
           << " records without an RTCM 3 message\n";
    if (const auto& fault = reader.Fault()) {
        err << "gnrecord: bad record at offset " << fault->offset << ": " << fault->reason << "\n";
        return kExitDamaged;
    }
    return ok ? kExitOk : kExitDamaged;
}

RtcmCommands::RtcmCommands(CLI::App& app) {
    fromRtcm_ = app.add_subcommand(
        "from-rtcm",
        "Decodes an RTCM 3 stream (a file, - or ntrip://user:password@host:port/mount) into a "
        "record file; prints what was decoded, skipped and damaged");
    fromRtcm_->add_option("input", from_.input, "the stream")->required();
    fromRtcm_->add_option("-o,--out", from_.out, "the record file to write")->required();
    fromRtcm_->add_option("--time", from_.time,
                          "the approximate date of the stream, YYYY/MM/DD (messages carry "
                          "the time within the week only)");
    fromRtcm_->footer(
        "Exit codes: 0 the stream was read to its end; 1 observations could not be dated; 2 "
        "a wrong command line; 3 the input or the output failed.");
    toRtcm_ = app.add_subcommand(
        "to-rtcm", "Encodes the epochs, ephemerides and positions of a record file as RTCM 3");
    toRtcm_->add_option("file", to_.input, "the record file")->required();
    toRtcm_->add_option("-o,--out", to_.out, "the RTCM 3 file to write, - for standard output")
        ->required();
    toRtcm_->add_option("--msm", to_.msm, "MSM4 or MSM7 observations (4 or 7; default 7)");
    toRtcm_->footer(
        "Exit codes: 0 every record was encoded; 1 the file holds a record that cannot be "
        "read; 2 a wrong command line; 3 the input or the output failed.");
}

std::optional<int> RtcmCommands::Run() const {
    if (fromRtcm_->parsed()) {
        return RunFromRtcm(from_, std::cout, std::cerr);
    }
    if (toRtcm_->parsed()) {
        return RunToRtcm(to_, std::cout, std::cerr);
    }
    return std::nullopt;
}

}  // namespace gn::record
