// Proofs on real streams against an independent decoder (rtklib's convbin, rnx2rtkp and
// str2str): the same epochs, satellites and values as its decode, the same positions from
// both decodes, our encoder's streams read back by it and by us, and a stream served by its
// caster.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

#include "GnDecoder/GnDecoderRinex.h"
#include "GnDecoder/formats/rtcm/RtcmDecoder.h"
#include "GnDecoder/formats/rtcm/RtcmEncoder.h"
#include "GnDecoder/formats/rtcm/RtcmInput.h"
#include "GnDecoder/records/RecordFile.h"
#include "ProofSupport.h"
#include "RtcmTestSupport.h"
#include "support/LoopbackPort.h"
#include "support/RealStreams.h"

namespace gn::test {
namespace {

namespace fs = std::filesystem;
using gn::System;

struct RealStream {
    const char* file;
    const char* date;  // the approximate time both decoders are given
    const char* time;
    double seconds;  // the same time of day in seconds
};

// The GLONASS legacy messages carry the time of day only: the reference must lie within
// half a day of the data, for the independent decoder as for ours.
constexpr RealStream kStreams[] = {{"GMSD7_20121014.rtcm3", "2012/10/14", "00:00:00", 0.0},
                                   {"testglo.rtcm3", "2009/12/18", "23:00:00", 82800.0}};

struct SystemCase {
    System system;
    char letter;
    const char* option;  // rnx2rtkp -sys
};

constexpr SystemCase kSystems[] = {{System::kGps, 'G', "G"}, {System::kGlonass, 'R', "R"}};

class RtcmProof : public testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"convbin", "rnx2rtkp", "str2str"}) {
            if (!FindProgram(program)) {
                GTEST_SKIP() << program << " not found (Debian package rtklib)";
            }
        }
        const std::optional<fs::path> folder = RealStreamFolder();
        if (!folder) {
            GTEST_SKIP() << "real streams not found: run scripts/fetch-rtklib-data.sh or set "
                            "GNDECODER_RTKLIB_DATA";
        }
        data_ = *folder;
        work_ = fs::temp_directory_path() /
                ("gndecoder-rtcm-proof-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(work_);
    }
    void TearDown() override {
        if (!work_.empty() && std::getenv("GNDECODER_KEEP_PROOF_FILES") == nullptr) {
            fs::remove_all(work_);
        }
    }

    // Our decode of a stream, with the approximate date.
    void Decode(const std::vector<unsigned char>& bytes, const RealStream& real,
                CollectedBlocks& blocks) {
        rtcm::RtcmDecoder decoder(blocks.Sink());
        decoder.SetApproximateTime(*rtcm::ParseDate(real.date) + real.seconds);
        decoder.Feed(bytes);
        decoder.Finish();
    }

    // convbin's decode of the single-system copy of `bytes`: observation and navigation file.
    std::optional<RinexObservations> Convbin(const std::vector<unsigned char>& bytes,
                                             const SystemCase& system, const RealStream& real,
                                             const std::string& name) {
        const fs::path stream = work_ / (name + ".rtcm3");
        WriteBytes(stream, SingleSystemStream(bytes, system.system));
        const std::string command =
            "convbin -r rtcm3 -tr " + std::string(real.date) + " " + real.time + " -v 3.04 -o " +
            (work_ / (name + ".obs")).string() + " -n " + (work_ / (name + ".nav")).string() + " " +
            stream.string() + " >/dev/null 2>&1";
        if (RunCommand(command) != 0) {
            ADD_FAILURE() << "convbin failed: " << command;
            return std::nullopt;
        }
        return ReadRinexObservations(work_ / (name + ".obs"));
    }

    fs::path data_;
    fs::path work_;
    TestHost host_{false};
};

