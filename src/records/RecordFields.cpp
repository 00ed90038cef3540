#include "GnDecoder/records/RecordFields.h"

#include <cstring>

namespace gn {
namespace {

// The record fields are packed, so they are copied by value, never bound to a reference.
template <typename T>
T Get(const void* record, std::size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
    return value;
}

}  // namespace

bool IsIntegerField(RecordFieldKind kind) {
    switch (kind) {
        case RecordFieldKind::kFloat:
        case RecordFieldKind::kDouble:
        case RecordFieldKind::kFloat3:
        case RecordFieldKind::kDouble3:
            return false;
        default:
            return true;
    }
}

int FieldValueCount(RecordFieldKind kind) {
    return kind == RecordFieldKind::kFloat3 || kind == RecordFieldKind::kDouble3 ? 3 : 1;
}

std::int64_t FieldInteger(const void* record, const RecordField& field) {
    switch (field.kind) {
        case RecordFieldKind::kInt8:
            return Get<signed char>(record, field.offset);
        case RecordFieldKind::kUInt8:
            return Get<unsigned char>(record, field.offset);
        case RecordFieldKind::kUInt16:
            return Get<unsigned short>(record, field.offset);
        case RecordFieldKind::kInt32:
            return Get<int>(record, field.offset);
        case RecordFieldKind::kUInt32:
            return Get<unsigned int>(record, field.offset);
        case RecordFieldKind::kBit:
            return Get<unsigned char>(record, field.offset) & 1U;
        default:
            return 0;
    }
}

double FieldReal(const void* record, const RecordField& field, int index) {
    const auto at = static_cast<std::size_t>(index);
    switch (field.kind) {
        case RecordFieldKind::kFloat:
        case RecordFieldKind::kFloat3:
            return Get<float>(record, field.offset + at * sizeof(float));
        case RecordFieldKind::kDouble:
        case RecordFieldKind::kDouble3:
            return Get<double>(record, field.offset + at * sizeof(double));
        default:
            return 0.0;
    }
}

}  // namespace gn
