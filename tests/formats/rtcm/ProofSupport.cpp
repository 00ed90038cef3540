#include "ProofSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "GnDecoder/GnDecoderRinex.h"
#include "GnDecoder/formats/rtcm/RtcmDecoder.h"
#include "GnDecoder/formats/rtcm/RtcmFramer.h"

namespace gn::test {

namespace fs = std::filesystem;
using gn::System;

std::optional<fs::path> FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const fs::path candidate = fs::path(folder) / name;
        if (!folder.empty() && fs::exists(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::vector<unsigned char> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

int RunCommand(const std::string& command) {
    return std::system(command.c_str());
}

std::vector<unsigned char> SingleSystemStream(const std::vector<unsigned char>& stream,
                                              System system) {
    rtcm::RtcmFramer framer;
    framer.Push(stream);
    framer.Finish();
    std::vector<unsigned char> out;
    while (const auto body = framer.Next()) {
        const int number = rtcm::detail::MessageNumber(*body);
        const rtcm::detail::MsmType msm = rtcm::detail::MsmTypeOf(number);
        const bool legacyGps = number >= 1001 && number <= 1004;
        const bool legacyGlonass = number >= 1009 && number <= 1012;
        const bool observations = (msm.kind != 0 && msm.system == system) ||
                                  (system == System::kGps && legacyGps) ||
                                  (system == System::kGlonass && legacyGlonass);
        const bool keep =
            observations || number == 1019 || number == 1020 || number == 1005 || number == 1006;
        if (!keep) {
            continue;
        }
        std::vector<unsigned char> copy(body->begin(), body->end());
        if (observations) {
            const std::size_t flag = legacyGlonass ? 51 : 54;
            copy[flag / 8] = static_cast<unsigned char>(copy[flag / 8] & ~(0x80U >> (flag % 8)));
        }
        const auto frame = rtcm::detail::Frame(copy);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

std::optional<RinexObservations> ReadRinexObservations(const fs::path& path) {
    std::ifstream in(path);
    if (!in) {
        return std::nullopt;
    }
    RinexObservations file;
    std::string line;
    char lastSystem = 0;
    int expected = 0;
    while (std::getline(in, line)) {
        const std::string label = line.size() > 60 ? line.substr(60) : "";
        if (label.rfind("END OF HEADER", 0) == 0) {
            break;
        }
        if (label.rfind("SYS / # / OBS TYPES", 0) == 0) {
            if (line[0] != ' ') {
                lastSystem = line[0];
                expected = std::stoi(line.substr(3, 3));
            }
            for (std::size_t at = 7; at + 3 <= 58; at += 4) {
                const std::string code = line.substr(at, 3);
                if (code != "   " && static_cast<int>(file.codes[lastSystem].size()) < expected) {
                    file.codes[lastSystem].push_back(code);
                }
            }
        }
    }
    double time = 0.0;
    while (std::getline(in, line)) {
        if (line.empty()) {
            continue;
        }
        if (line[0] == '>') {
            int year = 0;
            int month = 0;
            int day = 0;
            int hour = 0;
            int minute = 0;
            double second = 0.0;
            std::sscanf(line.c_str(), "> %d %d %d %d %d %lf", &year, &month, &day, &hour, &minute,
                        &second);
            time = rtcm::GpsSecondsOfDate(year, month, day).value_or(0.0) + hour * 3600.0 +
                   minute * 60.0 + second;
            file.epochs[time];
            continue;
        }
        const std::optional<int> id = gn::ParseSatellite(line.substr(0, 3));
        if (!id) {
            continue;
        }
        const std::vector<std::string>& codes = file.codes[line[0]];
        for (std::size_t k = 0; k < codes.size(); ++k) {
            const std::size_t at = 3 + 16 * k;
            if (at + 14 > line.size()) {
                break;
            }
            const std::string field = line.substr(at, 14);
            if (field.find_first_not_of(' ') == std::string::npos) {
                continue;
            }
            file.epochs[time][*id][codes[k]] = std::stod(field);
            const char indicator = at + 14 < line.size() ? line[at + 14] : ' ';
            file.lli[time][*id][codes[k]] =
                indicator >= '0' && indicator <= '9' ? indicator - '0' : 0;
        }
    }
    return file;
}

std::map<std::string, std::array<double, 3>> ReadPositions(const fs::path& path) {
    std::map<std::string, std::array<double, 3>> positions;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '%') {
            continue;
        }
        std::istringstream fields(line);
        std::string date;
        std::string time;
        std::array<double, 3> xyz{};
        if (fields >> date >> time >> xyz[0] >> xyz[1] >> xyz[2]) {
            date += ' ';
            date += time;
            positions[date] = xyz;
        }
    }
    return positions;
}

}  // namespace gn::test
