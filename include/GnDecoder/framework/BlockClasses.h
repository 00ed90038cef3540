// The type code and registry names of every concrete block class, as one table.
//
// A concrete block stores its type code in its status at construction and registers with the
// host under its registry name; an interface class passes its own name, which takes effect only
// when it is the most derived class. A type code alone does not identify a class: the two
// satellite blocks share one, the two position blocks share one, and a quality-processed epoch
// reports the observation code.

#ifndef GNDECODER_FRAMEWORK_BLOCKCLASSES_H_
#define GNDECODER_FRAMEWORK_BLOCKCLASSES_H_

#include <array>
#include <string_view>

namespace gn {

struct BlockClassInfo {
    std::string_view className;
    int typeCode;
    const char* registryName;           // the concrete class's name in the host registry
    const char* interfaceRegistryName;  // passed by its interface class; null if it has none
};

inline constexpr std::array<BlockClassInfo, 15> kBlockClasses{{
    {"SatAlmanacBlock", 0x1100, "SatAlmanacBlock", "ASatAlmanacBlock"},
    {"SatEpochBlock", 0x1100, "SatEpochBlock", "ASatEpochBlock"},
    {"RawObsBlock", 0x1106, "RawObsBlock", "ARawObsBlock"},
    {"QualityProcObsBlock", 0x1106, "QualityProcessedObsBlock", nullptr},
    {"RawEphBlock", 0x1108, "RawEphBlock", "ARawEphBlock"},
    {"RawEphGloBlock", 0x1109, "RawEphGloBlock", "ARawEphGloBlock"},
    {"RawAlmBlock", 0x110A, "RawAlmBlock", "ARawAlmBlock"},
    {"UTCTimeBlock", 0x110B, "UTCTimeBlock", "AUTCTimeBlock"},
    {"IonoRawBlock", 0x1110, "IonoBlock", "AIonoBlock"},
    {"WeatherData", 0x1112, "WeatherData", "AWeatherData"},
    {"WAASData", 0x1113, "WAASData", "AWAASData"},
    {"MetTiltData", 0x111A, "MetTiltData", "AMetTiltData"},
    {"VoltageBlock", 0x111C, "VoltageBlock", "AVoltageBlock"},
    {"PositionBlock", 0x07D0, "PositionBlock", "APositionBlock"},
    {"PositionVelBlock", 0x07D0, "PositionVelBlock", "APositionVelBlock"},
}};

// The table entry of a concrete class, looked up at compile time:
//   constexpr const gn::BlockClassInfo& kInfo = gn::BlockClass("RawObsBlock");
consteval const BlockClassInfo& BlockClass(std::string_view className) {
    for (const BlockClassInfo& info : kBlockClasses) {
        if (info.className == className) {
            return info;
        }
    }
    throw "unknown block class";  // not a constant expression: a compile error
}

// The names that the common bases pass to RefCount.
inline constexpr const char* kNotifyDataRegistryName = "NotifyData";
inline constexpr const char* kADataBlockRegistryName = "ADataBlock";

}  // namespace gn

#endif  // GNDECODER_FRAMEWORK_BLOCKCLASSES_H_
