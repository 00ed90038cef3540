#include "GnDecoder/navigation/IonoRawBlock.h"

#include <gtest/gtest.h>

namespace {

TEST(IonoRawBlock, Status) {
    IONOT record{};
    auto* block = new IonoRawBlock(&record);
    EXPECT_EQ(block->GetStatus(), 0x1110);
    block->Release();
}

}  // namespace
