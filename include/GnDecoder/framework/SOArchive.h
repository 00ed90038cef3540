// The byte archive through which blocks are stored into and loaded from a caller's buffer.
//
// Byte format of every stored record:
//   - Values are copied as they lie in memory on a little-endian machine: integers in two's
//     complement, least significant byte first; floats as IEEE 754 single (4 bytes) or double
//     (8 bytes), least significant byte first; a bool as one byte holding 0 or 1. Big-endian
//     hosts convert, so records are the same bytes everywhere.
//   - Values follow each other with no alignment, separators, length prefixes or tags.
//   - A record begins with a 10-byte envelope header:
//       offset 0  int32   type code of the class
//       offset 4  uint32  ClassNameChecksum of the class name
//       offset 8  uint16  version of the payload layout
//       offset 10         payload, as the block lays it out for that version
//   - A loader accepts the versions up to the one it writes and refuses newer ones.
//
// The archive only borrows its buffer. Each Store or Load of width n copies only when there is
// a buffer and a cursor, the mode fits (1 to store, 0 to load) and n bytes are left; otherwise
// it does nothing at all, silently, and a later narrower value may still fit.
//
// Example:
//   std::vector<unsigned char> bytes(block->BinarySize());
//   SOArchive out(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kStore);
//   if (block->Serialize(out) != 1) { /* did not fit */ }
//   SOArchive in(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kLoad);
//   if (copy->Serialize(in) != 1) { /* refused or truncated; copy is unchanged */ }
//
// Thread-safety: an archive is used by one thread at a time.

#ifndef GNDECODER_FRAMEWORK_SOARCHIVE_H_
#define GNDECODER_FRAMEWORK_SOARCHIVE_H_

#include <cstddef>
#include <cstdint>

#include "GnDecoder/framework/ByteOrder.h"
#include "GnDecoder/framework/ClassNameChecksum.h"

class SOArchive {
public:
    static constexpr int kLoad = 0;
    static constexpr int kStore = 1;

    // Borrows `size` bytes at `buffer`; the cursor starts at the buffer.
    SOArchive(void* buffer, int size, int mode)
        : buffer(static_cast<unsigned char*>(buffer)),
          size(size),
          cursor(this->buffer),
          mode(mode) {}

    SOArchive& Store(bool value) { return Put(static_cast<std::uint8_t>(value ? 1 : 0)); }
    SOArchive& Store(std::int8_t value) { return Put(value); }
    SOArchive& Store(std::uint8_t value) { return Put(value); }
    SOArchive& Store(std::int16_t value) { return Put(value); }
    SOArchive& Store(std::uint16_t value) { return Put(value); }
    SOArchive& Store(std::int32_t value) { return Put(value); }
    SOArchive& Store(std::uint32_t value) { return Put(value); }
    SOArchive& Store(float value) { return Put(value); }
    SOArchive& Store(double value) { return Put(value); }

    // A loaded bool is true for any non-zero byte.
    SOArchive& Load(bool& value) {
        std::uint8_t byte = 0;
        if (CanAccess(kLoad, 1)) {
            Get(byte);
            value = byte != 0;
        }
        return *this;
    }
    SOArchive& Load(std::int8_t& value) { return Get(value); }
    SOArchive& Load(std::uint8_t& value) { return Get(value); }
    SOArchive& Load(std::int16_t& value) { return Get(value); }
    SOArchive& Load(std::uint16_t& value) { return Get(value); }
    SOArchive& Load(std::int32_t& value) { return Get(value); }
    SOArchive& Load(std::uint32_t& value) { return Get(value); }
    SOArchive& Load(float& value) { return Get(value); }
    SOArchive& Load(double& value) { return Get(value); }

    // Loads type code, checksum and version, each by the rule above. Returns 1 whatever it
    // could load.
    int LoadHeader(int& typeCode, unsigned int& checksum, unsigned short& version) {
        Load(typeCode).Load(checksum).Load(version);
        return 1;
    }

    // Bytes between the cursor and the end of the buffer; 0 without a buffer or cursor, or
    // with a cursor outside the buffer.
    std::ptrdiff_t Remaining() const {
        if (buffer == nullptr || cursor == nullptr || size < 0) {
            return 0;
        }
        const std::ptrdiff_t used = cursor - buffer;
        return used < 0 || used > size ? 0 : size - used;
    }

    // Whether an operation of `width` bytes in `requiredMode` would copy.
    bool CanAccess(int requiredMode, std::ptrdiff_t width) const {
        return buffer != nullptr && cursor != nullptr && mode == requiredMode &&
               Remaining() >= width;
    }

    unsigned char* buffer;
    int size;
    unsigned char* cursor;
    int mode;

private:
    template <typename T>
    SOArchive& Put(T value) {
        if (CanAccess(kStore, sizeof(T))) {
            gn::detail::PutLittleEndian(cursor, value);
            cursor += sizeof(T);
        }
        return *this;
    }

    template <typename T>
    SOArchive& Get(T& value) {
        if (CanAccess(kLoad, sizeof(T))) {
            value = gn::detail::GetLittleEndian<T>(cursor);
            cursor += sizeof(T);
        }
        return *this;
    }
};

static_assert(sizeof(float) == 4 && sizeof(double) == 8, "records use IEEE 754 widths");
// The host and the library share this definition: four fields in this order.
static_assert(sizeof(SOArchive) == 32);
static_assert(offsetof(SOArchive, buffer) == 0 && offsetof(SOArchive, size) == 8 &&
              offsetof(SOArchive, cursor) == 16 && offsetof(SOArchive, mode) == 24);

#endif  // GNDECODER_FRAMEWORK_SOARCHIVE_H_
