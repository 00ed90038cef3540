#include "GnDecoder/formats/rtcm/Conversion.h"

#include <vector>

#include "GnDecoder/navigation/RawEphBlock.h"
#include "GnDecoder/navigation/RawEphGloBlock.h"
#include "GnDecoder/observations/RawObsBlock.h"
#include "GnDecoder/records/RecordBytes.h"
#include "GnDecoder/status/PositionBlock.h"

namespace gn::rtcm {
namespace {

constexpr std::size_t kReadBuffer = 65536;

int StopSignal(const FromRtcmOptions& options) {
    return options.stopSignal != nullptr ? options.stopSignal->load() : 0;
}

// Whether the encoder has a message for the block's class.
bool Encodable(NotifyData& block) {
    return dynamic_cast<ARawObsBlock*>(&block) != nullptr ||
           dynamic_cast<ARawEphBlock*>(&block) != nullptr ||
           dynamic_cast<ARawEphGloBlock*>(&block) != nullptr ||
           dynamic_cast<APositionBlock*>(&block) != nullptr;
}

// The frames in `encoded`, each its 3-byte header, its payload and its 3-byte checksum.
std::uint64_t FrameCount(const std::vector<unsigned char>& encoded) {
    std::uint64_t frames = 0;
    for (std::size_t at = 0; at + 3 <= encoded.size();) {
        at += ((encoded[at + 1] & 3U) << 8 | encoded[at + 2]) + 6;
        ++frames;
    }
    return frames;
}

}  // namespace

void FromRtcm(io::ByteSource& input, RecordFileWriter& writer, const FromRtcmOptions& options,
              FromRtcmReport& report) {
    RtcmDecoder decoder([&](NotifyData* block) {
        if (RecordClassOf(*block)) {
            report.writeFailed = report.writeFailed || !writer.Write(*block);
        } else if (dynamic_cast<APositionBlock*>(block) != nullptr) {
            ++report.positions;
        }
        block->Delete();
    });
    if (options.approximateTime) {
        decoder.SetApproximateTime(*options.approximateTime);
    }
    std::vector<unsigned char> buffer(kReadBuffer);
    // A live input stops being read as soon as its records can no longer be written.
    while (!report.writeFailed) {
        report.stoppedBy = StopSignal(options);
        if (report.stoppedBy != 0) {
            break;
        }
        const long n = input.Read(buffer);
        if (n < 0) {
            report.inputError = input.Error();
            break;
        }
        if (n == 0) {
            report.stoppedBy = StopSignal(options);
            break;
        }
        decoder.Feed(std::span(buffer).first(static_cast<std::size_t>(n)));
    }
    decoder.Finish();
    report.counts = decoder.Counts();
    report.common = decoder.CommonCounts();
    report.timeStatus = decoder.TimeStatus();
}

void ToRtcm(RecordFileReader& reader, int msm,
            const std::function<void(std::span<const unsigned char>)>& write,
            ToRtcmReport& report) {
    RtcmEncoder encoder(msm);
    while (const std::optional<RecordFileRecord> record = reader.Next()) {
        ++report.records;
        std::string reason;
        BlockPtr block(LoadRecordBlock(*record, &reason));
        if (!block) {
            report.refused = reason;
            report.refusedAt = record->offset;
            break;
        }
        report.otherRecords += Encodable(*block) ? 0 : 1;
        const std::vector<unsigned char> encoded = encoder.Encode(*block);
        block.reset();
        report.frames += FrameCount(encoded);
        report.bytes += encoded.size();
        write(encoded);
    }
    report.counts = encoder.Counts();
}

}  // namespace gn::rtcm
