// The operations that every concrete block implements alike, written once and driven by the
// class's row of the block class table: destruction, the status and station id, and the
// answers of a block without a byte format.
//
// A concrete class keeps its own status and station id fields (their places are part of its
// layout) and hands them in:
//
//   using Operations = gn::detail::BlockOperations<gn::detail::RowIndex("VoltageBlock")>;
//   int VoltageBlock::SetStatus(int status) {
//       return Operations::SetStatus(status_, status);
//   }

#ifndef GNDECODER_SRC_FRAMEWORK_BLOCKOPERATIONS_H_
#define GNDECODER_SRC_FRAMEWORK_BLOCKOPERATIONS_H_

#include <cstddef>
#include <string_view>

#include "GnDecoder/framework/BlockClasses.h"

namespace gn::detail {

// The place of a class's row in the table, at compile time (a row itself cannot be a template
// argument: it is part of an array).
consteval std::size_t RowIndex(std::string_view className) {
    return static_cast<std::size_t>(&BlockClass(className) - kBlockClasses.data());
}

template <std::size_t Index>
struct BlockOperations {
    static constexpr const BlockClassInfo& Row = kBlockClasses[Index];

    // Delete: destroys the block (through its virtual destructor) and reports 1.
    template <typename Block>
    static int Delete(Block* block) {
        delete block;
        return 1;
    }

    // Release: destroys the block.
    template <typename Block>
    static void Release(Block* block) {
        delete block;
    }

    // Stores the status; answers 0 or the value, as the row says.
    static int SetStatus(int& stored, int status) {
        stored = status;
        return Row.setStatusResult == SetStatusResult::kValue ? status : 0;
    }

    // Stores the station id and returns it.
    static int SetStationId(int& stored, int id) {
        stored = id;
        return id;
    }

    // Serialize and BinarySize of a class without a byte format: 0, touching neither the
    // archive nor the block.
    static int NoByteFormat() {
        static_assert(!Row.HasByteFormat(), "the class table gives this class a byte format");
        return 0;
    }
};

}  // namespace gn::detail

#endif  // GNDECODER_SRC_FRAMEWORK_BLOCKOPERATIONS_H_
