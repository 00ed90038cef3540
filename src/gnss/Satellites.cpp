#include "GnDecoder/gnss/Satellites.h"

#include <cstdio>
#include <iterator>

namespace gn {

namespace {

struct SystemFacts {
    System system;
    char letter;
    std::string_view name;
};

// In the order of the enumeration.
constexpr SystemFacts kSystems[kSystemCount] = {
    {System::kGps, 'G', "GPS"},         {System::kGlonass, 'R', "GLONASS"},
    {System::kGalileo, 'E', "Galileo"}, {System::kSbas, 'S', "SBAS"},
    {System::kQzss, 'J', "QZSS"},       {System::kBeidou, 'C', "BeiDou"},
    {System::kIrnss, 'I', "IRNSS"},     {System::kOther, '?', "other"},
};

const SystemFacts& FactsOf(System system) {
    const auto index = static_cast<std::size_t>(system);
    return index < std::size(kSystems) ? kSystems[index] : kSystems[std::size(kSystems) - 1];
}

}  // namespace

bool IsCarried(System system) {
    return system == System::kGps || system == System::kGlonass;
}

char SystemLetter(System system) {
    return FactsOf(system).letter;
}

System SystemOfAnyLetter(char letter) {
    for (const SystemFacts& facts : kSystems) {
        if (facts.letter == letter && facts.system != System::kOther) {
            return facts.system;
        }
    }
    return System::kOther;
}

std::string_view SystemName(System system) {
    return FactsOf(system).name;
}

std::optional<System> SystemOfLetter(char letter) {
    const System system = SystemOfAnyLetter(letter);
    return IsCarried(system) ? std::optional<System>(system) : std::nullopt;
}

int SatelliteId(System system, int number) {
    if (system == System::kGps) {
        return number >= 1 && number <= kGpsMaxPrn ? number : 0;
    }
    if (system == System::kGlonass) {
        return number >= 1 && number <= kGlonassMaxSlot ? number + kGlonassIdOffset : 0;
    }
    return 0;
}

std::optional<System> SystemOfId(int id) {
    if (id >= 1 && id <= kGpsMaxPrn) {
        return System::kGps;
    }
    if (id > kGlonassIdOffset && id <= kGlonassIdOffset + kGlonassMaxSlot) {
        return System::kGlonass;
    }
    return std::nullopt;
}

int SatelliteNumber(int id) {
    const std::optional<System> system = SystemOfId(id);
    if (!system) {
        return 0;
    }
    return *system == System::kGps ? id : id - kGlonassIdOffset;
}

std::string SatelliteName(int id) {
    const std::optional<System> system = SystemOfId(id);
    if (!system) {
        return {};
    }
    char name[8];
    std::snprintf(name, sizeof name, "%c%02d", SystemLetter(*system), SatelliteNumber(id));
    return name;
}

std::optional<int> ParseSatellite(std::string_view text) {
    if (text.size() != 3) {
        return std::nullopt;
    }
    const std::optional<System> system =
        text[0] == ' ' ? std::optional<System>(System::kGps) : SystemOfLetter(text[0]);
    const char tens = text[1] == ' ' ? '0' : text[1];
    const char ones = text[2];
    if (!system || tens < '0' || tens > '9' || ones < '0' || ones > '9') {
        return std::nullopt;
    }
    const int id = SatelliteId(*system, (tens - '0') * 10 + (ones - '0'));
    if (id == 0) {
        return std::nullopt;
    }
    return id;
}

bool IsGlonassChannel(int channel) {
    return channel >= kGlonassMinChannel && channel <= kGlonassMaxChannel;
}

double GlonassG1Frequency(int channel) {
    return 1602.0e6 + channel * 0.5625e6;
}

double GlonassG2Frequency(int channel) {
    return 1246.0e6 + channel * 0.4375e6;
}

int FrequencyIdOfChannel(int channel) {
    return channel;
}

std::optional<int> ChannelOfFrequencyId(int frequencyId) {
    return IsGlonassChannel(frequencyId) ? std::optional<int>(frequencyId) : std::nullopt;
}

}  // namespace gn
