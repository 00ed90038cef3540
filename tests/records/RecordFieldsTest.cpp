#include "GnDecoder/records/RecordFields.h"

#include <cstring>
#include <set>
#include <span>
#include <string>

#include <gtest/gtest.h>

namespace {

using gn::RecordField;
using gn::RecordFieldKind;

// Every field, read through its descriptor, is the member of that name.
TEST(RecordFields, GlonassDescriptorsReadTheirMembers) {
    GlonassEph g;
    g.position[2] = -19.5e6;
    g.velocity[1] = 2.25e3;
    g.acceleration[0] = 0.125F;
    g.float2 = -1.5F;
    g.byte2 = -3;
    g.byte5 = 0xFE;  // the flag's neighbour: its lowest bit is clear, the others set
    g.flag1 = 1;
    g.uint2 = 4000000000U;
    g.word2 = 65535;
    g.byte8 = 9;
    g.real3 = 0.75;
    const auto field = [](const char* name) {
        for (const RecordField& f : gn::kGlonassRecordFields) {
            if (std::string(name) == f.name) {
                return f;
            }
        }
        ADD_FAILURE() << "no field " << name;
        return RecordField{name, 0, RecordFieldKind::kInt8};
    };
    EXPECT_EQ(gn::FieldReal(&g, field("position"), 2), -19.5e6);
    EXPECT_EQ(gn::FieldReal(&g, field("velocity"), 1), 2.25e3);
    EXPECT_EQ(gn::FieldReal(&g, field("acceleration"), 0), 0.125);
    EXPECT_EQ(gn::FieldReal(&g, field("float2")), -1.5);
    EXPECT_EQ(gn::FieldInteger(&g, field("byte2")), -3);
    EXPECT_EQ(gn::FieldInteger(&g, field("byte5")), 0xFE);
    EXPECT_EQ(gn::FieldInteger(&g, field("flag1")), 1);
    EXPECT_EQ(gn::FieldInteger(&g, field("uint2")), 4000000000LL);
    EXPECT_EQ(gn::FieldInteger(&g, field("word2")), 65535);
    EXPECT_EQ(gn::FieldInteger(&g, field("byte8")), 9);
    EXPECT_EQ(gn::FieldReal(&g, field("real3")), 0.75);
    g.flag1 = 0;
    EXPECT_EQ(gn::FieldInteger(&g, field("flag1")), 0);
}

TEST(RecordFields, KeplerDescriptorsReadTheirMembers) {
    KeplerData k;
    k.int1 = -7;
    k.real1 = 1.0;
    k.real20 = 20.0;
    k.int3 = 3;
    k.real22 = -22.5;
    k.int7 = 77;
    std::set<std::string> seen;
    for (const RecordField& f : gn::kKeplerRecordFields) {
        seen.insert(f.name);
        EXPECT_EQ(gn::FieldValueCount(f.kind), 1) << f.name;
    }
    EXPECT_EQ(seen.size(), std::size(gn::kKeplerRecordFields));  // names are unique
    EXPECT_EQ(gn::FieldInteger(&k, gn::kKeplerRecordFields[0]), -7);
    EXPECT_EQ(gn::FieldReal(&k, gn::kKeplerRecordFields[2]), 1.0);
    EXPECT_EQ(gn::FieldReal(&k, gn::kKeplerRecordFields[21]), 20.0);
    EXPECT_EQ(gn::FieldInteger(&k, gn::kKeplerRecordFields[22]), 3);
    EXPECT_EQ(gn::FieldInteger(&k, gn::kKeplerRecordFields[27]), 77);
    EXPECT_EQ(gn::FieldReal(&k, gn::kKeplerRecordFields[28]), -22.5);
}

// The fields cover each record without overlap: the bytes of every field, counted once, add up
// to the record's bytes less its padding.
TEST(RecordFields, FieldsDoNotOverlap) {
    const auto size = [](RecordFieldKind kind) -> std::size_t {
        switch (kind) {
            case RecordFieldKind::kInt8:
            case RecordFieldKind::kUInt8:
            case RecordFieldKind::kBit:
                return 1;
            case RecordFieldKind::kUInt16:
                return 2;
            case RecordFieldKind::kInt32:
            case RecordFieldKind::kUInt32:
            case RecordFieldKind::kFloat:
                return 4;
            case RecordFieldKind::kDouble:
                return 8;
            case RecordFieldKind::kFloat3:
                return 12;
            case RecordFieldKind::kDouble3:
                return 24;
        }
        return 0;
    };
    const auto check = [&](std::span<const RecordField> fields, std::size_t recordSize) {
        std::set<std::size_t> bytes;
        for (const RecordField& f : fields) {
            for (std::size_t b = 0; b < size(f.kind); ++b) {
                EXPECT_TRUE(bytes.insert(f.offset + b).second) << f.name << " overlaps";
                EXPECT_LT(f.offset + b, recordSize) << f.name;
            }
        }
    };
    check(gn::kKeplerRecordFields, sizeof(KeplerData));
    check(gn::kGlonassRecordFields, sizeof(GlonassEph));
}

}  // namespace