// Every code and phase of `theirs` (convbin's file, one system) against our epochs; the same
// epochs and satellites, the same signals under the same RINEX codes (no signal more or less)
// and the same loss-of-lock indicators on the phases. Returns the number of values compared.
int ExpectSameAsConvbin(const RinexObservations& theirs, const std::vector<RawObsBlock*>& ours,
                        const SystemCase& system, double codeTolerance, double phaseTolerance,
                        bool sameSignals = true) {
    const gn::SignalTable table = gn::SignalTable::Default();
    const gn::System carried =
        system.system == System::kGps ? gn::System::kGps : gn::System::kGlonass;
    std::map<double, RawObsBlock*> byTime;
    for (RawObsBlock* epoch : ours) {
        for (int i = 0; i < epoch->NumSat(); ++i) {
            if (gn::SystemOfId(epoch->IdRead(i)) == carried) {
                byTime[epoch->Week() * 604800.0 + epoch->Sec()] = epoch;
                break;
            }
        }
    }
    std::vector<double> theirTimes;
    for (const auto& [time, satellites] : theirs.epochs) {
        if (!satellites.empty()) {
            theirTimes.push_back(time);
        }
    }
    std::vector<double> ourTimes;
    ourTimes.reserve(byTime.size());
    for (const auto& [time, epoch] : byTime) {
        ourTimes.push_back(time);
    }
    EXPECT_EQ(ourTimes, theirTimes) << "epochs differ";
    int compared = 0;
    for (const auto& [time, satellites] : theirs.epochs) {
        const auto found = byTime.find(time);
        if (found == byTime.end()) {
            continue;
        }
        RawObsBlock& epoch = *found->second;
        std::set<int> ourIds;
        for (int i = 0; i < epoch.NumSat(); ++i) {
            if (gn::SystemOfId(epoch.IdRead(i)) == carried) {
                ourIds.insert(epoch.IdRead(i));
            }
        }
        std::set<int> theirIds;
        for (const auto& [id, values] : satellites) {
            theirIds.insert(id);
        }
        EXPECT_EQ(ourIds, theirIds) << "satellites at " << std::fixed << time;
        for (const auto& [id, values] : satellites) {
            int index = 0;
            while (index < epoch.NumSat() && epoch.IdRead(index) != id) {
                ++index;
            }
            if (index == epoch.NumSat()) {
                continue;
            }
            std::set<std::string> theirCodes;
            for (const auto& [code, value] : values) {
                if (code[0] != 'C' && code[0] != 'L') {
                    continue;
                }
                const ObsType type = table.TypeOf(carried, code.substr(1));
                if (type == kObsUnset) {
                    continue;  // a signal the blocks do not carry
                }
                theirCodes.insert(code);
                const double mine =
                    code[0] == 'C' ? epoch.CodeRead(index, type) : epoch.PhaseRead(index, type);
                EXPECT_NEAR(mine, value, code[0] == 'C' ? codeTolerance : phaseTolerance)
                    << gn::SatelliteName(id) << " " << code << " at " << std::fixed << time;
                // At the first epoch the independent decoder also flags a signal whose
                // lock-time indicator is 0; ours flags a lock time that fell.
                if (code[0] == 'L' && time != theirs.epochs.begin()->first) {
                    EXPECT_EQ(epoch.LliRead(index, type) & 1,
                              theirs.lli.at(time).at(id).at(code) & 1)
                        << "loss of lock of " << gn::SatelliteName(id) << " " << code << " at "
                        << std::fixed << time;
                }
                ++compared;
            }
            // Our signals, under the RINEX code of their signal type.
            std::set<std::string> ourCodes;
            for (int t = 0; t < epoch.NumFreq(); ++t) {
                const ObsType type = epoch.AvailFreqTypes()[t];
                const std::string signal(table.CodeOf(carried, type));
                if (signal.empty()) {
                    continue;
                }
                if (epoch.CodeRead(index, type) != 0.0) {
                    ourCodes.insert("C" + signal);
                }
                if (epoch.PhaseRead(index, type) != 0.0) {
                    ourCodes.insert("L" + signal);
                }
            }
            if (!sameSignals) {
                // Theirs may lack what only our decoder has (GLONASS phases of MSM4, whose
                // channel comes from a 1020): each of theirs is ours.
                std::erase_if(ourCodes,
                              [&](const std::string& code) { return theirCodes.count(code) == 0; });
            }
            EXPECT_EQ(ourCodes, theirCodes)
                << "signals of " << gn::SatelliteName(id) << " at " << std::fixed << time;
        }
    }
    return compared;
}

#ifdef GNRECORD_PROGRAM
// Our decode through the command: from-rtcm into a record file, its epochs loaded back.
std::vector<std::unique_ptr<RawObsBlock>> DecodeByCommand(const fs::path& stream,
                                                          const RealStream& real,
                                                          const fs::path& records) {
    std::vector<std::unique_ptr<RawObsBlock>> epochs;
    if (RunCommand(std::string(GNRECORD_PROGRAM) + " from-rtcm " + stream.string() + " --out " +
                   records.string() + " --time " + real.date + " >/dev/null") != 0) {
        ADD_FAILURE() << "from-rtcm failed on " << stream;
        return epochs;
    }
    RecordFileReader reader(records.string());
    while (const std::optional<RecordFileRecord> record = reader.Next()) {
        NotifyData* block = LoadRecordBlock(*record);
        if (auto* epoch = dynamic_cast<RawObsBlock*>(block)) {
            epochs.emplace_back(epoch);
        } else if (block != nullptr) {
            block->Delete();
        }
    }
    EXPECT_FALSE(reader.Fault());
    return epochs;
}

