// Support of the proofs against an independent decoder: locating its programs and the real
// streams, single-system copies of a stream that it reads, and a small reader of its RINEX 3
// observation files.

#ifndef GNDECODER_TESTS_RTCM_PROOFSUPPORT_H_
#define GNDECODER_TESTS_RTCM_PROOFSUPPORT_H_

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "GnDecoder/GnDecoder.h"
#include "formats/rtcm/Messages.h"

namespace gn::test {

// The folder of a program on PATH, or nullopt.
std::optional<std::filesystem::path> FindProgram(const std::string& name);
std::vector<unsigned char> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes);
// Runs a shell command line; its exit status.
int RunCommand(const std::string& command);

// The observation messages of one system with the ephemerides and station messages, each
// observation message standing alone (its multiple-message flag cleared), as the independent
// decoder writes only the last message of an epoch spread over several.
std::vector<unsigned char> SingleSystemStream(const std::vector<unsigned char>& stream,
                                              gn::System system);

// An observation file: per epoch (GPS seconds) per satellite id per observation code
// ("C1C", "L2W") the value; and the codes of each system letter.
struct RinexObservations {
    std::map<char, std::vector<std::string>> codes;
    std::map<double, std::map<int, std::map<std::string, double>>> epochs;
    // The loss-of-lock indicator of each value that has one (0 for a blank).
    std::map<double, std::map<int, std::map<std::string, int>>> lli;
};
std::optional<RinexObservations> ReadRinexObservations(const std::filesystem::path& path);

// The positions of an rnx2rtkp output with ECEF coordinates: per time text, x y z.
std::map<std::string, std::array<double, 3>> ReadPositions(const std::filesystem::path& path);

}  // namespace gn::test

#endif  // GNDECODER_TESTS_RTCM_PROOFSUPPORT_H_
