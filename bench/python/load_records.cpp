// The baseline of the Python benchmark: the C++ library loading every record of a file, alone.
//
// Usage: gndecoder_load_records FILE [REPEATS]
// Prints one line per run: "load_records SECONDS RECORDS".

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "GnDecoder/GnDecoder.h"

namespace {

// Loads every record into a block of its class and releases it; -1 for a file that cannot be
// read whole.
long LoadAll(const std::string& path) {
    gn::RecordFileReader reader(path);
    if (!reader.IsOpen()) {
        std::fprintf(stderr, "%s\n", reader.Error().c_str());
        return -1;
    }
    long records = 0;
    while (std::optional<gn::RecordFileRecord> record = reader.Next()) {
        NotifyData* block = gn::LoadRecordBlock(*record);
        if (block == nullptr) {
            return -1;
        }
        block->Delete();
        ++records;
    }
    if (reader.Fault()) {
        std::fprintf(stderr, "%s: bad record at offset %llu: %s\n", path.c_str(),
                     static_cast<unsigned long long>(reader.Fault()->offset),
                     reader.Fault()->reason.c_str());
        return -1;
    }
    return records;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: gndecoder_load_records FILE [REPEATS]\n");
        return 2;
    }
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 1;
    for (int run = 0; run < repeats; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const long records = LoadAll(argv[1]);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (records < 0) {
            return 1;
        }
        std::printf("load_records %.6f %ld\n", elapsed.count(), records);
    }
    return 0;
}
