// The signal table: which RINEX observation code fills which ObsType (and so which storage
// band of an epoch), per satellite system, and which code a writer gives each ObsType.
//
// A RINEX observation code has three characters: the kind (C code, L phase, D Doppler, S
// signal strength) and the signal, a band digit and an attribute letter ("1C", "2W"). The
// table maps signals; the four kinds of one signal go to the same ObsType (CodeWrite,
// PhaseWrite, DopplerWrite, SNRWrite, and the phase's loss-of-lock digit to LliWrite).
//
// Units in the blocks, as RINEX has them: code in metres, phase in cycles, Doppler in Hz,
// signal strength in dB-Hz. The loss-of-lock indicator holds the RINEX bits (bit 0: lock lost
// since the previous epoch, bit 1: half-cycle ambiguity possible); 0 when none is set.
//
// The default table, in order of precedence within each band:
//
//   System   Band              Signals (first wins)   ObsType
//   GPS      C1 (L1 C/A)       1C                     ObsC1
//   GPS      P1 (L1 P)         1W 1P 1Y               ObsP1
//   GPS      L2 (L2 P)         2W 2P 2Y               ObsP2
//                              2D                     Obs3
//   GPS      L2C               2X                     Obs14
//                              2L                     Obs13
//                              2S                     Obs12
//   GPS      fifth (L5)        5X                     Obs18
//                              5Q                     Obs17
//                              5I                     Obs16
//   GLONASS  C1 (G1 C/A)       1C                     ObsC1
//   GLONASS  P1 (G1 P)         1P                     ObsP1
//   GLONASS  L2 (G2 P)         2P                     ObsP2
//   GLONASS  L2C (G2 C/A)      2C                     Obs12
//   GLONASS  fifth (G3)        3X 3Q 3I               Obs18 Obs17 Obs16
//
// Precedence: an epoch keeps one signal per band and satellite. When a satellite carries
// values of two signals of one band, the signal listed first keeps the band and the other is
// dropped (readers count what they drop). Signals not in the table are dropped likewise.
//
// The reverse direction, for writers: an ObsType is written under the first signal of its
// system that maps to it (GPS ObsP1 as "1W", ObsP2 as "2W").
//
// Overrides: a small text file, one rule per line, `#` starts a comment:
//
//   G 1P ObsP1     # GPS 1P fills ObsP1, ahead of every default signal of its band
//   G 2S Obs14     # 2S now fills Obs14, and writers give Obs14 as 2S
//   R 2C -         # GLONASS 2C is dropped
//
// Fields: system letter (G or R), signal (band digit and attribute letter), then an ObsType
// name (ObsC1, ObsP1, ObsP2, Obs3, Obs12 to Obs19) or `-`. A rule replaces the default row of
// its signal and goes ahead of the default rows: rules keep the order of the file, then the
// remaining default rows follow in their order. Signal types without a storage band (Obs4 to
// Obs11) are refused.
//
// Example:
//   gn::SignalTable table = gn::SignalTable::Default();
//   std::string error;
//   if (!table.Override(text, "signals.txt", &error)) { /* error: "signals.txt:3: ..." */ }
//   ObsType t = table.TypeOf(gn::System::kGps, "2X");             // Obs14
//   std::string_view code = table.CodeOf(gn::System::kGps, ObsP1);  // "1W"
//   std::string_view glonass = table.SignalOf(gn::System::kGlonass, Obs14);  // "2C"
//
// Carrier frequencies, per system and band digit (Hz):
//
//   GPS      1 1575.42 MHz   2 1227.60   5 1176.45
//   GLONASS  1 1602 + k * 0.5625 MHz   2 1246 + k * 0.4375 (k the frequency channel)
//            3 1202.025   4 1600.995   6 1248.06
//   Galileo  1 1575.42   5 1176.45   6 1278.75   7 1207.14   8 1191.795
//   SBAS     1 1575.42   5 1176.45
//   QZSS     1 1575.42   2 1227.60   5 1176.45   6 1278.75
//   BeiDou   1 1575.42   2 1561.098   5 1176.45   6 1268.52   7 1207.14   8 1191.795
//   IRNSS    5 1176.45   9 2492.028
//
// Lookups: TypeOf and Rank answer from an index built with the table, in constant time, as
// decoders ask them for every signal of every epoch.
//
// Thread-safety: a const table may be shared between threads.

