#include "GnDecoder/gnss/SignalTable.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <sstream>

#include "GnDecoder/observations/RawObsBlock.h"

namespace gn {
namespace {

constexpr SignalEntry kDefaultRows[] = {
    {System::kGps, "1C", ObsC1},     {System::kGps, "1W", ObsP1},
    {System::kGps, "1P", ObsP1},     {System::kGps, "1Y", ObsP1},
    {System::kGps, "2W", ObsP2},     {System::kGps, "2P", ObsP2},
    {System::kGps, "2Y", ObsP2},     {System::kGps, "2D", Obs3},
    {System::kGps, "2X", Obs14},     {System::kGps, "2L", Obs13},
    {System::kGps, "2S", Obs12},     {System::kGps, "5X", Obs18},
    {System::kGps, "5Q", Obs17},     {System::kGps, "5I", Obs16},
    {System::kGlonass, "1C", ObsC1}, {System::kGlonass, "1P", ObsP1},
    {System::kGlonass, "2P", ObsP2}, {System::kGlonass, "2C", Obs12},
    {System::kGlonass, "3X", Obs18}, {System::kGlonass, "3Q", Obs17},
    {System::kGlonass, "3I", Obs16},
};

// Every signal type by name, in enumeration order.
constexpr std::string_view kObsTypeNames[kObsTypeCount] = {
    "ObsC1", "ObsP1", "ObsP2", "Obs3",  "Obs4",  "Obs5",  "Obs6",  "Obs7",  "Obs8",  "Obs9",
    "Obs10", "Obs11", "Obs12", "Obs13", "Obs14", "Obs15", "Obs16", "Obs17", "Obs18", "Obs19"};

// The signal type named `name` that has a storage band; kObsUnset for any other name.
ObsType StoredTypeNamed(std::string_view name) {
    for (int t = 0; t < kObsTypeCount; ++t) {
        const auto type = static_cast<ObsType>(t);
        if (kObsTypeNames[t] == name && SignalTable::BandOf(type) != FreqNone) {
            return type;
        }
    }
    return kObsUnset;
}

bool SameSignal(const SignalEntry& row, System system, std::string_view signal) {
    return row.system == system && signal == std::string_view(row.signal, 2);
}

bool IsSignal(std::string_view signal) {
    return signal.size() == 2 && signal[0] >= '1' && signal[0] <= '9' &&
           ((signal[1] >= 'A' && signal[1] <= 'Z'));
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) {
            ++at;
        }
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') {
            ++end;
        }
        if (end > at) {
            fields.push_back(line.substr(at, end - at));
        }
        at = end;
    }
    return fields;
}

}  // namespace

SignalTable SignalTable::Default() {
    SignalTable table;
    table.entries_.assign(std::begin(kDefaultRows), std::end(kDefaultRows));
    table.BuildIndex();
    return table;
}

const SignalTable& SignalTable::Builtin() {
    static const SignalTable table = Default();
    return table;
}

int SignalTable::IndexSlot(System system, std::string_view signal) {
    if (!IsCarried(system) || signal.size() != 2 || signal[0] < '0' || signal[0] > '9' ||
        signal[1] < 'A' || signal[1] > 'Z') {
        return -1;
    }
    return (static_cast<int>(system) * kBands + (signal[0] - '0')) * kAttributes +
           (signal[1] - 'A');
}

void SignalTable::BuildIndex() {
    index_.fill(Answer{});
    for (std::size_t i = entries_.size(); i-- > 0;) {  // the first row of a signal wins
        const SignalEntry& row = entries_[i];
        const int slot = IndexSlot(row.system, std::string_view(row.signal, 2));
        if (slot >= 0) {
            index_[static_cast<std::size_t>(slot)] = {row.type, static_cast<int>(i)};
        }
    }
}

bool SignalTable::Override(std::string_view text, std::string_view name, std::string* error) {
    std::vector<SignalEntry> rules;
    std::vector<SignalEntry> dropped;  // rules with `-`: they remove a default row
    int lineNumber = 0;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        line = line.substr(0, line.find('#'));
        const std::vector<std::string_view> fields = Fields(line);
        if (fields.empty()) {
            continue;
        }
        auto fail = [&](std::string_view what) {
            if (error != nullptr) {
                std::ostringstream message;
                message << name << ':' << lineNumber << ": " << what;
                *error = message.str();
            }
            return false;
        };
        if (fields.size() != 3) {
            return fail("expected three fields: system letter, signal, ObsType name or -");
        }
        const std::optional<System> system =
            fields[0].size() == 1 ? SystemOfLetter(fields[0][0]) : std::nullopt;
        if (!system) {
            return fail("expected a system letter G or R, found '" + std::string(fields[0]) + "'");
        }
        if (!IsSignal(fields[1])) {
            return fail("expected a signal of band digit and attribute letter (2X), found '" +
                        std::string(fields[1]) + "'");
        }
        SignalEntry rule{*system, {fields[1][0], fields[1][1], '\0'}, kObsUnset};
        if (fields[2] != "-") {
            rule.type = StoredTypeNamed(fields[2]);
            if (rule.type == kObsUnset) {
                return fail(
                    "expected an ObsType with a storage band (ObsC1, ObsP1, ObsP2, "
                    "Obs3, Obs12 to Obs19) or -, found '" +
                    std::string(fields[2]) + "'");
            }
        }
        auto& list = rule.type == kObsUnset ? dropped : rules;
        list.push_back(rule);
    }
    std::vector<SignalEntry> next = rules;
    for (const SignalEntry& row : entries_) {
        auto replaces = [&](const SignalEntry& rule) {
            return SameSignal(row, rule.system, std::string_view(rule.signal, 2));
        };
        if (std::none_of(rules.begin(), rules.end(), replaces) &&
            std::none_of(dropped.begin(), dropped.end(), replaces)) {
            next.push_back(row);
        }
    }
    entries_ = std::move(next);
    BuildIndex();
    return true;
}

