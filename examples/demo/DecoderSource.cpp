#include "DecoderSource.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "DecodeFaults.h"
#include "GnDecoder/decoders/ReceiverTypes.h"
#include "GnDecoder/io/ByteSource.h"
#include "GnDecoder/io/NtripClient.h"

namespace gn::demo {
namespace {

// "NAME: reason 3, other reason 1" or "NAME: none".
void PrintReasons(const char* name, const std::map<std::string, std::uint64_t>& counts,
                  std::ostream& out) {
    out << " " << name << ":";
    if (counts.empty()) {
        out << " none";
    }
    const char* separator = " ";
    for (const auto& [reason, count] : counts) {
        out << separator << reason << " " << count;
        separator = ", ";
    }
    out << ";";
}

std::uint64_t Epochs(const DecoderCounts& counts) {
    const auto found = counts.decoded.find("RawObsBlock");
    return found != counts.decoded.end() ? found->second : 0;
}

}  // namespace

BlockSource DecoderBlockSource(const std::string& input, int receiver,
                               const DecoderOptions& decoderOptions) {
    return [input, receiver, decoderOptions](const std::function<void(NotifyData*)>& publish,
                                             const std::function<bool()>& stop,
                                             std::ostream& progress) -> long {
        const decoders::ReceiverType* type = decoders::FindReceiverType(receiver);
        io::ByteSourceOptions options;
        options.stopRequested = stop;
        const std::optional<io::NtripUrl> url = io::ParseNtripUrl(input);
        const char* password = std::getenv("GN_NTRIP_PASSWORD");
        if (url && !url->user.empty() && url->password.empty() && password != nullptr &&
            *password != '\0') {
            options.password = password;
        }
        std::string error;
        const std::unique_ptr<io::ByteSource> stream = io::OpenByteSource(input, options, &error);
        if (!stream) {
            progress << "gndecoder-demo: " << error << "\n";
            return stop() ? 0 : -1;
        }
        const std::unique_ptr<Decoder> decoder =
            decoders::MakeDecoder(receiver, publish, decoderOptions);
        if (!decoder || type == nullptr) {
            progress << "gndecoder-demo: no decoder of receiver type " << receiver << "\n";
            return -1;
        }
        std::vector<unsigned char> buffer(65536);
        while (!stop()) {
            const long n = stream->Read(buffer);
            if (n < 0) {
                progress << "gndecoder-demo: " << stream->Error() << "\n";
                decoder->Finish();
                return -1;
            }
            if (n == 0) {
                break;
            }
            decoder->Feed(std::span(buffer).first(static_cast<std::size_t>(n)));
        }
        decoder->Finish();
        const DecoderCounts counts = decoder->CommonCounts();
        progress << stream->Name() << ": " << counts.frames << " frames;";
        PrintReasons("decoded", counts.decoded, progress);
        PrintReasons("skipped", counts.skipped, progress);
        PrintReasons("damaged", counts.damaged, progress);
        progress << " " << counts.garbageBytes << " bytes outside frames\n";
        if (counts.frames == 0 && !stop()) {
            progress << "gndecoder-demo: " << stream->Name() << ": no " << type->title
                     << " frame found: nothing decoded\n";
            return -1;
        }
        if (record::NothingDecoded(counts) && !stop()) {
            progress << "gndecoder-demo: " << stream->Name() << ": " << counts.frames << " "
                     << type->title << " frames, none with a message this decoder reads: "
                     << "nothing decoded\n";
            return -1;
        }
        if (record::NothingDated(counts)) {
            progress << "gndecoder-demo: " << record::NothingDatedMessage(counts) << "\n";
            return -1;
        }
        return static_cast<long>(Epochs(counts));
    };
}

}  // namespace gn::demo
