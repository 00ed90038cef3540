// Fuzz target for the record-file reader. For any bytes, the reader delivers records that lie
// back to back from the start of the file, inside it, each exactly the file's bytes there, and
// stops either at its end or at the fault it reports; every record it delivers is one the
// library loads, consuming exactly the record's length.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "GnDecoder/framework/ADataBlock.h"
#include "GnDecoder/records/RecordFile.h"
#include "RecordProperties.h"

namespace {

using gn::fuzz::Check;

// A memory file holding `data`, positioned at its start; -1 when the system refuses one.
int MemoryFile(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("record_file_fuzzer", MFD_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        written += static_cast<std::size_t>(n);
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = MemoryFile(data, size);
    Check(fd >= 0, "the input fits in a memory file");
    {
        gn::RecordFileReader reader(fd, "input");
        std::size_t next = 0;
        while (const std::optional<gn::RecordFileRecord> record = reader.Next()) {
            Check(record->offset == next, "records lie back to back from the start");
            const std::size_t length = record->bytes.size();
            Check(length > 0 && length <= size - next, "a record lies inside the file");
            Check(std::equal(record->bytes.begin(), record->bytes.end(), data + next),
                  "a record is the file's bytes at its offset");
            NotifyData* block = gn::LoadRecordBlock(*record);
            Check(block != nullptr, "the library loads every record the reader delivers");
            block->Delete();
            next += length;
        }
        if (reader.Fault()) {
            Check(reader.Fault()->offset == next && next < size,
                  "a fault is reported where the first unreadable record starts");
            Check(!reader.Fault()->reason.empty(), "a fault tells why");
            Check(!reader.Fault()->readError, "a memory file reads without error");
        } else {
            Check(next == size, "a clean read ends at the end of the file");
        }
    }
    ::close(fd);
    return 0;
}
