// The store and load machinery that every block with a byte format uses.
//
// A block describes its payload once, as a generic function over a sink or a source that has
// the archive's Store or Load overloads. StoreRecord and LoadRecord (and SerializeRecord,
// which chooses between them as Serialize does) then give every block the same rules:
//   - a store returns 1 only when the whole record fitted; otherwise the archive's own rule
//     writes what fits and the result is 0;
//   - a load checks the envelope and the payload length before it reads anything, so a
//     refused or truncated record leaves the block exactly as it was, and the load says why
//     (a RecordStatus that Serialize turns into 0).
// Once the length is known to fit, values are copied without per-value bound tests.

#ifndef GNDECODER_SRC_FRAMEWORK_RECORDIO_H_
#define GNDECODER_SRC_FRAMEWORK_RECORDIO_H_

#include <bit>
#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>

#include "GnDecoder/framework/RecordFormat.h"
#include "GnDecoder/framework/RecordLayout.h"
#include "GnDecoder/framework/SOArchive.h"

namespace gn::detail {

// The types of the values a record holds: those the archive's Store and Load overloads take.
template <typename T>
concept RecordValue = std::same_as<T, bool> || std::same_as<T, std::int8_t> ||
    std::same_as<T, std::uint8_t> || std::same_as<T, std::int16_t> ||
    std::same_as<T, std::uint16_t> || std::same_as<T, std::int32_t> ||
    std::same_as<T, std::uint32_t> || std::same_as<T, float> || std::same_as<T, double>;

// Whether numbers lie in memory in the record's byte order (little-endian), so that a table
// can be copied at once.
inline constexpr bool kRecordOrderInMemory = std::endian::native == std::endian::little;

// Writes values back to back into memory known to be large enough; a bool as one byte, 0 or 1.
class UncheckedWriter {
public:
    explicit UncheckedWriter(unsigned char* out) : out_(out) {}

    template <RecordValue T>
    UncheckedWriter& Store(T value) {
        if constexpr (std::same_as<T, bool>) {
            return Store(static_cast<std::uint8_t>(value ? 1 : 0));
        } else {
            PutLittleEndian(out_, value);
            out_ += sizeof(T);
            return *this;
        }
    }

    // Writes `count` values of a table at once, the same bytes as value by value. Only where
    // memory order is the record's; elsewhere a table goes value by value (FieldTransfer).
    template <typename T>
    UncheckedWriter& Table(const T* values, std::size_t count) {
        static_assert(kRecordOrderInMemory && std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
        std::memcpy(out_, values, count * sizeof(T));
        out_ += count * sizeof(T);
        return *this;
    }

    unsigned char* Position() const { return out_; }

private:
    unsigned char* out_;
};

// Reads values back to back from memory known to hold them; a bool is true for any non-zero
// byte.
class UncheckedReader {
public:
    explicit UncheckedReader(const unsigned char* in) : in_(in) {}

    template <RecordValue T>
    UncheckedReader& Load(T& value) {
        if constexpr (std::same_as<T, bool>) {
            value = *in_++ != 0;
        } else {
            value = GetLittleEndian<T>(in_);
            in_ += sizeof(T);
        }
        return *this;
    }

