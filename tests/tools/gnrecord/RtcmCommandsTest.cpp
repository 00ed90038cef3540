// gnrecord from-rtcm and to-rtcm as a user runs them: what they print, their exit codes, and
// errors on standard error.

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "GnDecoder/GnDecoder.h"
#include "GnDecoder/formats/rtcm/RtcmEncoder.h"
#include "GnDecoder/gnss/EphemerisFields.h"
#include "GnDecoder/records/RecordFile.h"
#include "RtcmTestSupport.h"
#include "ToolTestSupport.h"
#include "support/LoopbackCaster.h"

namespace gn::test {
namespace {

Outcome RunGnRecord(const std::string& arguments) {
    return RunShell(std::string(GNRECORD_PROGRAM) + " " + arguments);
}

// The words joined by spaces, as one command line.
std::string Words(std::initializer_list<std::string_view> words) {
    std::string line;
    for (const std::string_view word : words) {
        if (!line.empty()) {
            line += ' ';
        }
        line += word;
    }
    return line;
}

// Three epochs of GPS and GLONASS with a GPS ephemeris, garbage between the frames and a cut
// frame at the end.
std::string WriteStream(const std::string& name) {
    TestHost host(false);
    rtcm::RtcmEncoder encoder(rtcm::RtcmEncoder::kMsm7);
    std::vector<unsigned char> stream = {0x00, 0x42, 0xD3};
    for (int epoch = 0; epoch < 3; ++epoch) {
        const auto block = Epoch(kSecond - 10 + epoch, Sample());
        const auto frames = encoder.Encode(*block);
        stream.insert(stream.end(), frames.begin(), frames.end());
    }
    gn::GpsEphemerisFields fields;
    fields.prn = 5;
    fields.week = static_cast<int>(kWeek);
    fields.sqrtA = 5153.7;
    fields.toe = 590400.0;
    fields.toc = 590400.0;
    KeplerData kepler = gn::ToKepler(fields);
    RawEphBlock eph(&kepler);
    const auto frames = encoder.Encode(eph);
    stream.insert(stream.end(), frames.begin(), frames.end());
    stream.insert(stream.end(), frames.begin(), frames.begin() + 20);
    return WriteBytes(name, stream);
}

TEST(RtcmCommands, FromRtcmThenToRtcmReportWhatTheyDecodedAndWrote) {
    const std::string stream = WriteStream("commands.rtcm3");
    const std::string gnr = TempPath("commands.gnr");
    const Outcome from =
        RunGnRecord("from-rtcm " + stream + " --out " + gnr + " --time 2012/10/13");
    ASSERT_EQ(from.code, 0) << from.err;
    for (const char* expected :
         {"4 records", "decoded: 3 epochs, 1 GPS ephemerides", "1019x1 1077x3 1087x3",
          "1 cut frames, 23 bytes between frames", "full time from the approximate time"}) {
        EXPECT_NE(from.out.find(expected), std::string::npos) << expected << "\n" << from.out;
    }

    for (const int msm : {4, 7}) {
        SCOPED_TRACE(msm);
        const std::string encoded = TempPath("commands-msm" + std::to_string(msm) + ".rtcm3");
        const std::string msmText = std::to_string(msm);
        const Outcome to = RunGnRecord(Words({"to-rtcm", gnr, "--out", encoded, "--msm", msmText}));
        ASSERT_EQ(to.code, 0) << to.err;
        EXPECT_NE(to.out.find("4 records, 7 RTCM 3 frames (MSM" + std::to_string(msm) + ")"),
                  std::string::npos)
            << to.out;
        // Read back: the same epochs, and on standard output the same bytes.
        const std::string backGnr = gnr + ".back";
        const Outcome back =
            RunGnRecord(Words({"from-rtcm", encoded, "--out", backGnr, "--time 2012/10/13"}));
        ASSERT_EQ(back.code, 0) << back.err;
        EXPECT_NE(back.out.find("decoded: 3 epochs, 1 GPS ephemerides"), std::string::npos)
            << back.out;
        EXPECT_NE(back.out.find("damaged: 0 frames with a wrong checksum, 0 cut frames, 0 bytes"),
                  std::string::npos)
            << back.out;
        const std::string piped = TempPath("commands-piped.rtcm3");
        const Outcome toStdout =
            RunGnRecord(Words({"to-rtcm", gnr, "--out - --msm", msmText, ">", piped}));
        ASSERT_EQ(toStdout.code, 0) << toStdout.err;
        EXPECT_NE(toStdout.err.find("7 RTCM 3 frames"), std::string::npos) << toStdout.err;
        EXPECT_EQ(Slurp(piped), Slurp(encoded));
    }
}

// Records or a stream written to /dev/stdout, standard output being a pipe or a file: the
// output holds its own bytes only, and the report goes to standard error.
TEST(RtcmCommands, OutputOnStandardOutputKeepsTheReportOutOfIt) {
    const std::string stream = WriteStream("stdout.rtcm3");
    const std::string gnr = TempPath("stdout.gnr");
    ASSERT_EQ(RunGnRecord("from-rtcm " + stream + " --out " + gnr + " --time 2012/10/13").code, 0);
    const std::string rtcm = TempPath("stdout.msm7.rtcm3");
    ASSERT_EQ(RunGnRecord(Words({"to-rtcm", gnr, "--out", rtcm})).code, 0);
    struct Case {
        const char* what;
        std::string command;
        std::string expected;  // the file of the same run with --out FILE
        const char* reportSays;
    };
    const Case cases[] = {
        {"from-rtcm", "from-rtcm " + stream + " --time 2012/10/13", gnr, "decoded: 3 epochs"},
        {"decode", "decode " + stream + " --receiver rtcm3 --time 2012/10/13", gnr,
         "RawObsBlock 3"},
        {"to-rtcm", "to-rtcm " + gnr, rtcm, "7 RTCM 3 frames"},
    };
    for (const Case& c : cases) {
        for (const char* redirect : {" | cat > ", " > "}) {
            SCOPED_TRACE(std::string(c.what) + redirect);
            const std::string output = TempPath("stdout.output");
            const Outcome run = RunGnRecord(c.command + " --out /dev/stdout" + redirect + output);
            ASSERT_EQ(run.code, 0) << run.err;
            EXPECT_EQ(Slurp(output), Slurp(c.expected));
            EXPECT_NE(run.err.find(c.reportSays), std::string::npos) << run.err;
            std::remove(output.c_str());
        }
    }
}

// The same stream from an NTRIP caster (chunked, as NTRIP 2.0 sends it) and from the file:
// the same record file, byte for byte.
TEST(RtcmCommands, FromAnNtripCasterGivesTheRecordsOfTheFile) {
    const std::string stream = WriteStream("caster.rtcm3");
    const std::string fromFile = TempPath("caster-file.gnr");
    ASSERT_EQ(
        RunGnRecord(Words({"from-rtcm", stream, "--out", fromFile, "--time 2012/10/13"})).code, 0);
    LoopbackCaster caster("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                          Chunked(Slurp(stream), 100));
    ASSERT_NE(caster.Port(), 0);
    const std::string url =
        "ntrip://user:s3cret@127.0.0.1:" + std::to_string(caster.Port()) + "/MOUNT";
    const std::string fromCaster = TempPath("caster-ntrip.gnr");
    const Outcome outcome =
        RunGnRecord(Words({"from-rtcm", url, "--out", fromCaster, "--time 2012/10/13"}));
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("127.0.0.1:" + std::to_string(caster.Port()) + "/MOUNT"),
              std::string::npos)
        << outcome.out;
    EXPECT_EQ(outcome.out.find("s3cret"), std::string::npos) << outcome.out;
    EXPECT_EQ(Slurp(fromCaster), Slurp(fromFile));
}

// A record file as the demo writes it: each epoch followed by its quality-processed copy. GPS
// 2X and GLONASS 2C share the L2C band (a loaded epoch has no record of which signal wrote
// it), and every phase lies a million cycles from its code. `extra` goes into the first epoch.
std::string WriteRecordFile(const std::string& name, const std::vector<Observation>& extra) {
    TestHost host(false);
    std::string path = TempPath(name);
    RecordFileWriter writer;
    EXPECT_TRUE(writer.Open(path)) << writer.Error();
    const double l1 = 299792458.0 / 1575.42e6;
    const double l2 = 299792458.0 / 1227.60e6;
    const double g1 = 299792458.0 / (1602.0e6 - 2 * 0.5625e6);
    const double g2 = 299792458.0 / (1246.0e6 - 2 * 0.4375e6);
    for (int k = 0; k < 3; ++k) {
        const double code = 22000000.0 + 500.0 * k;
        std::vector<Observation> values = {
            {1, 0, ObsC1, code, code / l1 + 1.0e6, 1200.0, 45.0F, 0},
            {1, 0, Obs14, code + 3.0, (code + 3.0) / l2 - 1.0e6, 935.0, 41.0F, 0},
            {50, -2, ObsC1, code + 9.0, (code + 9.0) / g1 + 1.0e6, -800.0, 44.0F, 0},
            {50, -2, Obs12, code + 11.0, (code + 11.0) / g2 + 1.0e6, -622.0, 40.0F, 0},
        };
        if (k == 0) {
            values.insert(values.end(), extra.begin(), extra.end());
        }
        const auto epoch = Epoch(kSecond - 10 + k, values);
        QualityProcObsBlock copy(epoch.get());
        EXPECT_TRUE(writer.Write(*epoch));
        EXPECT_TRUE(writer.Write(copy));
    }
    EXPECT_TRUE(writer.Commit()) << writer.Error();
    return path;
}

TEST(RtcmCommands, ToRtcmSendsOneEpochPerInstantEverySignalAndEveryPhase) {
    const std::string gnr = WriteRecordFile("instants.gnr", {});
    const std::string encoded = TempPath("instants.rtcm3");
    const Outcome to = RunGnRecord(Words({"to-rtcm", gnr, "--out", encoded}));
    ASSERT_EQ(to.code, 0) << to.err << to.out;
    for (const char* expected :
         {"6 records, 6 RTCM 3 frames", "encoded: 3 epochs", "skipped: 3 repeated epochs",
          "left out: 0 epochs", "0 signals without an MSM signal, 0 pseudoranges, 0 phases"}) {
        EXPECT_NE(to.out.find(expected), std::string::npos) << expected << "\n" << to.out;
    }
    TestHost host(false);
    CollectedBlocks blocks;
    rtcm::RtcmDecoder decoder(blocks.Sink());
    decoder.SetApproximateTime(kWeek * 604800.0 + 500000.0);
    const std::string bytes = Slurp(encoded);
    decoder.Feed(std::vector<unsigned char>(bytes.begin(), bytes.end()));
    decoder.Finish();
    const std::vector<RawObsBlock*> epochs = blocks.Of<RawObsBlock>();
    ASSERT_EQ(epochs.size(), 3U);
    for (RawObsBlock* epoch : epochs) {
        ASSERT_EQ(epoch->NumSat(), 2);
        for (int i = 0; i < 2; ++i) {
            for (const ObsType type : {ObsC1, i == 0 ? Obs14 : Obs12}) {
                SCOPED_TRACE(testing::Message()
                             << "satellite " << epoch->IdRead(i) << " type " << type);
                EXPECT_NE(epoch->CodeRead(i, type), 0.0);
                EXPECT_NE(epoch->PhaseRead(i, type), 0.0);
                EXPECT_NE(epoch->DopplerRead(i, type), 0.0);
            }
        }
    }
}

TEST(RtcmCommands, ToRtcmExitsOneWhenAValueIsLeftOutAndKeepsTheRest) {
    struct Case {
        const char* name;
        std::vector<Observation> extra;
        const char* reported;
    };
    const Case cases[] = {
        {"GPS 2D", {{1, 0, Obs3, 22000001.0, 0, 0, 30.0F, 0}}, "1 signals without an MSM signal"},
        {"a signal strength of 70 dB-Hz",
         {{3, 0, ObsC1, 21000000.0, 0, 0, 70.0F, 0}},
         "1 signal strengths"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const std::string gnr = WriteRecordFile("left-out.gnr", item.extra);
        const std::string encoded = TempPath("left-out.rtcm3");
        const Outcome to = RunGnRecord(Words({"to-rtcm", gnr, "--out", encoded}));
        EXPECT_EQ(to.code, 1) << to.out;
        EXPECT_NE(to.out.find(item.reported), std::string::npos) << to.out;
        EXPECT_NE(to.err.find("could not be encoded"), std::string::npos) << to.err;
        EXPECT_NE(to.out.find("encoded: 3 epochs"), std::string::npos) << to.out;
        EXPECT_FALSE(Slurp(encoded).empty());
    }
}

// Input without a single RTCM 3 frame is an error, and an earlier output stays as it was.
TEST(RtcmCommands, InputWithoutAFrameIsRefused) {
    const std::string earlier = WriteBytes("noframe-earlier.gnr", {0x01, 0x02, 0x03});
    for (const auto& [name, bytes] :
         {std::pair<std::string, std::vector<unsigned char>>{"empty", {}},
          {"text", {'h', 'e', 'l', 'l', 'o', '\n'}},
          {"preambles only", {0xD3, 0x00, 0x13, 0xD3, 0x03, 0xFF, 0xD3}}}) {
        SCOPED_TRACE(name);
        const std::string input = WriteBytes("noframe-" + name, bytes);
        const Outcome outcome = RunGnRecord(
            Words({"from-rtcm", "'" + input + "'", "--out", earlier, "--time 2012/10/13"}));
        EXPECT_EQ(outcome.code, 1) << outcome.err;
        EXPECT_NE(outcome.err.find("no RTCM 3 frame found"), std::string::npos) << outcome.err;
        EXPECT_EQ(Slurp(earlier), std::string("\x01\x02\x03"));
    }
}

// Epochs that cannot be dated, all or some, make the run fail, saying how many.
TEST(RtcmCommands, UndatedMessagesFailTheRun) {
    TestHost host(false);
    rtcm::RtcmEncoder encoder(rtcm::RtcmEncoder::kMsm7);
    // A GLONASS ephemeris dated in the next century, then epochs: nothing to date them by.
    gn::GlonassEphemerisFields fields;
    fields.slot = 13;
    fields.channel = 1;
    fields.n4 = 31;
    fields.dayOfFourYears = 288;
    fields.tb = 900;
    GlonassEph record = gn::ToGlonassEph(fields);
    RawEphGloBlock eph(&record);
    std::vector<unsigned char> stream = encoder.Encode(eph);
    for (int epoch = 0; epoch < 2; ++epoch) {
        const auto frames = encoder.Encode(*Epoch(kSecond + epoch, Sample()));
        stream.insert(stream.end(), frames.begin(), frames.end());
    }
    const std::string input = WriteBytes("undated.rtcm3", stream);
    const Outcome outcome =
        RunGnRecord(Words({"from-rtcm", input, "--out", TempPath("undated.gnr")}));
    EXPECT_EQ(outcome.code, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("no epoch could be dated"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.out.find("1 GLONASS ephemeris dates refused"), std::string::npos)
        << outcome.out;
}

TEST(RtcmCommands, ErrorsHaveExitCodesAndReasons) {
    const std::string stream = WriteStream("errors.rtcm3");
    const std::string gnr = TempPath("errors.gnr");
    ASSERT_EQ(RunGnRecord("from-rtcm " + stream + " --out " + gnr + " --time 2012/10/13").code, 0);
    const std::string damaged = WriteBytes("errors-damaged.gnr", {0x06, 0x11, 0x00, 0x00, 0x01});
    const std::string missing = TempPath("errors-missing");
    struct Case {
        std::string arguments;
        int code;
        std::string inErr;  // expected on standard error
    };
    const Case cases[] = {
        {"from-rtcm " + stream + " --out " + gnr + ".2", 1, "give --time YYYY/MM/DD"},
        {"from-rtcm " + stream + " --out " + gnr + ".2 --time 2012-13-45", 2, "--time"},
        {"from-rtcm " + missing + " --out " + gnr + ".2", 3, missing},
        {"from-rtcm " + stream + " --out " + missing + "/x.gnr --time 2012/10/13", 3, missing},
        // Port 1 on loopback: nothing listens there.
        {"from-rtcm ntrip://user:s3cret@127.0.0.1:1/MOUNT --out " + gnr + ".2", 3,
         "cannot connect"},
        {"to-rtcm " + gnr + " --out " + gnr + ".rtcm3 --msm 5", 2, "--msm"},
        {"to-rtcm " + missing + " --out " + gnr + ".rtcm3", 3, missing},
        {"to-rtcm " + damaged + " --out " + gnr + ".rtcm3", 1, "bad record at offset 0"},
        {"to-rtcm " + gnr + " --out " + missing + "/x.rtcm3", 3, missing},
        {"from-rtcm --help", 0, ""},
        {"to-rtcm --help", 0, ""},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.arguments);
        const Outcome outcome = RunGnRecord(item.arguments);
        EXPECT_EQ(outcome.code, item.code) << outcome.err;
        EXPECT_NE(outcome.err.find(item.inErr), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find("s3cret"), std::string::npos) << outcome.err;
    }
}

}  // namespace
}  // namespace gn::test
