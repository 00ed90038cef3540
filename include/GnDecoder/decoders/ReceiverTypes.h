// The receiver-type registry: every kind of receiver a host can be told to decode, with the
// integer id that the receiver-type dialog (CSelectDecoderType) and stored settings keep, a
// short name for command lines (`gnrecord decode --receiver ubx`), a display name and a
// description; and the one place that makes the decoder of a type.
//
// Ids are fixed forever and never reused: 1 to 3 are the demo host's simulated receivers
// (which the host simulates itself: no decoder here), 4 RTCM 3, 5 u-blox UBX, 6 NovAtel OEM4
// to OEM7 binary, 7 Javad GREIS. A type whose decoder this build of the library does not hold
// is still listed; MakeDecoder gives null for it.
//
// Example:
//   const gn::decoders::ReceiverType* type = gn::decoders::FindReceiverType("ubx");
//   std::unique_ptr<gn::Decoder> decoder =
//       type != nullptr ? gn::decoders::MakeDecoder(type->id, sink, {}) : nullptr;
//
// Thread-safety: the list is constant; MakeDecoder may be called from any thread.

#ifndef GNDECODER_DECODERS_RECEIVERTYPES_H_
#define GNDECODER_DECODERS_RECEIVERTYPES_H_

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "GnDecoder/Export.h"
#include "GnDecoder/decoders/DecoderOptions.h"
#include "GnDecoder/gnss/Decoder.h"

namespace gn::decoders {

struct ReceiverType {
    int id;                   // the dialog's, fixed forever
    const char* name;         // short, for command lines: "ubx"
    const char* title;        // for people: "u-blox UBX"
    const char* description;  // one sentence: what it reads
};

// The fixed ids.
inline constexpr int kSimulatedGpsGlonassL2c = 1;
inline constexpr int kSimulatedDualGps = 2;
inline constexpr int kSimulatedSingleGps = 3;
inline constexpr int kRtcm3 = 4;
inline constexpr int kUbx = 5;
inline constexpr int kNovatel = 6;
inline constexpr int kJavad = 7;

// Every type, in the order of their ids.
GNDECODER_EXPORT std::span<const ReceiverType> ReceiverTypes();
// The type called `name` (exactly, as listed); null when there is none.
GNDECODER_EXPORT const ReceiverType* FindReceiverType(std::string_view name);
// The type with `id`; null when there is none.
GNDECODER_EXPORT const ReceiverType* FindReceiverType(int id);
// Whether MakeDecoder gives a decoder for `id`: false for the simulated receivers, for a
// protocol this build does not hold, and for an id that names no type.
GNDECODER_EXPORT bool HasDecoder(int id);
// The names of the types that have a decoder, for messages: "rtcm3, ubx, novatel, javad".
GNDECODER_EXPORT std::string DecoderNames();
// A new decoder of type `id` handing its blocks to `sink`; null where HasDecoder is false.
GNDECODER_EXPORT std::unique_ptr<Decoder> MakeDecoder(int id, Decoder::Sink sink,
                                                      const DecoderOptions& options);

}  // namespace gn::decoders

#endif  // GNDECODER_DECODERS_RECEIVERTYPES_H_