#ifndef GNDECODER_GNSS_SIGNALTABLE_H_
#define GNDECODER_GNSS_SIGNALTABLE_H_

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "GnDecoder/Export.h"
#include "GnDecoder/gnss/Satellites.h"
#include "GnDecoder/observations/ObsTypes.h"

namespace gn {

// One row of the table: a system's RINEX signal and the ObsType it fills.
struct SignalEntry {
    System system;
    char signal[3];  // band digit, attribute letter, terminating zero: "1C"
    ObsType type;
};

class GNDECODER_EXPORT SignalTable {
public:
    // An empty table: every signal is dropped.
    SignalTable() = default;

    // The default table above.
    static SignalTable Default();
    // The default table, built once and shared: for readers and decoders that take no
    // override rules.
    static const SignalTable& Builtin();

    // Applies override rules from `text`; `name` names the source in errors. On a malformed
    // line returns false, leaves the table as it was and sets `error` (when given) to
    // "NAME:LINE: what was expected".
    bool Override(std::string_view text, std::string_view name, std::string* error = nullptr);
    // Override with the contents of the file at `path`; an unreadable file is an error too.
    bool OverrideFromFile(const std::string& path, std::string* error = nullptr);

    // The ObsType that `signal` ("2X", two characters) fills; gn::kObsUnset when the table
    // drops it (always for the systems the blocks do not carry).
    ObsType TypeOf(System system, std::string_view signal) const;
    // The precedence of `signal` among the signals of the table: lower ranks win a band.
    // -1 when the table drops it.
    int Rank(System system, std::string_view signal) const;
    // The signal writers give `type`: the first row of `system` mapping to it; empty when no
    // row does.
    std::string_view CodeOf(System system, ObsType type) const;
    // The signal that values of `system` stored under `type` belong to: CodeOf when a row of
    // `system` maps to `type`, else the first row of `system` whose type shares the storage
    // band of `type` (an epoch keeps one signal per band and satellite, so a GLONASS value in
    // the band of GPS Obs14 is GLONASS L2C, "2C"); empty when `system` has no row of that band.
    std::string_view SignalOf(System system, ObsType type) const;
    // The storage band of `type` (RawObsBlock's band table): 0 to 4, or FreqNone.
    static FreqType BandOf(ObsType type);
    // The name of `type` as override files spell it ("ObsC1", "Obs12"); empty for types
    // without a storage band.
    static std::string_view TypeName(ObsType type);
    // The name of any signal type 0 to 19 ("ObsC1", "Obs5", "Obs12"), as the ObsType
    // enumeration spells it; empty for any other value.
    static std::string_view ObsTypeName(ObsType type);

    // The carrier frequency in Hz of `signal` ("1C"; its band digit decides) of `system`, as
    // listed above; the GLONASS bands 1 and 2 need the frequency channel `channel` (-7 to
    // +13). nullopt for a band the system has not, or a GLONASS channel missing or out of range.
    static std::optional<double> CarrierFrequency(System system, std::string_view signal,
                                                  std::optional<int> channel = std::nullopt);

    // Every row, in order of precedence.
    std::span<const SignalEntry> Entries() const { return entries_; }

private:
    // The table's answers for every signal (band digit 0 to 9, attribute letter A to Z) of the
    // systems the blocks carry.
    struct Answer {
        ObsType type = kObsUnset;
        int rank = -1;
    };
    static constexpr int kBands = 10;
    static constexpr int kAttributes = 26;
    using Index = std::array<Answer, kCarriedSystemCount * kBands * kAttributes>;

    // The slot of `signal` of `system` in the index; -1 for a system the blocks do not carry
    // or a text that is no signal.
    static int IndexSlot(System system, std::string_view signal);
    void BuildIndex();

    std::vector<SignalEntry> entries_;
    Index index_{};
};

}  // namespace gn

#endif  // GNDECODER_GNSS_SIGNALTABLE_H_
