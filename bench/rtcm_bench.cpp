// The RTCM 3 decoder's speed beside an independent decoder (rtklib's convbin -r rtcm3) on the
// same bytes: a real stream repeated into a long one, decoded by both, best of three runs.
//
// Then 10 MB of garbage made of preamble candidates (D3 03 FF again and again, each claiming
// the longest frame) beside 10 MB of random bytes: the framer's cost stays linear.
//
// Usage: rtcm_bench [stream, default the cached GMSD7_20121014.rtcm3] [repetitions, default 40]
// Prints the throughput of each and the ratio; exits 1 when the ratio is below 5, or when the
// preamble garbage takes more than 20 times as long as the random bytes.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "GnDecoder/GnDecoder.h"
#include "GnDecoder/formats/rtcm/RtcmDecoder.h"
#include "support/TestHost.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double DecodeOnce(const std::vector<unsigned char>& bytes, std::uint64_t& epochs) {
    const Clock::time_point start = Clock::now();
    gn::rtcm::RtcmDecoder decoder([](NotifyData* block) { block->Delete(); });
    decoder.SetApproximateTime(1710 * 604800.0);
    constexpr std::size_t kChunk = 4096;  // as a socket delivers it
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
        decoder.Feed({bytes.data() + at, std::min(kChunk, bytes.size() - at)});
    }
    decoder.Finish();
    epochs = decoder.Counts().epochs;
    return Seconds(start);
}

// The best of three decodes of `bytes` in socket-sized chunks, in seconds.
double BestDecode(const std::vector<unsigned char>& bytes) {
    double best = 1e9;
    std::uint64_t epochs = 0;
    for (int run = 0; run < 3; ++run) {
        best = std::min(best, DecodeOnce(bytes, epochs));
    }
    return best;
}

// Preamble garbage against random garbage; true when the framer stays linear.
bool GarbageStaysLinear() {
    constexpr std::size_t kSize = 10'000'000;
    std::vector<unsigned char> preambles(kSize);
    for (std::size_t i = 0; i < kSize; ++i) {
        preambles[i] = std::array<unsigned char, 3>{0xD3, 0x03, 0xFF}[i % 3];
    }
    std::vector<unsigned char> random(kSize);
    std::mt19937 generator(7);
    for (unsigned char& byte : random) {
        byte = static_cast<unsigned char>(generator());
    }
    const double slow = BestDecode(preambles);
    const double fast = BestDecode(random);
    std::printf("garbage of D3 03 FF: %.3f s, random garbage: %.3f s (%.1f times)\n", slow, fast,
                slow / fast);
    return slow <= 20.0 * fast;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path stream =
        argc > 1 ? fs::path(argv[1])
                 : fs::path(GNDECODER_SOURCE_DIR) / "build/rtklib-data/rcvraw/GMSD7_20121014.rtcm3";
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 40;
    std::ifstream in(stream, std::ios::binary);
    const std::vector<unsigned char> once((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    if (once.empty()) {
        std::fprintf(stderr, "rtcm_bench: cannot read %s (scripts/fetch-rtklib-data.sh)\n",
                     stream.c_str());
        return 2;
    }
    std::vector<unsigned char> bytes;
    for (int i = 0; i < repetitions; ++i) {
        bytes.insert(bytes.end(), once.begin(), once.end());
    }
    const fs::path work = fs::temp_directory_path() / ("rtcm_bench-" + std::to_string(getpid()));
    fs::create_directories(work);
    const fs::path file = work / "long.rtcm3";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));

    gn::test::TestHost host(false);
    double ours = 1e9;
    std::uint64_t epochs = 0;
    for (int run = 0; run < 3; ++run) {
        ours = std::min(ours, DecodeOnce(bytes, epochs));
    }
    double theirs = 1e9;
    const std::string command =
        "convbin -r rtcm3 -tr 2012/10/14 00:00:00 -o " + (work / "long.obs").string() + " -n " +
        (work / "long.nav").string() + " " + file.string() + " >/dev/null 2>&1";
    for (int run = 0; run < 3; ++run) {
        const Clock::time_point start = Clock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "rtcm_bench: convbin failed\n");
            fs::remove_all(work);
            return 2;
        }
        theirs = std::min(theirs, Seconds(start));
    }
    fs::remove_all(work);
    const double megabytes = static_cast<double>(bytes.size()) / 1e6;
    const double ratio = theirs / ours;
    std::printf("stream: %s x %d = %.1f MB, %llu epochs\n", stream.filename().c_str(), repetitions,
                megabytes, static_cast<unsigned long long>(epochs));
    std::printf("GnDecoder RtcmDecoder: %.3f s (%.1f MB/s)\n", ours, megabytes / ours);
    std::printf("convbin -r rtcm3:      %.3f s (%.1f MB/s)\n", theirs, megabytes / theirs);
    std::printf("ratio: %.1f times faster (target at least 5)\n", ratio);
    const bool linear = GarbageStaysLinear();
    return ratio >= 5.0 && linear ? 0 : 1;
}