bool SignalTable::OverrideFromFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error != nullptr) {
            *error = path + ": cannot be read";
        }
        return false;
    }
    std::ostringstream contents;
    contents << in.rdbuf();
    return Override(contents.str(), path, error);
}

ObsType SignalTable::TypeOf(System system, std::string_view signal) const {
    const int slot = IndexSlot(system, signal);
    return slot < 0 ? kObsUnset : index_[static_cast<std::size_t>(slot)].type;
}

int SignalTable::Rank(System system, std::string_view signal) const {
    const int slot = IndexSlot(system, signal);
    return slot < 0 ? -1 : index_[static_cast<std::size_t>(slot)].rank;
}

std::string_view SignalTable::CodeOf(System system, ObsType type) const {
    for (const SignalEntry& row : entries_) {
        if (row.system == system && row.type == type) {
            return std::string_view(row.signal, 2);
        }
    }
    return {};
}

std::string_view SignalTable::SignalOf(System system, ObsType type) const {
    const std::string_view code = CodeOf(system, type);
    const FreqType band = BandOf(type);
    if (!code.empty() || band == FreqNone) {
        return code;
    }
    for (const SignalEntry& row : entries_) {
        if (row.system == system && BandOf(row.type) == band) {
            return std::string_view(row.signal, 2);
        }
    }
    return {};
}

FreqType SignalTable::BandOf(ObsType type) {
    return RawObsBlock::GetFreqTypeFromObsType(type);
}

std::string_view SignalTable::TypeName(ObsType type) {
    return BandOf(type) == FreqNone ? std::string_view() : ObsTypeName(type);
}

std::string_view SignalTable::ObsTypeName(ObsType type) {
    return type >= 0 && type < kObsTypeCount ? kObsTypeNames[type] : std::string_view();
}

namespace {

// A band's carrier frequency, Hz: fixed, or (GLONASS G1 and G2) of the frequency channel.
struct Carrier {
    double hertz = 0.0;  // 0: the system has no such band
    double (*ofChannel)(int channel) = nullptr;
};

struct BandCarrier {
    System system;
    char band;
    Carrier carrier;
};

constexpr BandCarrier kCarriers[] = {
    {System::kGps, '1', {1575.42e6}},
    {System::kGps, '2', {1227.60e6}},
    {System::kGps, '5', {1176.45e6}},
    {System::kGlonass, '1', {0.0, &GlonassG1Frequency}},
    {System::kGlonass, '2', {0.0, &GlonassG2Frequency}},
    {System::kGlonass, '3', {1202.025e6}},
    {System::kGlonass, '4', {1600.995e6}},
    {System::kGlonass, '6', {1248.06e6}},
    {System::kGalileo, '1', {1575.42e6}},
    {System::kGalileo, '5', {1176.45e6}},
    {System::kGalileo, '6', {1278.75e6}},
    {System::kGalileo, '7', {1207.14e6}},
    {System::kGalileo, '8', {1191.795e6}},
    {System::kSbas, '1', {1575.42e6}},
    {System::kSbas, '5', {1176.45e6}},
    {System::kQzss, '1', {1575.42e6}},
    {System::kQzss, '2', {1227.60e6}},
    {System::kQzss, '5', {1176.45e6}},
    {System::kQzss, '6', {1278.75e6}},
    {System::kBeidou, '1', {1575.42e6}},
    {System::kBeidou, '2', {1561.098e6}},
    {System::kBeidou, '5', {1176.45e6}},
    {System::kBeidou, '6', {1268.52e6}},
    {System::kBeidou, '7', {1207.14e6}},
    {System::kBeidou, '8', {1191.795e6}},
    {System::kIrnss, '5', {1176.45e6}},
    {System::kIrnss, '9', {2492.028e6}},
};

constexpr int kBandDigits = 10;

// The carriers by system and band digit: decoders ask for every signal of every epoch.
using CarrierGrid = std::array<std::array<Carrier, kBandDigits>, kSystemCount>;
constexpr CarrierGrid kCarrierGrid = [] {
    CarrierGrid grid{};
    for (const BandCarrier& entry : kCarriers) {
        grid[static_cast<std::size_t>(entry.system)][static_cast<std::size_t>(entry.band - '0')] =
            entry.carrier;
    }
    return grid;
}();

}  // namespace

std::optional<double> SignalTable::CarrierFrequency(System system, std::string_view signal,
                                                    std::optional<int> channel) {
    const auto s = static_cast<std::size_t>(system);
    if (signal.empty() || signal[0] < '0' || signal[0] > '9' || s >= kCarrierGrid.size()) {
        return std::nullopt;
    }
    const Carrier& carrier = kCarrierGrid[s][static_cast<std::size_t>(signal[0] - '0')];
    if (carrier.ofChannel != nullptr) {
        if (!channel || !IsGlonassChannel(*channel)) {
            return std::nullopt;
        }
        return carrier.ofChannel(*channel);
    }
    if (carrier.hertz == 0.0) {
        return std::nullopt;
    }
    return carrier.hertz;
}

}  // namespace gn
