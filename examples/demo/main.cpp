// gndecoder-demo: plays a host application from start to end. A simulated receiver is decoded
// into blocks, consumers on their own threads keep clones and store the blocks that have a
// byte format into a record file, every record is loaded back and compared, and the host's
// instance registry shows that every block was released.

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "Demo.h"
#include "GnDecoder/rtcm/RtcmDecoder.h"
#include "RinexFiles.h"
#include "RtcmSource.h"
#ifdef GNDECODER_DEMO_WITH_STREAM
#include "StreamPublish.h"
#endif

#ifdef GNDECODER_DEMO_WITH_DIALOG
#include <QApplication>

#include "ReceiverDialog.h"
#endif

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitUnexpected = 3;

// "3600", "90s", "45m", "2h" or "1d" as seconds; nothing for anything else.
std::optional<long> ParseDuration(const std::string& text) {
    std::size_t used = 0;
    long value = 0;
    try {
        value = std::stol(text, &used);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const std::string unit = text.substr(used);
    long scale = 0;
    if (unit.empty() || unit == "s") {
        scale = 1;
    } else if (unit == "m") {
        scale = 60;
    } else if (unit == "h") {
        scale = 3600;
    } else if (unit == "d") {
        scale = 86400;
    }
    if (scale == 0 || value <= 0 || value > 366L * 86400 / scale) {
        return std::nullopt;
    }
    return value * scale;
}

std::string ReceiverList() {
    std::string text = "the simulated receiver:";
    for (const gn::demo::ReceiverProfile& profile : gn::demo::kReceiverProfiles) {
        text += " " + std::to_string(profile.id) + " " + std::string(profile.name) + ";";
    }
    text.pop_back();
    return text;
}

// The signal that asked the run to stop; 0 while none did.
std::atomic<int> stopSignal{0};

extern "C" void OnStopSignal(int signal) {
    stopSignal.store(signal);
}

// SIGINT and SIGTERM stop the run after the epoch being decoded; a second one ends the program
// at once, the usual way.
void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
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
    std::string duration = "1h";
    app.add_option("--duration", duration,
                   "simulated time, one epoch per second: seconds, or with s, m, h or d")
        ->capture_default_str();
    app.add_option("-o,--out", options.out, "the record file to write")->capture_default_str();
    app.add_option("--seed", options.seed, "seed of the simulated noise")->capture_default_str();
    app.add_option("--receiver", options.receiver, ReceiverList())->capture_default_str();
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
                 "choose the simulated receiver in the receiver-type dialog first");
#endif
    std::string rtcm;
    std::string rtcmTime;
    app.add_option("--rtcm", rtcm,
                   "decode an RTCM 3 stream instead of the simulator: a file, - or "
                   "ntrip://user:password@host:port/mount");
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
    const std::optional<long> seconds = ParseDuration(duration);
    if (!seconds) {
        std::cerr << "gndecoder-demo: --duration: not a duration: " << duration << "\n";
        return kExitUsage;
    }
    options.durationSeconds = *seconds;
#ifdef GNDECODER_DEMO_WITH_DIALOG
    if (choose && !HasDisplay()) {
        std::cerr << "gndecoder-demo: --choose-receiver needs a display (DISPLAY is not set); "
                     "choose with --receiver instead\n";
        return kExitUsage;
    }
    if (choose) {
        options.receiver = ChooseReceiver(argc, argv, options.receiver);
    }
#endif
    if (gn::demo::FindReceiverProfile(options.receiver) == nullptr) {
        std::cerr << "gndecoder-demo: --receiver: no receiver " << options.receiver << "\n";
        return kExitUsage;
    }

    if (!rtcm.empty()) {
        const std::optional<double> reference =
            rtcmTime.empty() ? std::nullopt : gn::rtcm::ParseDate(rtcmTime);
        if (!rtcmTime.empty() && !reference) {
            std::cerr << "gndecoder-demo: --rtcm-time: not a date YYYY/MM/DD: " << rtcmTime << "\n";
            return kExitUsage;
        }
        options.source = gn::demo::RtcmBlockSource(
            rtcm, reference ? std::optional<double>(*reference + 43200.0) : std::nullopt);
        options.sourceName =
            "RTCM 3 stream " +
            (rtcm.rfind("ntrip://", 0) == 0 ? rtcm.substr(rtcm.rfind('@') + 1) : rtcm);
    }
    CatchStopSignals();
    options.stopSignal = &stopSignal;
#ifdef GNDECODER_DEMO_WITH_STREAM
    if (auto code = gn::demo::RunStreamPublish(*publishLine, options, std::cout, std::cerr)) {
        return *code == 0 && stopSignal.load() != 0 ? StoppedExitCode(stopSignal.load()) : *code;
    }
#endif
    const gn::demo::DemoSummary summary = gn::demo::RunDemo(options, std::cerr);
    if (summary.writeFailed) {
        std::cerr << "gndecoder-demo: cannot write " << summary.writeError << "\n";
    }
    if (summary.writeFailed && summary.epochs == 0) {
        return kExitFailed;  // nothing was decoded
    }
    gn::demo::PrintSummary(summary, options.out, std::cout);
    if (summary.stoppedBy != 0) {
        return StoppedExitCode(summary.stoppedBy);
    }
    if (summary.Succeeded() && !rinexFolder.empty() &&
        !gn::demo::WriteRinexFiles(options.out, rinexFolder, std::cout, std::cerr)) {
        return kExitFailed;
    }
    return summary.Succeeded() ? 0 : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Main(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "gndecoder-demo: " << error.what() << "\n";
        return kExitUnexpected;
    }
}
