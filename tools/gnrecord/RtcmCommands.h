// gnrecord's RTCM 3 commands: from-rtcm (an RTCM 3 stream into a record file) and to-rtcm (a
// record file into an RTCM 3 stream).
//
// Thread-safety: each call works on its own data.

#ifndef GNDECODER_TOOLS_GNRECORD_RTCMCOMMANDS_H_
#define GNDECODER_TOOLS_GNRECORD_RTCMCOMMANDS_H_

#include <optional>
#include <ostream>
#include <string>

#include <CLI/CLI.hpp>

namespace gn::record {

struct FromRtcmOptions {
    std::string input;  // a file, "-" or ntrip://user:password@host:port/mount
    std::string out;
    std::string time;  // YYYY/MM/DD, or empty
};

struct ToRtcmOptions {
    std::string input;
    std::string out;  // a file or "-"
    int msm = 7;
};

// Decodes the stream into the record file; prints what was decoded, skipped and damaged.
// 0: the stream was read to its end; 1: it held observations that could not be dated (no
// --time and no GLONASS ephemeris date); 3: input or output failed (a caster's refusal
// included).
int RunFromRtcm(const FromRtcmOptions& options, std::ostream& out, std::ostream& err);

// Encodes every record of the file. 0: all encoded; 1: the file holds a record that cannot
// be read (what precedes it is written); 3: input or output failed.
int RunToRtcm(const ToRtcmOptions& options, std::ostream& out, std::ostream& err);

// Adds both commands to gnrecord's command line; Run() runs the one that was chosen.
class RtcmCommands {
public:
    explicit RtcmCommands(CLI::App& app);
    // The exit code of the chosen command; nullopt when neither was chosen.
    std::optional<int> Run() const;

private:
    CLI::App* fromRtcm_;
    CLI::App* toRtcm_;
    FromRtcmOptions from_;
    ToRtcmOptions to_;
};

}  // namespace gn::record

#endif  // GNDECODER_TOOLS_GNRECORD_RTCMCOMMANDS_H_