    // Reads `count` values of a table at once, as value by value would; as Table of
    // UncheckedWriter, only where memory order is the record's.
    template <typename T>
    UncheckedReader& Table(T* values, std::size_t count) {
        static_assert(kRecordOrderInMemory && std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
        std::memcpy(values, in_, count * sizeof(T));
        in_ += count * sizeof(T);
        return *this;
    }

    // Moves past `count` bytes without reading them.
    UncheckedReader& Skip(std::size_t count) {
        in_ += count;
        return *this;
    }

    const unsigned char* Position() const { return in_; }

private:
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
//   LoadRecord(archive, format, lengthOf, [&](auto& source, unsigned short) {
//       payload(LoadFields{source});
//   });
//
// Value takes a field's value and gives back the value the field is to hold (what was stored,
// or what was loaded): no reference can bind to a misaligned member or a bit field. The type
// passed is the type archived; an enumeration travels as its underlying integer.
//
// What both directions share is in FieldTransfer; each adds how one field passes.
template <typename Transfer, typename Side>
struct FieldTransfer {
    explicit FieldTransfer(Side& archiveSide) : side(archiveSide) {}

    Side& side;  // the sink stored to or the source loaded from

    template <typename T>
    T Value(T value) const {
        Self()(value);
        return value;
    }

    // Passes the first `count` entries of a table of numbers (bools excepted), the same
    // record as passing each: at once when the side can and memory order is the record's,
    // else one by one.
    template <typename T>
    void Table(T* values, std::size_t count) const {
        if constexpr (kRecordOrderInMemory && requires { side.Table(values, count); }) {
            side.Table(values, count);
        } else {
            for (std::size_t k = 0; k < count; ++k) {
                Self()(values[k]);
            }
        }
    }

private:
    const Transfer& Self() const { return static_cast<const Transfer&>(*this); }
};

template <typename Sink>
struct StoreFields : FieldTransfer<StoreFields<Sink>, Sink> {
    static constexpr bool kStores = true;

    explicit StoreFields(Sink& sink) : FieldTransfer<StoreFields<Sink>, Sink>(sink) {}

    template <typename T>
    void operator()(const T& field) const {
        if constexpr (std::is_enum_v<T>) {
            this->side.Store(static_cast<std::underlying_type_t<T>>(field));
        } else {
            this->side.Store(field);
        }
    }
};

template <typename Source>
struct LoadFields : FieldTransfer<LoadFields<Source>, Source> {
    static constexpr bool kStores = false;

    explicit LoadFields(Source& source) : FieldTransfer<LoadFields<Source>, Source>(source) {}

    template <typename T>
    void operator()(T& field) const {
        if constexpr (std::is_enum_v<T>) {
            std::underlying_type_t<T> raw{};
            this->side.Load(raw);
            field = static_cast<T>(raw);
        } else {
            this->side.Load(field);
        }
    }
};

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

// The payload length of a record being loaded, or why the record is refused.
struct PayloadLength {
    RecordStatus status = RecordStatus::kAccepted;
    std::size_t length = 0;
};

// The refusal of a record whose envelope does not fit `format`.
constexpr RecordStatus EnvelopeRefusal(EnvelopeStatus status) {
    switch (status) {
        case EnvelopeStatus::kAccepted:
            return RecordStatus::kAccepted;
        case EnvelopeStatus::kTruncated:
            return RecordStatus::kTruncated;
        case EnvelopeStatus::kWrongTypeCode:
            return RecordStatus::kUnknownTypeCode;
        case EnvelopeStatus::kWrongChecksum:
            return RecordStatus::kWrongChecksum;
        case EnvelopeStatus::kVersionTooNew:
            return RecordStatus::kVersionTooNew;
    }
    return RecordStatus::kUnknownTypeCode;
}

// What Serialize returns for a load: 1 for a loaded record, 0 for any refusal.
constexpr int SerializeResult(RecordStatus status) {
    return status == RecordStatus::kAccepted ? 1 : 0;
}

// The payload length of an observation record of `version` from the bytes after its header:
// the record's length rule (RecordLayout.h) applied to the satellite count stored in them.
inline PayloadLength ObservationPayload(unsigned short version,
                                        std::span<const unsigned char> payload) {
    if (version == 0) {
        return {RecordStatus::kAccepted, ObservationPayloadLength(0, 0)};
    }
    if (payload.size() < kObservationCountOffset + sizeof(std::int32_t)) {
        return {RecordStatus::kTruncated, 0};
    }
    const auto satellites = GetLittleEndian<std::int32_t>(payload.data() + kObservationCountOffset);
    if (satellites < 0) {
        return {RecordStatus::kNegativeSatelliteCount, 0};
    }
    if (satellites > kRecordMaxSatellites) {
        return {RecordStatus::kTooManySatellites, 0};
    }
    return {RecordStatus::kAccepted, ObservationPayloadLength(version, satellites)};
}

// Loads a record of `format`. `payloadLength(version, available)` gives the payload length of
// that version from the bytes after the header (it may read a count among them), or the reason
// to refuse the record. `readPayload(source, version)` then reads exactly that many bytes into
// the block. Returns kAccepted for a loaded record; otherwise the reason, with the block
// untouched and the cursor past the header fields that could be read.
template <typename PayloadLengthOf, typename ReadPayload>
RecordStatus LoadRecord(SOArchive& archive, const RecordFormat& format,
                        PayloadLengthOf&& payloadLength, ReadPayload&& readPayload) {
    const EnvelopeCheck check = LoadEnvelope(archive, format);
    if (!check.Accepted()) {
        return EnvelopeRefusal(check.status);
    }
    const std::span<const unsigned char> available(archive.cursor,
                                                   static_cast<std::size_t>(archive.Remaining()));
    const PayloadLength payload = payloadLength(check.header.version, available);
    if (payload.status != RecordStatus::kAccepted) {
        return payload.status;
    }
    if (payload.length > available.size()) {
        return RecordStatus::kTruncated;
    }
    UncheckedReader reader(archive.cursor);
    readPayload(reader, check.header.version);
    assert(reader.Position() == archive.cursor + payload.length);
    archive.cursor += payload.length;
    return RecordStatus::kAccepted;
}

// Serialize of a record of `format` whose payload a block describes once, as
// `payload(field, version)` over a StoreFields or LoadFields. In any mode but load (as every
// Serialize chooses its path) it stores the current version, of `storedLength` payload bytes;
// in load mode it loads a record whose payload length `payloadLength(version, available)`
// gives (see LoadRecord). Returns what Serialize returns: 1 for a whole record, else 0.
template <typename PayloadLengthOf, typename Payload>
int SerializeRecord(SOArchive& archive, const RecordFormat& format, std::size_t storedLength,
                    PayloadLengthOf&& payloadLength, Payload&& payload) {
    if (archive.mode != SOArchive::kLoad) {
        return StoreRecord(archive, format, storedLength,
                           [&](auto& sink) { payload(StoreFields{sink}, format.currentVersion); });
    }
    return SerializeResult(LoadRecord(
        archive, format, payloadLength,
        [&](auto& source, unsigned short version) { payload(LoadFields{source}, version); }));
}

// Serialize of an ephemeris record of `Class`, whose payload length per version is the
// record rule's: `payload(field, record, stationId, status)` passes every field of the
// current version to a StoreFields or LoadFields; version 0 carries none. A store works on a
// copy of the fields, so storing never writes to the block that other threads may be reading.
template <RecordClass Class, typename Record, typename Payload>
int SerializeEphemerisRecord(SOArchive& archive, Record& record, int& stationId, int& status,
                             Payload&& payload) {
    constexpr const RecordFormat& format = RecordClassRow(Class).record->format;
    return SerializeRecord(
        archive, format, EphemerisPayloadLength(Class, format.currentVersion),
        [](unsigned short version, std::span<const unsigned char> /*available*/) {
            return PayloadLength{RecordStatus::kAccepted, EphemerisPayloadLength(Class, version)};
        },
        [&](auto&& field, unsigned short version) {
            if constexpr (std::remove_cvref_t<decltype(field)>::kStores) {
                Record recordCopy = record;
                int stationIdCopy = stationId;
                int statusCopy = status;
                payload(field, recordCopy, stationIdCopy, statusCopy);
            } else if (version != 0) {
                payload(field, record, stationId, status);
            }
        });
}

}  // namespace gn::detail

#endif  // GNDECODER_SRC_FRAMEWORK_RECORDIO_H_