// Our epochs as the RINEX component writes them, under the observation codes of `system`.
void WriteObservations(const fs::path& path, const std::vector<RawObsBlock*>& epochs,
                       gn::System system, const std::vector<std::string>& codes) {
    rinex::ObservationHeader header;
    header.CodesOf(system) = codes;
    for (RawObsBlock* epoch : epochs) {
        for (int i = 0; i < epoch->NumSat(); ++i) {
            if (gn::SystemOfId(epoch->IdRead(i)) == gn::System::kGlonass) {
                header.glonassChannels[gn::SatelliteNumber(epoch->IdRead(i))] =
                    epoch->FreqIdRead(i);
            }
        }
    }
    rinex::ObservationWriter writer;
    ASSERT_TRUE(writer.Open(path.string(), header)) << writer.Error();
    for (RawObsBlock* epoch : epochs) {
        ASSERT_TRUE(writer.Write(*epoch)) << writer.Error();
    }
    ASSERT_TRUE(writer.Close()) << writer.Error();
}

TEST_F(RtcmProof, RealStreamsDecodeAsTheIndependentDecoderDecodesThem) {
    std::size_t positions = 0;
    for (const RealStream& real : kStreams) {
        SCOPED_TRACE(real.file);
        const std::vector<unsigned char> bytes = ReadBytes(data_ / real.file);
        const std::vector<std::unique_ptr<RawObsBlock>> decoded =
            DecodeByCommand(data_ / real.file, real, work_ / (std::string(real.file) + ".gnr"));
        ASSERT_FALSE(decoded.empty());
        std::vector<RawObsBlock*> epochs;
        epochs.reserve(decoded.size());
        for (const auto& epoch : decoded) {
            epochs.push_back(epoch.get());
        }
        for (const SystemCase& system : kSystems) {
            SCOPED_TRACE(system.letter);
            const std::string name = std::string(real.file) + "-" + system.letter;
            const std::optional<RinexObservations> theirs = Convbin(bytes, system, real, name);
            ASSERT_TRUE(theirs);
            ASSERT_FALSE(theirs->epochs.empty());
            // Both files hold 1 mm and 0.001 cycles: within the messages' resolution.
            const int compared = ExpectSameAsConvbin(*theirs, epochs, system, 0.002, 0.002);
            EXPECT_GT(compared, 1000);
            std::printf("%s %c: %zu epochs, %d codes and phases equal\n", real.file, system.letter,
                        theirs->epochs.size(), compared);

            // Positions from both decodes through the same single-point solution, our epochs
            // written by the RINEX component under the codes of convbin's file.
            const fs::path ours = work_ / (name + "-ours.obs");
            WriteObservations(
                ours, epochs,
                system.system == System::kGps ? gn::System::kGps : gn::System::kGlonass,
                theirs->codes.at(system.letter));
            const fs::path nav = work_ / (name + ".nav");
            for (const auto& [obs, pos] :
                 {std::pair{ours, work_ / (name + "-ours.pos")},
                  std::pair{work_ / (name + ".obs"), work_ / (name + "-theirs.pos")}}) {
                ASSERT_EQ(RunCommand("rnx2rtkp -p 0 -e -t -sys " + std::string(system.option) +
                                     " -o " + pos.string() + " " + obs.string() + " " +
                                     nav.string() + " >/dev/null 2>&1"),
                          0);
            }
            const auto ourPositions = ReadPositions(work_ / (name + "-ours.pos"));
            const auto theirPositions = ReadPositions(work_ / (name + "-theirs.pos"));
            // rnx2rtkp finds no GLONASS-only solution of the 2012 stream, from either decode.
            EXPECT_EQ(ourPositions.size(), theirPositions.size());
            positions += theirPositions.size();
            double largest = 0.0;
            for (const auto& [time, xyz] : theirPositions) {
                const auto mine = ourPositions.find(time);
                ASSERT_NE(mine, ourPositions.end()) << time;
                for (std::size_t axis = 0; axis < 3; ++axis) {
                    EXPECT_NEAR(mine->second[axis], xyz[axis], 0.001) << time;
                    largest = std::max(largest, std::abs(mine->second[axis] - xyz[axis]));
                }
            }
            std::printf("%s %c: %zu positions, largest difference %.4f m\n", real.file,
                        system.letter, theirPositions.size(), largest);
        }
    }
    EXPECT_GT(positions, 500U);
}
#endif

