/*
 * Holds the table of receiver types and maps an id to the function that builds its decoder. The
 * table lists its types whatever the build contains, while FactoryOf has cases only for RTCM 3 and
 * the protocols compiled in, so a type can be found by name and still have no decoder. HasDecoder,
 * DecoderNames and MakeDecoder go through FactoryOf, which keeps what is listed and what can be
 * built in step.
 */
#include "GnDecoder/decoders/ReceiverTypes.h"

#include <utility>

#include "GnDecoder/formats/rtcm/RtcmDecoder.h"
#ifdef GNDECODER_WITH_UBX
#include "GnDecoder/decoders/ubx/UbxDecoder.h"
#endif
#ifdef GNDECODER_WITH_NOVATEL
#include "GnDecoder/decoders/novatel/NovatelDecoder.h"
#endif
#ifdef GNDECODER_WITH_JAVAD
#include "GnDecoder/decoders/javad/JavadDecoder.h"
#endif

namespace gn::decoders {
namespace {

// The simulated receivers keep the names the demo's dialog has always shown.
constexpr ReceiverType kTypes[] = {
    {kSimulatedGpsGlonassL2c, "sim-gps-glonass-l2c",
     "Dual-frequency GPS and GLONASS receiver with L2C",
     "The demo host's simulated receiver: GPS and GLONASS on two frequencies, GPS L2C "
     "included."},
    {kSimulatedDualGps, "sim-gps-dual", "Dual-frequency GPS receiver",
     "The demo host's simulated receiver: GPS on L1 and L2."},
    {kSimulatedSingleGps, "sim-gps-single", "Single-frequency GPS receiver",
     "The demo host's simulated receiver: GPS on L1."},
    {kRtcm3, "rtcm3", "RTCM 3",
     "RTCM 3 messages of a reference station or caster: MSM4 to MSM7 and legacy observations "
     "of GPS and GLONASS, ephemerides, station position and descriptors."},
    {kUbx, "ubx", "u-blox UBX",
     "u-blox binary protocol: raw measurements (RXM-RAWX, legacy RXM-RAW), navigation "
     "subframes (RXM-SFRBX, RXM-SFRB), position and satellite status."},
    {kNovatel, "novatel", "NovAtel OEM4 to OEM7 binary",
     "NovAtel binary logs with long or short headers: RANGEB and RANGECMPB observations, "
     "RAWEPHEMB and GLOEPHEMERISB ephemerides, BESTPOS and SATVIS."},
    {kJavad, "javad", "Javad GREIS",
     "Javad GREIS messages: receiver time, pseudoranges, phases, Doppler, signal strength and "
     "lock times of each band, GPS and GLONASS ephemerides, position."},
};

// The approximate time of the RTCM 3 decoder, from the reference time.
std::unique_ptr<Decoder> MakeRtcm3(Decoder::Sink sink, const DecoderOptions& options) {
    // This decoder's constructor takes no options, so the reference time is passed on separately,
    // before the caller can feed a byte.
    auto decoder = std::make_unique<rtcm::RtcmDecoder>(std::move(sink));
    if (options.referenceTime) {
        decoder->SetApproximateTime(options.referenceTime->secondsSinceGPS());
    }
    return decoder;
}

// A protocol's decoder, or null when this build does not hold it.
template <typename ProtocolDecoder>
std::unique_ptr<Decoder> MakeProtocol(Decoder::Sink sink, const DecoderOptions& options) {
    // ProtocolDecoder must derive from Decoder and be constructible from a sink and options.
    return std::make_unique<ProtocolDecoder>(std::move(sink), options);
}

using Factory = std::unique_ptr<Decoder> (*)(Decoder::Sink, const DecoderOptions&);

// The factory of `id`; null for the simulated receivers and protocols not built.
Factory FactoryOf(int id) {
    // The cases use the same macros as the includes above, so a protocol left out falls through to
    // the default, as does an unknown id.
    switch (id) {
        case kRtcm3:
            return MakeRtcm3;
#ifdef GNDECODER_WITH_UBX
        case kUbx:
            return MakeProtocol<ubx::UbxDecoder>;
#endif
#ifdef GNDECODER_WITH_NOVATEL
        case kNovatel:
            return MakeProtocol<novatel::NovatelDecoder>;
#endif
#ifdef GNDECODER_WITH_JAVAD
        case kJavad:
            return MakeProtocol<javad::JavadDecoder>;
#endif
        default:
            return nullptr;
    }
}

}  // namespace

std::span<const ReceiverType> ReceiverTypes() {
    // The span views a static array, so it and pointers into it stay valid.
    return kTypes;
}

const ReceiverType* FindReceiverType(std::string_view name) {
    for (const ReceiverType& type : kTypes) {
        // An exact, case-sensitive match: "ubx" is found, "UBX" is not.
        if (name == type.name) {
            return &type;
        }
    }
    return nullptr;
}

const ReceiverType* FindReceiverType(int id) {
    for (const ReceiverType& type : kTypes) {
        if (id == type.id) {
            return &type;
        }
    }
    return nullptr;
}

bool HasDecoder(int id) {
    return FactoryOf(id) != nullptr;
}

std::string DecoderNames() {
    std::string names;
    for (const ReceiverType& type : ReceiverTypes()) {
        if (HasDecoder(type.id)) {
            // The separator goes before each name but the first, in table order: with only UBX
            // compiled in, the result is "rtcm3, ubx".
            names += (names.empty() ? "" : ", ") + std::string(type.name);
        }
    }
    return names;
}

std::unique_ptr<Decoder> MakeDecoder(int id, Decoder::Sink sink, const DecoderOptions& options) {
    const Factory make = FactoryOf(id);
    // Null means no decoder for this id, and the sink is then not moved from; DecodeToRecords
    // tests for it before decoding.
    return make != nullptr ? make(std::move(sink), options) : nullptr;
}

}  // namespace gn::decoders
