// Helpers for tests of stored records: building expected bytes value by value, little-endian,
// and reading values back from given offsets.

#ifndef GNDECODER_TESTS_SUPPORT_RECORDBYTES_H_
#define GNDECODER_TESTS_SUPPORT_RECORDBYTES_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "GnDecoder/framework/SOArchive.h"

namespace gn::test {

// Expected bytes are written as the host lays values out; the library converts on big-endian
// hosts, these helpers do not.
static_assert(std::endian::native == std::endian::little);

using Bytes = std::vector<unsigned char>;

// Appends the little-endian bytes of `value`.
template <typename T>
void Append(Bytes& bytes, T value) {
    unsigned char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

// A record built by hand, value by value:
//   RecordBuilder b;
//   b.Header(0x1106, checksum, 0).Put(static_cast<std::uint8_t>(1));
struct RecordBuilder {
    Bytes data;

    template <typename T>
    RecordBuilder& Put(T value) {
        Append(data, value);
        return *this;
    }
    RecordBuilder& Header(int typeCode, unsigned int checksum, unsigned short version) {
        return Put(typeCode).Put(checksum).Put(version);
    }
};

// The value of type T stored little-endian at `offset`.
template <typename T>
T ReadAt(const Bytes& bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// Writes `value` little-endian at `offset`.
template <typename T>
void WriteAt(Bytes& bytes, std::size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// The bytes of a trivially copyable object as it lies in memory.
template <typename T>
Bytes ObjectBytes(const T& object) {
    Bytes bytes(sizeof(T));
    std::memcpy(bytes.data(), &object, sizeof(T));
    return bytes;
}

// Loads the first `length` bytes into `block` and expects the result, the cursor after it and
// whether the block changed, as seen through the test's Snapshot of the block.
template <typename Snapshot, typename Block>
void ExpectLoad(Block& block, Bytes& bytes, int length, int result, std::ptrdiff_t cursor,
                bool changes) {
    const Snapshot before(block);
    SOArchive archive(bytes.data(), length, SOArchive::kLoad);
    EXPECT_EQ(block.Serialize(archive), result);
    EXPECT_EQ(archive.cursor - archive.buffer, cursor);
    EXPECT_EQ(Snapshot(block) == before, !changes);
}

}  // namespace gn::test

#endif  // GNDECODER_TESTS_SUPPORT_RECORDBYTES_H_