TEST_F(RtcmProof, OurEncodedStreamsDecodeBackInBothDecoders) {
    struct Msm {
        int kind;
        double code;   // metres
        double phase;  // cycles
    };
    for (const RealStream& real : kStreams) {
        CollectedBlocks original;
        Decode(ReadBytes(data_ / real.file), real, original);
        for (const Msm msm : {Msm{7, 0.002, 0.002}, Msm{4, 0.011, 0.004}}) {
            SCOPED_TRACE(testing::Message() << real.file << " MSM" << msm.kind);
            rtcm::RtcmEncoder encoder(msm.kind);
            // The ephemerides first, as a caster's stream repeats them: MSM4 carries no
            // GLONASS frequency channel, a 1020 gives it.
            std::vector<unsigned char> encoded;
            for (const bool ephemerides : {true, false}) {
                for (NotifyData* block : original.all) {
                    if ((dynamic_cast<RawObsBlock*>(block) == nullptr) == ephemerides) {
                        const auto frames = encoder.Encode(*block);
                        encoded.insert(encoded.end(), frames.begin(), frames.end());
                    }
                }
            }
            const std::vector<RawObsBlock*> sent = original.Of<RawObsBlock>();

            CollectedBlocks back;
            Decode(encoded, real, back);
            const std::vector<RawObsBlock*> received = back.Of<RawObsBlock>();
            ASSERT_EQ(received.size(), sent.size());
            EXPECT_EQ(back.Of<RawEphBlock>().size(), original.Of<RawEphBlock>().size());
            EXPECT_EQ(back.Of<RawEphGloBlock>().size(), original.Of<RawEphGloBlock>().size());

            for (const SystemCase& system : kSystems) {
                SCOPED_TRACE(system.letter);
                const std::optional<RinexObservations> theirs = Convbin(
                    encoded, system, real, "encoded-" + std::to_string(msm.kind) + system.letter);
                ASSERT_TRUE(theirs);
                const bool sameSignals = msm.kind == 7 || system.system == System::kGps;
                EXPECT_GT(
                    ExpectSameAsConvbin(*theirs, sent, system, msm.code, msm.phase, sameSignals),
                    1000);
                EXPECT_GT(
                    ExpectSameAsConvbin(*theirs, received, system, 0.0011, 0.0011, sameSignals),
                    1000);
            }
        }
    }
}

