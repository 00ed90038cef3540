// The fields of the ephemeris records by name, in record order: the one description that
// gnrecord's dump and the Python module print and set.
//
// Each field is a name, the offset of its first byte in the record structure (KeplerData,
// GlonassEph) and the kind of value it holds. The records are packed, so values are read and
// written through their bytes, never through a reference to the member. flag1 of GlonassEph is
// a one-bit field: the lowest bit of the byte after byte5.
//
// Thread-safety: the tables are constant; the readers only read the record they are given.
//
// Example:
//   for (const gn::RecordField& field : gn::kKeplerRecordFields) {
//       if (gn::IsIntegerField(field.kind)) { print(field.name, gn::FieldInteger(&kepler, field));
//       }
//   }

#ifndef GNDECODER_RECORDS_RECORDFIELDS_H_
#define GNDECODER_RECORDS_RECORDFIELDS_H_

#include <cstddef>
#include <cstdint>

#include "GnDecoder/Export.h"
#include "GnDecoder/navigation/RawEphBlock.h"
#include "GnDecoder/navigation/RawEphGloBlock.h"

namespace gn {

enum class RecordFieldKind : unsigned char {
    kInt8,
    kUInt8,
    kUInt16,
    kInt32,
    kUInt32,
    kFloat,
    kDouble,
    kFloat3,   // three floats in a row
    kDouble3,  // three doubles in a row
    kBit,      // the lowest bit of its byte
};

struct RecordField {
    const char* name;
    std::size_t offset;
    RecordFieldKind kind;
};

inline constexpr RecordField kKeplerRecordFields[] = {
    {"int1", offsetof(KeplerData, int1), RecordFieldKind::kInt32},
    {"int2", offsetof(KeplerData, int2), RecordFieldKind::kInt32},
    {"real1", offsetof(KeplerData, real1), RecordFieldKind::kDouble},
    {"real2", offsetof(KeplerData, real2), RecordFieldKind::kDouble},
    {"real3", offsetof(KeplerData, real3), RecordFieldKind::kDouble},
    {"real4", offsetof(KeplerData, real4), RecordFieldKind::kDouble},
    {"real5", offsetof(KeplerData, real5), RecordFieldKind::kDouble},
    {"real6", offsetof(KeplerData, real6), RecordFieldKind::kDouble},
    {"real7", offsetof(KeplerData, real7), RecordFieldKind::kDouble},
    {"real8", offsetof(KeplerData, real8), RecordFieldKind::kDouble},
    {"real9", offsetof(KeplerData, real9), RecordFieldKind::kDouble},
    {"real10", offsetof(KeplerData, real10), RecordFieldKind::kDouble},
    {"real11", offsetof(KeplerData, real11), RecordFieldKind::kDouble},
    {"real12", offsetof(KeplerData, real12), RecordFieldKind::kDouble},
    {"real13", offsetof(KeplerData, real13), RecordFieldKind::kDouble},
    {"real14", offsetof(KeplerData, real14), RecordFieldKind::kDouble},
    {"real15", offsetof(KeplerData, real15), RecordFieldKind::kDouble},
    {"real16", offsetof(KeplerData, real16), RecordFieldKind::kDouble},
    {"real17", offsetof(KeplerData, real17), RecordFieldKind::kDouble},
    {"real18", offsetof(KeplerData, real18), RecordFieldKind::kDouble},
    {"real19", offsetof(KeplerData, real19), RecordFieldKind::kDouble},
    {"real20", offsetof(KeplerData, real20), RecordFieldKind::kDouble},
    {"int3", offsetof(KeplerData, int3), RecordFieldKind::kInt32},
    {"real21", offsetof(KeplerData, real21), RecordFieldKind::kDouble},
    {"int4", offsetof(KeplerData, int4), RecordFieldKind::kInt32},
    {"int5", offsetof(KeplerData, int5), RecordFieldKind::kInt32},
    {"int6", offsetof(KeplerData, int6), RecordFieldKind::kInt32},
    {"int7", offsetof(KeplerData, int7), RecordFieldKind::kInt32},
    {"real22", offsetof(KeplerData, real22), RecordFieldKind::kDouble},
};

inline constexpr RecordField kGlonassRecordFields[] = {
    {"position", offsetof(GlonassEph, position), RecordFieldKind::kDouble3},
    {"velocity", offsetof(GlonassEph, velocity), RecordFieldKind::kDouble3},
    {"acceleration", offsetof(GlonassEph, acceleration), RecordFieldKind::kFloat3},
    {"real1", offsetof(GlonassEph, real1), RecordFieldKind::kDouble},
    {"float1", offsetof(GlonassEph, float1), RecordFieldKind::kFloat},
    {"float2", offsetof(GlonassEph, float2), RecordFieldKind::kFloat},
    {"int1", offsetof(GlonassEph, int1), RecordFieldKind::kInt32},
    {"byte1", offsetof(GlonassEph, byte1), RecordFieldKind::kUInt8},
    {"byte2", offsetof(GlonassEph, byte2), RecordFieldKind::kInt8},
    {"byte3", offsetof(GlonassEph, byte3), RecordFieldKind::kUInt8},
    {"byte4", offsetof(GlonassEph, byte4), RecordFieldKind::kUInt8},
    {"byte5", offsetof(GlonassEph, byte5), RecordFieldKind::kUInt8},
    {"flag1", offsetof(GlonassEph, byte5) + 1, RecordFieldKind::kBit},
    {"uint1", offsetof(GlonassEph, uint1), RecordFieldKind::kUInt32},
    {"uint2", offsetof(GlonassEph, uint2), RecordFieldKind::kUInt32},
    {"word1", offsetof(GlonassEph, word1), RecordFieldKind::kUInt16},
    {"int2", offsetof(GlonassEph, int2), RecordFieldKind::kInt32},
    {"int3", offsetof(GlonassEph, int3), RecordFieldKind::kInt32},
    {"byte6", offsetof(GlonassEph, byte6), RecordFieldKind::kUInt8},
    {"byte7", offsetof(GlonassEph, byte7), RecordFieldKind::kUInt8},
    {"word2", offsetof(GlonassEph, word2), RecordFieldKind::kUInt16},
    {"int4", offsetof(GlonassEph, int4), RecordFieldKind::kInt32},
    {"byte8", offsetof(GlonassEph, byte8), RecordFieldKind::kUInt8},
    {"real2", offsetof(GlonassEph, real2), RecordFieldKind::kDouble},
    {"real3", offsetof(GlonassEph, real3), RecordFieldKind::kDouble},
};

// Whether the field holds whole numbers (the bit included) rather than floating point.
GNDECODER_EXPORT bool IsIntegerField(RecordFieldKind kind);
// The values of the field: 3 for the triples, 1 for the others.
GNDECODER_EXPORT int FieldValueCount(RecordFieldKind kind);

// The value of an integer field of `record` (the structure the field's table describes).
GNDECODER_EXPORT std::int64_t FieldInteger(const void* record, const RecordField& field);
// Value `index` (0, or 0 to 2 for a triple) of a floating-point field; a float widened exactly.
GNDECODER_EXPORT double FieldReal(const void* record, const RecordField& field, int index = 0);

}  // namespace gn

#endif  // GNDECODER_RECORDS_RECORDFIELDS_H_
