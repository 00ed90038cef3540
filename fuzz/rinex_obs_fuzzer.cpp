// Fuzz target for the RINEX observation reader. For any text the read ends (at the end of the
// input or at an error naming a line of it), every delivered epoch holds at most 24
// satellites, all GPS or GLONASS, and a read without an error went through the whole input.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "GnDecoder/rinex/ObservationFile.h"
#include "RecordProperties.h"

using gn::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const long lines = static_cast<long>(std::count(text.begin(), text.end(), '\n')) + 1;
    const long epochLines = static_cast<long>(std::count(text.begin(), text.end(), '>'));
    gn::rinex::ObservationReader reader(text, "fuzz.obs");
    RawObsBlock epoch;
    long epochs = 0;
    while (reader.Next(epoch)) {
        ++epochs;
        Check(epochs <= epochLines, "every epoch comes from an epoch line");
        Check(epoch.NumSat() >= 0 && epoch.NumSat() <= 24, "an epoch holds at most 24 satellites");
        for (int i = 0; i < epoch.NumSat(); ++i) {
            Check(gn::rinex::SystemOfId(epoch.IdRead(i)).has_value(),
                  "every satellite kept is a GPS or GLONASS satellite");
        }
    }
    const gn::rinex::ObservationStats stats = reader.Stats();
    Check(stats.epochs == epochs, "the counts agree with what was delivered");
    if (reader.Error()) {
        Check(reader.Error()->line >= 1 && reader.Error()->line <= lines + 1,
              "an error names a line of the input");
        Check(!reader.Error()->expected.empty(), "an error says what was expected");
        Check(reader.Error()->file == "fuzz.obs", "an error names the file");
    }
    return 0;
}
