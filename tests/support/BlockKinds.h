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

inline constexpr std::array kBlockKinds{
    KindOf<IonoRawBlock>("IonoRawBlock", &MakeIonoRawBlock),
    KindOf<UTCTimeBlock>("UTCTimeBlock", &MakeUTCTimeBlock),
};

}  // namespace gn::test

#endif  // GNDECODER_TESTS_SUPPORT_BLOCKKINDS_H_
