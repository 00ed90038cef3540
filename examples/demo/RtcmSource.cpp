#include "RtcmSource.h"

#include <cstdlib>
#include <vector>

#include "DecodeFaults.h"
#include "GnDecoder/GnDecoderRtcm.h"
#include "GnDecoder/io/ByteSource.h"
#include "GnDecoder/io/NtripClient.h"

namespace gn::demo {

BlockSource RtcmBlockSource(const std::string& input, std::optional<double> referenceGpsSeconds) {
    return [input, referenceGpsSeconds](const std::function<void(NotifyData*)>& publish,
                                        const std::function<bool()>& stop,
                                        std::ostream& progress) -> long {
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
        rtcm::RtcmDecoder decoder(publish);
        if (referenceGpsSeconds) {
            decoder.SetApproximateTime(*referenceGpsSeconds);
        }
        std::vector<unsigned char> buffer(65536);
        while (!stop()) {
            const long n = stream->Read(buffer);
            if (n < 0) {
                progress << "gndecoder-demo: " << stream->Error() << "\n";
                decoder.Finish();
                return -1;
            }
            if (n == 0) {
                break;
            }
            decoder.Feed(std::span(buffer).first(static_cast<std::size_t>(n)));
        }
        decoder.Finish();
        const rtcm::DecodeCounts& counts = decoder.Counts();
        progress << stream->Name() << ": " << counts.framing.frames << " frames, " << counts.epochs
                 << " epochs; skipped " << counts.otherSystemMessages
                 << " messages of other systems and " << counts.unknownMessages
                 << " others; damaged " << counts.framing.badChecksums + counts.framing.cutFrames
                 << " frames; " << decoder.TimeStatus() << "\n";
        if (counts.framing.frames == 0 && !stop()) {
            progress << "gndecoder-demo: " << stream->Name() << ": no RTCM 3 frame found ("
                     << counts.framing.garbageBytes << " bytes read)\n";
            return -1;
        }
        if (record::NothingDecoded(decoder.CommonCounts()) && !stop()) {
            progress << "gndecoder-demo: " << stream->Name() << ": " << counts.framing.frames
                     << " RTCM 3 frames, none with a message this decoder reads: nothing "
                     << "decoded\n";
            return -1;
        }
        if (counts.undatedMessages > 0 && counts.epochs == 0) {
            progress << "gndecoder-demo: no epoch could be dated: give --rtcm-time YYYY/MM/DD\n";
            return -1;
        }
        return static_cast<long>(counts.epochs);
    };
}

}  // namespace gn::demo
