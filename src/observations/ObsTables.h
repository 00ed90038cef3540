// Helpers over the fixed tables of the observation blocks: per-satellite tables (one entry per
// satellite index) and per-band tables (one row of five bands per satellite index). Indices
// are checked by the callers' rules; these helpers only move the entries.

#ifndef GNDECODER_SRC_OBSERVATIONS_OBSTABLES_H_
#define GNDECODER_SRC_OBSERVATIONS_OBSTABLES_H_

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "GnDecoder/observations/ObsTypes.h"

namespace gn::detail {

// Sets `size` bytes to `value` and copies `size` bytes: out of line, so that a whole block's
// state (kilobytes of a size known at compile time) goes to the C library's vector routines
// instead of the inline string instructions a compiler emits for a known size, which are
// slower at that size.
void FillBytes(void* destination, unsigned char value, std::size_t size);
void CopyBytes(void* destination, const void* source, std::size_t size);

// Moves entries from + 1 to count - 1 of a satellite table down by one.
template <typename T, std::size_t N>
void ShiftDown(T (&table)[N], int from, int count) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto moved = static_cast<std::size_t>(count - 1 - from);
    std::memmove(&table[from], &table[from + 1], moved * sizeof(T));
}

// Copies a whole table at once.
template <typename T, std::size_t N>
void CopyTable(T (&destination)[N], const T (&source)[N]) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(destination, source, sizeof(T) * N);
}

// Entry `slot` of a satellite table; T{} past the table.
template <typename T, std::size_t N>
T ReadSlot(const T (&table)[N], unsigned char slot) {
    return slot < N ? table[slot] : T{};
}

// Stores entry `slot`; ignored past the table.
template <typename T, std::size_t N>
void WriteSlot(T (&table)[N], unsigned char slot, T value) {
    if (slot < N) {
        table[slot] = value;
    }
}

// Band `band` of satellite index `i` of a per-band table; T{} past the table.
template <typename T, std::size_t N>
T ReadBandSlot(const T (&table)[N][kBandCount], unsigned char i, FreqType band) {
    return i < N ? table[i][band] : T{};
}

// Stores band `band` of satellite index `i`; ignored past the table.
template <typename T, std::size_t N>
void WriteBandSlot(T (&table)[N][kBandCount], unsigned char i, FreqType band, T value) {
    if (i < N) {
        table[i][band] = value;
    }
}

}  // namespace gn::detail

#endif  // GNDECODER_SRC_OBSERVATIONS_OBSTABLES_H_