// A caster started for one test: str2str serving what is written into a FIFO, which stands
// for the file so that the data wait until the client has connected.
class Caster {
public:
    Caster(const fs::path& folder, int port, const std::string& credentials) {
        fifo_ = folder / "caster-input";
        ::mkfifo(fifo_.c_str(), 0600);
        const std::string input = "file://" + fifo_.string() + "#rtcm3";
        const std::string output =
            "ntripc://" + credentials + "@:" + std::to_string(port) + "/MOUNT";
        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, quiet, 1);
        posix_spawn_file_actions_adddup2(&actions, quiet, 2);
        std::vector<std::string> args = {"str2str", "-in", input, "-out", output};
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "str2str", &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(quiet);
        // The caster opens its input first; the FIFO then has its reader.
        for (int attempt = 0; attempt < 100 && pid_ > 0 && writer_ < 0; ++attempt) {
            writer_ = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer_ < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        if (writer_ >= 0) {
            ::fcntl(writer_, F_SETFL, 0);
        }
    }
    ~Caster() {
        CloseInput();
        if (pid_ > 0) {
            // Asked to stop first; a caster still running after about 2 s is killed.
            ::kill(pid_, SIGTERM);
            int status = 0;
            for (int attempt = 0; attempt < 40 && ::waitpid(pid_, &status, WNOHANG) == 0;
                 ++attempt) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (attempt == 39) {
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, &status, 0);
                }
            }
        }
    }
    Caster(const Caster&) = delete;
    Caster& operator=(const Caster&) = delete;

    bool Started() const { return pid_ > 0 && writer_ >= 0; }
    void Serve(const std::vector<unsigned char>& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(writer_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    void CloseInput() {
        if (writer_ >= 0) {
            ::close(writer_);
            writer_ = -1;
        }
    }

private:
    fs::path fifo_;
    pid_t pid_ = -1;
    int writer_ = -1;
};

// Connects to the caster, retrying while it is not yet listening (at most about 5 s).
std::unique_ptr<rtcm::RtcmInput> ConnectWhenListening(const std::string& url, std::string& error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::unique_ptr<rtcm::RtcmInput> input = rtcm::OpenRtcmInput(url, &error, 5000);
        if (input || error.find("cannot connect") == std::string::npos) {
            return input;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

TEST_F(RtcmProof, StreamFromTheCasterGivesTheSameRecordsAsTheFile) {
    const std::vector<unsigned char> bytes = ReadBytes(data_ / "testglo.rtcm3");
    const int port = FreeLoopbackPort();
    ASSERT_NE(port, 0) << "no free loopback port";
    Caster caster(work_, port, "tester:s3cret");
    ASSERT_TRUE(caster.Started());
    std::string error;
    const std::string url = "ntrip://tester:s3cret@127.0.0.1:" + std::to_string(port) + "/MOUNT";
    std::unique_ptr<rtcm::RtcmInput> input = ConnectWhenListening(url, error);
    ASSERT_TRUE(input) << error;
    std::thread serve([&] {
        caster.Serve(bytes);
        caster.CloseInput();  // the caster forwards its last data at the end of its input
    });
    std::vector<unsigned char> received;
    std::vector<unsigned char> buffer(8192);
    while (received.size() < bytes.size()) {
        const long n = input->Read(buffer);
        if (n <= 0) {
            break;
        }
        received.insert(received.end(), buffer.begin(), buffer.begin() + n);
    }
    serve.join();

    CollectedBlocks fromFile;
    Decode(bytes, kStreams[1], fromFile);
    CollectedBlocks fromCaster;
    Decode(received, kStreams[1], fromCaster);
    ASSERT_EQ(fromCaster.all.size(), fromFile.all.size());
    for (std::size_t k = 0; k < fromFile.all.size(); ++k) {
        NotifyData& a = *fromFile.all[k];
        NotifyData& b = *fromCaster.all[k];
        ASSERT_EQ(a.BinarySize(), b.BinarySize());
        std::vector<unsigned char> first(static_cast<std::size_t>(a.BinarySize()));
        std::vector<unsigned char> second(first.size());
        SOArchive store1(first.data(), static_cast<int>(first.size()), SOArchive::kStore);
        SOArchive store2(second.data(), static_cast<int>(second.size()), SOArchive::kStore);
        const int stored1 = a.Serialize(store1);
        const int stored2 = b.Serialize(store2);
        EXPECT_EQ(stored1, stored2);
        EXPECT_EQ(first, second) << "block " << k;
    }
}

TEST_F(RtcmProof, WrongCredentialsAreAClearError) {
    const int port = FreeLoopbackPort();
    ASSERT_NE(port, 0) << "no free loopback port";
    Caster caster(work_, port, "tester:s3cret");
    ASSERT_TRUE(caster.Started());
    // The caster answers requests as its input delivers data: a slow trickle of the file, again
    // and again until both clients had their answer (at most about 20 s).
    const std::vector<unsigned char> bytes = ReadBytes(data_ / "testglo.rtcm3");
    std::atomic<bool> answered = false;
    std::thread trickle([&] {
        for (int step = 0; step < 1000 && !answered; ++step) {
            const std::size_t at = step * 512 % bytes.size();
            const auto end =
                bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + 512));
            caster.Serve({bytes.begin() + static_cast<std::ptrdiff_t>(at), end});
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::string error;
    const std::string url =
        "ntrip://tester:wrong-word@127.0.0.1:" + std::to_string(port) + "/MOUNT";
    EXPECT_FALSE(ConnectWhenListening(url, error));
#ifdef GNRECORD_PROGRAM
    // The command says the same, exit 3, and writes no file.
    const fs::path out = work_ / "refused.gnr";
    const fs::path messages = work_ / "refused.err";
    const int status =
        RunCommand(std::string(GNRECORD_PROGRAM) + " from-rtcm " + url + " --out " + out.string() +
                   " --time 2009/12/18 >/dev/null 2>" + messages.string());
    const std::vector<unsigned char> text = ReadBytes(messages);
    const std::string commandError(text.begin(), text.end());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << commandError;
    EXPECT_NE(commandError.find("401"), std::string::npos) << commandError;
    EXPECT_EQ(commandError.find("wrong-word"), std::string::npos) << commandError;
    EXPECT_FALSE(fs::exists(out));
#endif
    answered = true;
    trickle.join();
    EXPECT_NE(error.find("refused the credentials"), std::string::npos) << error;
    EXPECT_NE(error.find("401"), std::string::npos) << error;
    EXPECT_EQ(error.find("wrong-word"), std::string::npos) << error;
}

}  // namespace
}  // namespace gn::test
