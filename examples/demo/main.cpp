// gndecoder-demo: plays a host application from start to end. A simulated receiver is decoded
// into blocks, consumers on their own threads keep clones and store the blocks that have a
// byte format into a record file, every record is loaded back and compared, and the host's
// instance registry shows that every block was released.

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

#include "DecoderSource.h"
#include "Demo.h"
#include "GnDecoder/decoders/ReceiverTypes.h"
#include "GnDecoder/formats/rtcm/RtcmDecoder.h"
#include "GnDecoder/gnss/Calendar.h"
#include "GnDecoder/io/ByteSource.h"
#include "GnDecoder/io/NtripClient.h"
#include "GnDecoder/platform/FileReplacement.h"
#include "Numbers.h"
#include "Output.h"
#include "RinexFiles.h"
#include "RtcmSource.h"
#include "StopSignals.h"
#ifdef GNDECODER_DEMO_WITH_STREAM
#include "StreamPublish.h"
#endif

#ifdef GNDECODER_DEMO_WITH_DIALOG
#include <QApplication>

#include "ReceiverDialog.h"
#endif

namespace {

using gn::record::AddSecondsOption;
using gn::record::AddWholeOption;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitUnexpected = 3;

// The longest run: a leap year of epochs.
constexpr double kLongestRun = 366.0 * 86400.0;

std::string ReceiverList() {
    std::string text = "the simulated receiver:";
    for (const gn::demo::ReceiverProfile& profile : gn::demo::kReceiverProfiles) {
        text += " " + std::to_string(profile.id) + " " + std::string(profile.name) + ";";
    }
    return text +
           " or, with --input, the receiver type of the stream: " + gn::decoders::DecoderNames();
}

// The receiver type --receiver names: a registry name, or an id (1 to 3: the simulated
// receivers); null when it names none.
const gn::decoders::ReceiverType* FindReceiver(const std::string& text) {
    if (const gn::decoders::ReceiverType* type = gn::decoders::FindReceiverType(text)) {
        return type;
    }
    const std::optional<int> id = gn::record::ParseWhole<int>(text, std::numeric_limits<int>::min(),
                                                              std::numeric_limits<int>::max());
    return id ? gn::decoders::FindReceiverType(*id) : nullptr;
}

// Whether `text` was meant as a number: it starts with a digit, a sign or a point.
bool LooksLikeNumber(const std::string& text) {
    return !text.empty() && std::string_view("0123456789+-.").find(text[0]) != std::string::npos;
}

bool IsSimulated(const gn::decoders::ReceiverType& type) {
    return gn::demo::FindReceiverProfile(type.id) != nullptr;
}

// "1 to 3 or sim-gps-glonass-l2c, sim-gps-dual, sim-gps-single (the simulator); with --input
// rtcm3, ubx, novatel, javad": what --receiver takes, from the registry.
std::string ReceiverNames() {
    std::string simulated;
    std::string decoded;
    for (const gn::decoders::ReceiverType& type : gn::decoders::ReceiverTypes()) {
        if (!IsSimulated(type) && !gn::decoders::HasDecoder(type.id)) {
            continue;
        }
        std::string& names = IsSimulated(type) ? simulated : decoded;
        names += (names.empty() ? "" : ", ") + std::string(type.name);
    }
    return "1 to 3 or " + simulated + " (the simulator); with --input " + decoded;
}

// 128 plus the signal, as a shell reports a program that a signal ended.
int StoppedExitCode(int signal) {
    return 128 + signal;
}

#ifdef GNDECODER_DEMO_WITH_DIALOG
// Whether Qt can show a window: a display, or a platform chosen explicitly.
bool HasDisplay() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

// Lets the user pick the simulated receiver in the library's receiver-type dialog, starting on
// `current`.
int ChooseReceiver(int argc, char** argv, int current) {
    QApplication qt(argc, argv);
    gn::demo::ReceiverDialog dialog(current);
    dialog.DoModal();
    return dialog.GetSelected();
}
#endif

int Main(int argc, char** argv) {
    CLI::App app(
        "Plays a host application: a simulated receiver decoded into GnDecoder blocks, "
        "consumers on other threads, a record file and its read-back.",
        "gndecoder-demo");
    app.footer(
        "Exit codes: 0 the read-back matched and every block was released; 1 it did not (or the "
        "record file could not be written, with the reason); 2 a wrong command line; 3 an "
        "unexpected failure (such as running out of memory); "
#ifdef GNDECODER_DEMO_WITH_STREAM
        "5 with --publish: the NATS server cannot be reached or refuses the stream; "
#endif
        "130 (SIGINT) or 143 (SIGTERM) the run was stopped: the records written so far are kept "
        "in OUT.partial and OUT is left as it was.");
    app.set_version_flag("--version", "gndecoder-demo " GNDECODER_VERSION);
    gn::demo::DemoOptions options;
    double duration = static_cast<double>(options.durationSeconds);
    AddSecondsOption(app, "--duration", duration, 1.0, kLongestRun,
                     "simulated time, one epoch per second")
        ->default_str("1h");
    app.add_option("-o,--out", options.out, "the record file to write")->capture_default_str();
    AddWholeOption<std::uint64_t>(app, "--seed", options.seed, 0,
                                  std::numeric_limits<std::uint64_t>::max(),
                                  "seed of the simulated noise")
        ->default_str(std::to_string(options.seed));
    std::string receiver = std::to_string(options.receiver);
    app.add_option("--receiver", receiver, ReceiverList())->default_str(receiver);
    std::string input;
    std::string inputTime;
    app.add_option("--input", input,
                   "decode a receiver's stream of the --receiver type instead of the simulator: "
                   "a file, -, ntrip://[user[:password]@]host[:port]/mount, tcp://host:port or "
                   "serial:///dev/DEVICE?baud=N");
    app.add_option("--time", inputTime,
                   "with --input: the stream's approximate date, YYYY/MM/DD, for times it gives "
                   "within the week or day only");
    std::string rinexFolder;
    app.add_option("--rinex", rinexFolder,
                   "also write the run as hourly RINEX observation and navigation files there");
    app.add_flag("--progress", options.progress,
                 "show progress (always on for runs longer than an hour)");
    app.add_flag("--serial-registry", options.serialRegistry,
                 "announce blocks through the library's serialised registry instead of the "
                 "host's concurrent one");
#ifdef GNDECODER_DEMO_WITH_DIALOG
    bool choose = false;
    app.add_flag("--choose-receiver", choose,
                 "choose the receiver type in the receiver-type dialog first (a decoder's type "
                 "with --input)");
#endif
    std::string rtcm;
    std::string rtcmTime;
    app.add_option("--rtcm", rtcm,
                   "decode an RTCM 3 stream instead of the simulator: a file, - or "
                   "ntrip://[user[:password]@]host[:port]/mount (for a URL with a user and no "
                   "password, the password comes from GN_NTRIP_PASSWORD)");
    app.add_option("--rtcm-time", rtcmTime, "the stream's approximate date, YYYY/MM/DD");
#ifdef GNDECODER_DEMO_WITH_STREAM
    const auto publishLine = gn::demo::AddStreamPublishOptions(app);
#endif
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? 0 : kExitUsage;
    }
    if (duration != std::floor(duration)) {
        std::cerr << "gndecoder-demo: --duration: whole seconds, one epoch each\n";
        return kExitUsage;
    }
    options.durationSeconds = static_cast<long>(duration);
#ifdef GNDECODER_DEMO_WITH_DIALOG
    if (choose && !HasDisplay()) {
        std::cerr << "gndecoder-demo: --choose-receiver needs a display (DISPLAY is not set); "
                     "choose with --receiver instead\n";
        return kExitUsage;
    }
#endif
    const gn::decoders::ReceiverType* type = FindReceiver(receiver);
    if (type == nullptr && LooksLikeNumber(receiver) &&
        !gn::record::ParseWhole<long>(receiver, std::numeric_limits<long>::min(),
                                      std::numeric_limits<long>::max())) {
        std::cerr << "gndecoder-demo: --receiver: wants a whole number from 1 to 3 (a simulated "
                     "receiver) or a receiver type's name, not "
                  << receiver << "\n";
        return kExitUsage;
    }
    if (type == nullptr) {
        std::cerr << "gndecoder-demo: --receiver: no receiver " << receiver << ": "
                  << ReceiverNames() << "\n";
        return kExitUsage;
    }
#ifdef GNDECODER_DEMO_WITH_DIALOG
    if (choose) {
        const int chosen = ChooseReceiver(argc, argv, type->id);
        type = gn::decoders::FindReceiverType(chosen);
        if (type == nullptr) {
            std::cerr << "gndecoder-demo: no receiver type was chosen\n";
            return kExitUsage;
        }
    }
#endif
    if (IsSimulated(*type)) {
        if (!input.empty()) {
            std::cerr << "gndecoder-demo: --input needs --receiver to name the stream's "
                         "receiver type, not a simulated receiver\n";
            return kExitUsage;
        }
        options.receiver = type->id;
    } else if (input.empty()) {
        std::cerr << "gndecoder-demo: --receiver " << type->name
                  << " decodes a stream: give --input SOURCE\n";
        return kExitUsage;
    } else if (!gn::decoders::HasDecoder(type->id)) {
        std::cerr << "gndecoder-demo: --receiver " << type->name
                  << ": its decoder is not in this build\n";
        return kExitUsage;
    }
    if (!input.empty() && !rtcm.empty()) {
        std::cerr << "gndecoder-demo: give --input or --rtcm, not both\n";
        return kExitUsage;
    }
    if (!inputTime.empty() && input.empty()) {
        std::cerr << "gndecoder-demo: --time is for --input (--rtcm takes --rtcm-time)\n";
        return kExitUsage;
    }

