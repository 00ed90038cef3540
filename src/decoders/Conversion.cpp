/*
 * Pumps bytes from a source into a decoder until the source ends, a read fails or a stop signal is
 * set, then finishes the decoder. DecodeToRecords runs that loop with a sink that writes blocks of
 * a record class and counts the others by registry name. The sink and the source wrapper share
 * report.writeFailed: the sink sets it during decoding, and the wrapper checks it before the next
 * read.
 */
#include "GnDecoder/decoders/Conversion.h"

#include <memory>
#include <vector>

#include "GnDecoder/decoders/ReceiverTypes.h"

namespace gn::decoders {
namespace {

constexpr std::size_t kReadBuffer = 65536;

int StopSignal(const std::atomic<int>* stopSignal) {
    return stopSignal != nullptr ? stopSignal->load() : 0;
}

// A source that ends once `failed` is set: a live input stops reading as soon as its records
// can no longer be written, instead of running on until a stop signal.
class UntilWriteFails : public io::ByteSource {
public:
    UntilWriteFails(io::ByteSource& input, const bool& failed) : input_(input), failed_(failed) {
        name_ = input.Name();
    }
    long Read(std::span<unsigned char> buffer) override {
        if (failed_) {
            return 0;
        }
        const long n = input_.Read(buffer);
        if (n < 0) {
            // Copied because DecodeSource asks this wrapper for the error, not the input inside
            // it.
            error_ = input_.Error();
        }
        return n;
    }

private:
    io::ByteSource& input_;
    // Held by reference, so a failure set after construction is seen; the flag must outlive this
    // object.
    const bool& failed_;
};

}  // namespace

SourceEnd DecodeSource(io::ByteSource& input, Decoder& decoder,
                       const std::atomic<int>* stopSignal) {
    SourceEnd end;
    std::vector<unsigned char> buffer(kReadBuffer);
    for (;;) {
        end.stoppedBy = StopSignal(stopSignal);
        if (end.stoppedBy != 0) {
            break;
        }
        const long n = input.Read(buffer);
        if (n < 0) {
            end.inputError = input.Error();
            break;
        }
        if (n == 0) {
            // A signal may arrive during the read that returned 0, so it is checked again to
            // report a stop.
            end.stoppedBy = StopSignal(stopSignal);
            break;
        }
        decoder.Feed(std::span(buffer).first(static_cast<std::size_t>(n)));
    }
    // Reached from each way out of the loop, read errors included.
    decoder.Finish();
    return end;
}

void DecodeToRecords(io::ByteSource& input, int receiver, const DecoderOptions& options,
                     RecordFileWriter& writer, const std::atomic<int>* stopSignal,
                     ToRecordsReport& report) {
    const std::unique_ptr<Decoder> decoder = MakeDecoder(
        receiver,
        [&](NotifyData* block) {
            if (RecordClassOf(*block)) {
                const bool written = writer.Write(*block);
                // Stays true once set, even if a later write succeeds.
                report.writeFailed = report.writeFailed || !written;
                report.stored += written ? 1 : 0;
            } else {
                ++report.notStored[block->RegistryName()];
            }
            // The sink disposes of the block on both paths, after its last use.
            block->Delete();
        },
        options);
    report.decoderBuilt = decoder != nullptr;
    if (!decoder) {
        return;
    }
    UntilWriteFails source(input, report.writeFailed);
    report.end = DecodeSource(source, *decoder, stopSignal);
    report.counts = decoder->CommonCounts();
}

}  // namespace gn::decoders
