#include "DecodeFaults.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iomanip>
#include <map>
#include <string>

namespace gn::record {
namespace {

std::uint64_t CountOf(const std::map<std::string, std::uint64_t>& counts, const char* reason) {
    const auto found = counts.find(reason);
    return found != counts.end() ? found->second : 0;
}

// "NAME: reason 3, other reason 1" or "NAME: none".
void PrintReasons(const char* name, const std::map<std::string, std::uint64_t>& counts,
                  std::ostream& out) {
    out << name << ":";
    if (counts.empty()) {
        out << " none";
    }
    const char* separator = " ";
    for (const auto& [reason, count] : counts) {
        out << separator << reason << " " << count;
        separator = ", ";
    }
    out << "\n";
}

}  // namespace

std::uint64_t DamagedInside(const DecoderCounts& counts, std::uint64_t gaps) {
    const std::uint64_t inside = counts.Damaged() - CountOf(counts.damaged, kCutFrameReason);
    return inside - std::min(inside, gaps);
}

std::uint64_t Undated(const DecoderCounts& counts) {
    return CountOf(counts.skipped, kUndatedReason);
}

bool NothingDated(const DecoderCounts& counts) {
    const std::uint64_t leftOut = Undated(counts) + CountOf(counts.skipped, kUnknownTimeReason);
    return leftOut > 0 && CountOf(counts.decoded, "RawObsBlock") == 0;
}

bool NothingDecoded(const DecoderCounts& counts) {
    return counts.frames > 0 && counts.decoded.empty() && !NothingDated(counts);
}

std::string NothingDatedMessage(const DecoderCounts& counts) {
    if (Undated(counts) > 0) {
        return "no epoch could be dated: give --time YYYY/MM/DD";
    }
    return "no epoch could be dated: the receiver did not know the time of any (" +
           std::to_string(CountOf(counts.skipped, kUnknownTimeReason)) +
           " messages of an unknown time; --time cannot date them)";
}

void PrintStored(const std::string& input, const std::string& out, std::uint64_t records,
                 std::uint64_t bytes, bool written, std::ostream& report) {
    if (written) {
        report << input << " -> " << out << ": " << records << " records, " << bytes << " bytes\n";
    } else {
        report << input << ": " << records << " records decoded, " << out << " not written\n";
    }
}

void PrintGap(const std::string& name, const io::InputGap& gap, std::ostream& err) {
    const std::time_t start = std::chrono::system_clock::to_time_t(gap.start);
    std::tm utc{};
    gmtime_r(&start, &utc);
    err << "gnrecord: " << name << ": no data from " << std::put_time(&utc, "%Y-%m-%d %H:%M:%S")
        << " UTC for " << std::fixed << std::setprecision(1)
        << std::chrono::duration<double>(gap.length).count() << std::defaultfloat << " s ("
        << gap.reason << "); ";
    if (gap.resumed) {
        err << "reconnected after " << gap.attempts << (gap.attempts == 1 ? " try\n" : " tries\n");
    } else {
        err << "stopped before it was back\n";
    }
}

void PrintDecoderCounts(const DecoderCounts& counts, std::ostream& out) {
    PrintReasons("decoded", counts.decoded, out);
    PrintReasons("skipped", counts.skipped, out);
    PrintReasons("damaged", counts.damaged, out);
    out << "frames: " << counts.frames << " whole, " << counts.garbageBytes
        << " bytes outside them (other traffic, damage)\n";
}

}  // namespace gn::record
