// `gnrecord decode` run as a user runs it, for the proofs on real receiver logs: its exit code,
// its report and its error output, and the counts of the report read back. RunDecode is there
// where the test's target defines GNRECORD_PROGRAM.

#ifndef GNDECODER_TESTS_DECODERS_DECODERUN_H_
#define GNDECODER_TESTS_DECODERS_DECODERUN_H_

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace gn::test {

using ReasonCounts = std::map<std::string, std::uint64_t>;

struct DecodeRun {
    int exitCode = -1;  // -1 when a signal ended the program
    std::string report;
    std::string errors;
    // The report's lines "decoded: …", "skipped: …", "damaged: …" and "not stored (no record
    // format): …", each reason with its count.
    ReasonCounts decoded;
    ReasonCounts skipped;
    ReasonCounts damaged;
    ReasonCounts notStored;
};

// "RawObsBlock 46, RawEphBlock 12" (or "none") into its counts.
inline ReasonCounts ReadReasons(const std::string& list) {
    ReasonCounts counts;
    if (list == "none") {
        return counts;
    }
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t end = list.find(", ", at);
        end = end == std::string::npos ? list.size() : end;
        const std::string item = list.substr(at, end - at);
        const std::size_t space = item.rfind(' ');
        if (space != std::string::npos) {
            counts[item.substr(0, space)] = std::stoull(item.substr(space + 1));
        }
        at = end + 2;
    }
    return counts;
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

#ifdef GNRECORD_PROGRAM
// `gnrecord decode LOG --receiver RECEIVER --out RECORDS ARGUMENTS`, its output caught in files
// beside RECORDS.
inline DecodeRun RunDecode(const std::filesystem::path& log, const std::string& receiver,
                           const std::filesystem::path& records,
                           const std::string& arguments = "") {
    const std::filesystem::path out = records.string() + ".report";
    const std::filesystem::path err = records.string() + ".errors";
    const std::string command = std::string(GNRECORD_PROGRAM) + " decode '" + log.string() +
                                "' --receiver " + receiver + " --out '" + records.string() + "'" +
                                arguments + " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    DecodeRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.report = ReadText(out);
    run.errors = ReadText(err);
    std::istringstream lines(run.report);
    std::string line;
    const std::pair<const char*, ReasonCounts*> kinds[] = {
        {"decoded: ", &run.decoded},
        {"skipped: ", &run.skipped},
        {"damaged: ", &run.damaged},
        {"not stored (no record format): ", &run.notStored}};
    while (std::getline(lines, line)) {
        for (const auto& [prefix, counts] : kinds) {
            if (line.rfind(prefix, 0) == 0) {
                *counts = ReadReasons(line.substr(std::string(prefix).size()));
            }
        }
    }
    return run;
}
#endif

}  // namespace gn::test

#endif  // GNDECODER_TESTS_DECODERS_DECODERUN_H_
