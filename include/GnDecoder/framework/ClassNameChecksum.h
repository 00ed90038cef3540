// The class-name checksum that every record's envelope carries, and the table behind it.
//
// The checksum is a 32-bit CRC, most significant bit first, generator 0x0104C981, register
// preset to 0xFFFFFFFF, no reflection and no final inversion. ClassNameCrc computes it at
// compile time (record formats keep theirs as constants); ClassNameChecksum is the exported
// function that hosts call with a name and a length.
//
// Thread-safety: pure functions over a table built at compile time.

#ifndef GNDECODER_FRAMEWORK_CLASSNAMECHECKSUM_H_
#define GNDECODER_FRAMEWORK_CLASSNAMECHECKSUM_H_

#include <cstdint>
#include <string_view>

#include "GnDecoder/Export.h"

namespace gn {

namespace detail {

inline constexpr std::uint32_t kChecksumGenerator = 0x0104C981u;

// Entry i of the checksum table: the 8 bits of i shifted, most significant first, into a
// register that starts at 0.
constexpr std::uint32_t ChecksumTableEntry(std::uint32_t index) {
    std::uint32_t reg = index << 24;
    for (int bit = 0; bit < 8; ++bit) {
        reg = (reg & 0x80000000u) != 0 ? (reg << 1) ^ kChecksumGenerator : reg << 1;
    }
    return reg;
}

struct ChecksumTable {
    std::uint32_t entries[256];
};

constexpr ChecksumTable MakeChecksumTable() {
    ChecksumTable table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        table.entries[i] = ChecksumTableEntry(i);
    }
    return table;
}

// Built at compile time: no first-use race.
inline constexpr ChecksumTable kChecksumTable = MakeChecksumTable();

}  // namespace detail

// The checksum of `name`, at compile time or at run time.
constexpr std::uint32_t ClassNameCrc(std::string_view name) {
    std::uint32_t reg = 0xFFFFFFFFu;
    for (char c : name) {
        const auto byte = static_cast<std::uint8_t>(c);
        reg = (reg << 8) ^ detail::kChecksumTable.entries[(byte ^ (reg >> 24)) & 0xFFu];
    }
    return reg;
}

static_assert(detail::kChecksumTable.entries[1] == 0x0104C981u);
static_assert(detail::kChecksumTable.entries[2] == 0x02099302u);
static_assert(detail::kChecksumTable.entries[128] == 0x8264C080u);
static_assert(detail::kChecksumTable.entries[255] == 0xFCBB387Fu);

}  // namespace gn

// The checksum of `length` bytes at `name` (a class name without its terminating zero).
// "abc" gives 0xD111C409; an empty name gives 0xFFFFFFFF.
GNDECODER_EXPORT unsigned int ClassNameChecksum(const char* name, int length);

#endif  // GNDECODER_FRAMEWORK_CLASSNAMECHECKSUM_H_
