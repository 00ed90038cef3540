// The store and load machinery that every block with a byte format uses.
//
// A block describes its payload once, as a generic function over a sink or a source that has
// the archive's Store or Load overloads. StoreRecord and LoadRecord then give every block the
// same rules:
//   - a store returns 1 only when the whole record fitted; otherwise the archive's own rule
//     writes what fits and the result is 0;
//   - a load checks the envelope and the payload length before it reads anything, so a
//     refused or truncated record returns 0 and leaves the block exactly as it was.
// Once the length is known to fit, values are copied without per-value bound tests.

#ifndef GNDECODER_SRC_FRAMEWORK_RECORDIO_H_
#define GNDECODER_SRC_FRAMEWORK_RECORDIO_H_

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>

#include "GnDecoder/framework/RecordFormat.h"
#include "GnDecoder/framework/SOArchive.h"

namespace gn::detail {

// Writes values back to back into memory known to be large enough.
class UncheckedWriter {
public:
    explicit UncheckedWriter(unsigned char* out) : out_(out) {}

    UncheckedWriter& Store(bool value) { return Put(static_cast<std::uint8_t>(value ? 1 : 0)); }
    UncheckedWriter& Store(std::int8_t value) { return Put(value); }
    UncheckedWriter& Store(std::uint8_t value) { return Put(value); }
    UncheckedWriter& Store(std::int16_t value) { return Put(value); }
    UncheckedWriter& Store(std::uint16_t value) { return Put(value); }
    UncheckedWriter& Store(std::int32_t value) { return Put(value); }
    UncheckedWriter& Store(std::uint32_t value) { return Put(value); }
    UncheckedWriter& Store(float value) { return Put(value); }
    UncheckedWriter& Store(double value) { return Put(value); }

    // Writes `count` values of a table at once, as the same bytes as value by value.
    template <typename T>
    UncheckedWriter& StoreTable(const T* values, std::size_t count) {
        static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out_, values, count * sizeof(T));
            out_ += count * sizeof(T);
        } else {
            for (std::size_t k = 0; k < count; ++k) {
                Put(values[k]);
            }
        }
        return *this;
    }

    unsigned char* Position() const { return out_; }

private:
    template <typename T>
    UncheckedWriter& Put(T value) {
        PutLittleEndian(out_, value);
        out_ += sizeof(T);
        return *this;
    }

    unsigned char* out_;
};

// Reads values back to back from memory known to hold them.
class UncheckedReader {
public:
    explicit UncheckedReader(const unsigned char* in) : in_(in) {}

    UncheckedReader& Load(bool& value) {
        value = *in_++ != 0;
        return *this;
    }
    UncheckedReader& Load(std::int8_t& value) { return Get(value); }
    UncheckedReader& Load(std::uint8_t& value) { return Get(value); }
    UncheckedReader& Load(std::int16_t& value) { return Get(value); }
    UncheckedReader& Load(std::uint16_t& value) { return Get(value); }
    UncheckedReader& Load(std::int32_t& value) { return Get(value); }
    UncheckedReader& Load(std::uint32_t& value) { return Get(value); }
    UncheckedReader& Load(float& value) { return Get(value); }
    UncheckedReader& Load(double& value) { return Get(value); }

    // Reads `count` values of a table at once, as value by value would.
    template <typename T>
    UncheckedReader& LoadTable(T* values, std::size_t count) {
        static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(values, in_, count * sizeof(T));
            in_ += count * sizeof(T);
        } else {
            for (std::size_t k = 0; k < count; ++k) {
                Get(values[k]);
            }
        }
        return *this;
    }

    // Moves past `count` bytes without reading them.
    UncheckedReader& Skip(std::size_t count) {
        in_ += count;
        return *this;
    }

    const unsigned char* Position() const { return in_; }

private:
    template <typename T>
    UncheckedReader& Get(T& value) {
        value = GetLittleEndian<T>(in_);
        in_ += sizeof(T);
        return *this;
    }

    const unsigned char* in_;
};

// The transfer objects through which a payload, written once as a generic function, passes
// its fields in record order for storing or for loading:
//
//   auto payload = [this](auto&& field) {
//       field(week_);                       // an aligned member, by reference
//       real1 = field.Value(real1);         // a member of a packed record, by value
//   };
//   StoreRecord(archive, format, size, [&](auto& sink) { payload(StoreFields{sink}); });
//   LoadRecord(archive, format, sizeOf, [&](auto& source, unsigned short) {
//       payload(LoadFields{source});
//   });
//
// Value takes a field's value and gives back the value the field is to hold (what was stored,
// or what was loaded): no reference can bind to a misaligned member or a bit field. The type
// passed is the type archived; an enumeration travels as its underlying integer.
template <typename Sink>
struct StoreFields {
    Sink& sink;