    if (const std::optional<std::string> problem = gn::record::SameFileProblem(
            {{"--rtcm", rtcm}, {"--input", input}}, {{"--out", options.out}})) {
        std::cerr << "gndecoder-demo: " << *problem << "\n";
        return kExitUsage;
    }
    if (!rtcm.empty()) {
        std::string rtcmError;
        if (!gn::io::CheckByteSource(rtcm, {}, &rtcmError)) {
            std::cerr << "gndecoder-demo: --rtcm: " << rtcmError << "\n";
            return kExitUsage;
        }
        const std::optional<double> reference =
            rtcmTime.empty() ? std::nullopt : gn::rtcm::ParseDate(rtcmTime);
        if (!rtcmTime.empty() && !reference) {
            std::cerr << "gndecoder-demo: --rtcm-time: not a date YYYY/MM/DD: " << rtcmTime << "\n";
            return kExitUsage;
        }
        options.source = gn::demo::RtcmBlockSource(
            rtcm, reference ? std::optional<double>(*reference + 43200.0) : std::nullopt);
        const std::optional<gn::io::NtripUrl> url = gn::io::ParseNtripUrl(rtcm);
        options.sourceName = "RTCM 3 stream " + (url ? "ntrip://" + url->Display() : rtcm);
    }
    if (!input.empty()) {
        std::string inputError;
        if (!gn::io::CheckByteSource(input, {}, &inputError)) {
            std::cerr << "gndecoder-demo: --input: " << inputError << "\n";
            return kExitUsage;
        }
        gn::DecoderOptions decoderOptions;
        if (!inputTime.empty()) {
            const std::optional<double> date = gn::ParseDate(inputTime);
            if (!date) {
                std::cerr << "gndecoder-demo: --time: not a date YYYY/MM/DD: " << inputTime << "\n";
                return kExitUsage;
            }
            decoderOptions.referenceTime = Gps_Time(*date + 43200.0);
            decoderOptions.referenceTime->Norm();
        }
        options.source = gn::demo::DecoderBlockSource(input, type->id, decoderOptions);
        const std::optional<gn::io::NtripUrl> url = gn::io::ParseNtripUrl(input);
        options.sourceName =
            std::string(type->title) + " stream " + (url ? "ntrip://" + url->Display() : input);
    }
    // SIGINT and SIGTERM stop the run after the epoch being decoded; a second one ends the
    // program at once, the usual way.
    const std::atomic<int>& stopSignal = gn::record::CatchStopSignals();
    options.stopSignal = &stopSignal;
#ifdef GNDECODER_DEMO_WITH_STREAM
    if (auto code = gn::demo::RunStreamPublish(*publishLine, options, std::cout, std::cerr)) {
        return *code == 0 && stopSignal.load() != 0 ? StoppedExitCode(stopSignal.load()) : *code;
    }
#endif
    // Records on standard output (--out /dev/stdout) keep the summary out of them, and are
    // another program's to read.
    const bool recordsOnStandardOutput = gn::record::NamesStandardOutput({options.out});
    options.readBack = !recordsOnStandardOutput;
    std::ostream& report = recordsOnStandardOutput ? std::cerr : std::cout;
    const gn::demo::DemoSummary summary = gn::demo::RunDemo(options, std::cerr);
    if (summary.writeFailed) {
        std::cerr << "gndecoder-demo: cannot write " << summary.writeError << "\n";
    }
    if (summary.writeFailed && summary.epochs == 0) {
        return kExitFailed;  // nothing was decoded
    }
    gn::demo::PrintSummary(summary, options.out, report);
    if (summary.stoppedBy != 0) {
        return StoppedExitCode(summary.stoppedBy);
    }
    if (summary.Succeeded() && !rinexFolder.empty() &&
        !gn::demo::WriteRinexFiles(options.out, rinexFolder, !options.source, report, std::cerr)) {
        return kExitFailed;
    }
    return summary.Succeeded() ? 0 : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
    gn::RemoveReplacementsOnSignals();
    try {
        return Main(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "gndecoder-demo: " << error.what() << "\n";
        return kExitUnexpected;
    }
}
