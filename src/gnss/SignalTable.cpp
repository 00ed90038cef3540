#include "GnDecoder/gnss/SignalTable.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "GnDecoder/GnDecoder.h"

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
    return table;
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
    for (const SignalEntry& row : entries_) {
        if (SameSignal(row, system, signal)) {
            return row.type;
        }
    }
    return kObsUnset;
}

int SignalTable::Rank(System system, std::string_view signal) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (SameSignal(entries_[i], system, signal)) {
            return static_cast<int>(i);
        }
    }
    return -1;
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

}  // namespace gn