    template <typename T>
    void operator()(const T& field) const {
        if constexpr (std::is_enum_v<T>) {
            sink.Store(static_cast<std::underlying_type_t<T>>(field));
        } else {
            sink.Store(field);
        }
    }

    template <typename T>
    T Value(T value) const {
        (*this)(value);
        return value;
    }

    // Passes the first `count` entries of a table of numbers (bools excepted), the same
    // record as passing each: at once when the sink can, else one by one.
    template <typename T>
    void Table(const T* values, std::size_t count) const {
        if constexpr (requires { sink.StoreTable(values, count); }) {
            sink.StoreTable(values, count);
        } else {
            for (std::size_t k = 0; k < count; ++k) {
                (*this)(values[k]);
            }
        }
    }
};

template <typename Sink>
StoreFields(Sink&) -> StoreFields<Sink>;

template <typename Source>
struct LoadFields {
    Source& source;

    template <typename T>
    void operator()(T& field) const {
        if constexpr (std::is_enum_v<T>) {
            std::underlying_type_t<T> raw{};
            source.Load(raw);
            field = static_cast<T>(raw);
        } else {
            source.Load(field);
        }
    }

    template <typename T>
    T Value(T value) const {
        (*this)(value);
        return value;
    }

    template <typename T>
    void Table(T* values, std::size_t count) const {
        if constexpr (requires { source.LoadTable(values, count); }) {
            source.LoadTable(values, count);
        } else {
            for (std::size_t k = 0; k < count; ++k) {
                (*this)(values[k]);
            }
        }
    }
};

template <typename Source>
LoadFields(Source&) -> LoadFields<Source>;

template <typename Sink>
void StoreHeader(Sink& sink, const RecordFormat& format) {
    sink.Store(static_cast<std::int32_t>(format.typeCode))
        .Store(static_cast<std::uint32_t>(format.Checksum()))
        .Store(static_cast<std::uint16_t>(format.currentVersion));
}

// Stores the envelope of `format` and the payload of `payloadSize` bytes that
// `writePayload(sink)` writes. Returns 1 when the whole record fitted, else 0.
template <typename WritePayload>
int StoreRecord(SOArchive& archive, const RecordFormat& format, std::size_t payloadSize,
                WritePayload&& writePayload) {
    const std::size_t recordSize = kEnvelopeHeaderSize + payloadSize;
    if (!archive.CanAccess(SOArchive::kStore, static_cast<std::ptrdiff_t>(recordSize))) {
        StoreHeader(archive, format);
        writePayload(archive);
        return 0;
    }
    UncheckedWriter writer(archive.cursor);
    StoreHeader(writer, format);
    writePayload(writer);
    assert(writer.Position() == archive.cursor + recordSize);
    archive.cursor += recordSize;
    return 1;
}

// Loads a record of `format`. `payloadSize(version, available)` gives the payload length of
// that version from the bytes after the header (it may read a count among them), or nullopt
// when the record is to be refused. `readPayload(source, version)` then reads exactly that many
// bytes into the block. Returns 1 for a loaded record; 0, with the block untouched, otherwise.
template <typename PayloadSize, typename ReadPayload>
int LoadRecord(SOArchive& archive, const RecordFormat& format, PayloadSize&& payloadSize,
               ReadPayload&& readPayload) {
    const EnvelopeCheck check = LoadEnvelope(archive, format);
    if (!check.Accepted()) {
        return 0;
    }
    const std::span<const unsigned char> available(archive.cursor,
                                                   static_cast<std::size_t>(archive.Remaining()));
    const std::optional<std::size_t> size = payloadSize(check.header.version, available);
    if (!size || *size > available.size()) {
        return 0;
    }
    UncheckedReader reader(archive.cursor);
    readPayload(reader, check.header.version);
    assert(reader.Position() == archive.cursor + *size);
    archive.cursor += *size;
    return 1;
}

// Serialize of a record whose current version has a fixed payload of `payloadSize` bytes and
// whose version 0 carries no payload: `payload(field)` passes every field to a StoreFields or
// LoadFields. Stores in any mode but load, as every Serialize chooses its path.
template <typename Payload>
int SerializeFixedRecord(SOArchive& archive, const RecordFormat& format, std::size_t payloadSize,
                         Payload&& payload) {
    if (archive.mode != SOArchive::kLoad) {
        return StoreRecord(archive, format, payloadSize,
                           [&](auto& sink) { payload(StoreFields{sink}); });
    }
    return LoadRecord(
        archive, format,
        [payloadSize](unsigned short version, std::span<const unsigned char> /*available*/) {
            return std::optional<std::size_t>(version == 0 ? 0 : payloadSize);
        },
        [&](auto& source, unsigned short version) {
            if (version != 0) {
                payload(LoadFields{source});
            }
        });
}

}  // namespace gn::detail

#endif  // GNDECODER_SRC_FRAMEWORK_RECORDIO_H_
