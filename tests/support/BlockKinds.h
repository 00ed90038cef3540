// Every concrete block class as data: how to make one with some content and how to assign one
// to another through the concrete class's operator=. The stress test and the benchmarks walk
// this table, so a new block family is covered by adding one row.

#ifndef GNDECODER_TESTS_SUPPORT_BLOCKKINDS_H_
#define GNDECODER_TESTS_SUPPORT_BLOCKKINDS_H_

#include <array>
#include <cstddef>
#include <string_view>

#include "GnDecoder/framework/ADataBlock.h"
#include "GnDecoder/framework/BlockTypes.h"
#include "GnDecoder/navigation/IonoRawBlock.h"
#include "GnDecoder/navigation/RawAlmBlock.h"
#include "GnDecoder/navigation/RawEphBlock.h"
#include "GnDecoder/navigation/RawEphGloBlock.h"
#include "GnDecoder/navigation/UTCTimeBlock.h"

namespace gn::test {

struct BlockKind {
    std::string_view className;
    ADataBlock* (*make)();
    // target = source, both of this kind.
    void (*assign)(ADataBlock& target, ADataBlock& source);
    std::size_t size;  // sizeof the concrete class

    const char* RegistryName() const {
        for (const BlockClassInfo& info : kBlockClasses) {
            if (info.className == className) {
                return info.registryName;
            }
        }
        return nullptr;
    }
};

template <typename Block>
void AssignAs(ADataBlock& target, ADataBlock& source) {
    dynamic_cast<Block&>(target) = dynamic_cast<Block&>(source);
}

template <typename Block>
constexpr BlockKind KindOf(std::string_view className, ADataBlock* (*make)()) {
    return {className, make, &AssignAs<Block>, sizeof(Block)};
}

inline ADataBlock* MakeIonoRawBlock() {
    static const IONOT kParameters{
        {1.0e-8, 2.0e-8, -3.0e-8, 4.0e-8}, {8.0e4, -9.0e4, 1.0e5, 2.0e5}, 345600u};
    return new IonoRawBlock(&kParameters);
}

inline ADataBlock* MakeUTCTimeBlock() {
    return new UTCTimeBlock(18);
}

inline ADataBlock* MakeRawEphBlock() {
    KeplerData record;
    record.int1 = 17;
    record.real1 = 1.5e-3;
    record.real22 = -2.0e-9;
    return new RawEphBlock(&record);
}

inline ADataBlock* MakeRawEphGloBlock() {
    GlonassEph record;
    record.position[0] = 1.9e7;
    record.byte1 = 4;
    record.flag1 = 1;
    return new RawEphGloBlock(&record);
}

inline ADataBlock* MakeRawAlmBlock() {
    almanac input{};
    input.byte1 = 12;
    input.value1 = 5153.6;
    return new RawAlmBlock(&input);
}

inline constexpr std::array kBlockKinds{
    KindOf<IonoRawBlock>("IonoRawBlock", &MakeIonoRawBlock),
    KindOf<UTCTimeBlock>("UTCTimeBlock", &MakeUTCTimeBlock),
    KindOf<RawEphBlock>("RawEphBlock", &MakeRawEphBlock),
    KindOf<RawEphGloBlock>("RawEphGloBlock", &MakeRawEphGloBlock),
    KindOf<RawAlmBlock>("RawAlmBlock", &MakeRawAlmBlock),
};

}  // namespace gn::test

#endif  // GNDECODER_TESTS_SUPPORT_BLOCKKINDS_H_
