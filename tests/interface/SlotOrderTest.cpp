// Every interface class declares its virtual operations in the given slot order: each class's
// operations take consecutive slots in that order, after those of the class it extends. The
// order is part of the binary interface: a host built against it calls through these slots.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "GnDecoder/framework/ADataBlock.h"
#include "GnDecoder/framework/RefCount.h"
#include "GnDecoder/navigation/IonoRawBlock.h"
#include "GnDecoder/navigation/RawAlmBlock.h"
#include "GnDecoder/navigation/RawEphBlock.h"
#include "GnDecoder/navigation/RawEphGloBlock.h"
#include "GnDecoder/navigation/UTCTimeBlock.h"
#include "VirtualSlot.h"

namespace {

using gn::test::SlotGroup;
using gn::test::VirtualSlot;

// A chain of classes, each extending the one before; the groups in derivation order.
struct InterfaceChain {
    const char* name;
    std::vector<SlotGroup> groups;
};

SlotGroup NotifyDataGroup() {
    return {"NotifyData",
            {VirtualSlot(&NotifyData::Clone), VirtualSlot(&NotifyData::Delete),
             VirtualSlot(&NotifyData::Serialize), VirtualSlot(&NotifyData::BinarySize)}};
}

SlotGroup ADataBlockGroup() {
    return {"ADataBlock",
            {VirtualSlot(&ADataBlock::Release), VirtualSlot(&ADataBlock::SetStatus),
             VirtualSlot(&ADataBlock::GetStatus), VirtualSlot(&ADataBlock::GetStationID),
             VirtualSlot(&ADataBlock::SetStationID), VirtualSlot(&ADataBlock::Sec),
             VirtualSlot(&ADataBlock::RSec)}};
}

// A block interface: the common block operations, then the family's own groups.
InterfaceChain BlockChain(const char* name, std::vector<SlotGroup> family) {
    std::vector<SlotGroup> groups{NotifyDataGroup(), ADataBlockGroup()};
    groups.insert(groups.end(), family.begin(), family.end());
    return {name, groups};
}

std::vector<InterfaceChain> Chains() {
    return {
        {"ARefCountMan",
         {{"ARefCountMan",
           {VirtualSlot(&ARefCountMan::AddInstance), VirtualSlot(&ARefCountMan::RemoveInstance)}}}},
        BlockChain("ADataBlock", {}),
        BlockChain("AIonoRawBlock",
                   {{"AIonoRawBlock",
                     {VirtualSlot(&AIonoRawBlock::a0), VirtualSlot(&AIonoRawBlock::a1),
                      VirtualSlot(&AIonoRawBlock::a2), VirtualSlot(&AIonoRawBlock::a3),
                      VirtualSlot(&AIonoRawBlock::b0), VirtualSlot(&AIonoRawBlock::b1),
                      VirtualSlot(&AIonoRawBlock::b2), VirtualSlot(&AIonoRawBlock::b3),
                      VirtualSlot(&AIonoRawBlock::Rtime)}}}),
        BlockChain(
            "AUTCTimeBlock",
            {{"AUTCTimeBlock",
              {VirtualSlot(&AUTCTimeBlock::Offset), VirtualSlot(&AUTCTimeBlock::Drift),
               VirtualSlot(&AUTCTimeBlock::ReferenceTime),
               VirtualSlot(&AUTCTimeBlock::ReferenceWeek), VirtualSlot(&AUTCTimeBlock::LeapSeconds),
               VirtualSlot(&AUTCTimeBlock::ChangeLeapSeconds),
               VirtualSlot(&AUTCTimeBlock::ChangeWeek), VirtualSlot(&AUTCTimeBlock::ChangeDay),
               VirtualSlot(&AUTCTimeBlock::ReceivedTime)}}}),
        BlockChain("ARawEphBlock", {{"ARawEphBlock", {VirtualSlot(&ARawEphBlock::GetKepler)}},
                                    {"RawEphBlock",
                                     {VirtualSlot(&RawEphBlock::SetIgnoreLocalTime),
                                      VirtualSlot(&RawEphBlock::GetIgnoreLocalTime)}}}),
        BlockChain("ARawEphGloBlock",
                   {{"ARawEphGloBlock", {VirtualSlot(&ARawEphGloBlock::GetEph)}}}),
        // The almanac is reached through its Almanac base: no operation beyond the common ones.
        BlockChain("ARawAlmBlock", {}),
    };
}

// Names the chain in test output instead of dumping its bytes.
void PrintTo(const InterfaceChain& chain, std::ostream* out) {
    *out << chain.name;
}

class SlotOrder : public testing::TestWithParam<InterfaceChain> {};

TEST_P(SlotOrder, EachClassAppendsItsOperationsInOrder) {
    const InterfaceChain& chain = GetParam();
    std::ptrdiff_t previous = -1;
    for (const SlotGroup& group : chain.groups) {
        ASSERT_FALSE(group.slots.empty()) << group.owner;
        for (std::size_t i = 0; i < group.slots.size(); ++i) {
            const std::ptrdiff_t slot = group.slots[i];
            ASSERT_NE(slot, gn::test::kNotVirtual) << group.owner << " operation " << i;
            if (i == 0) {
                // A class's first operation follows the operations of the class it extends;
                // only destructor entries may lie between.
                EXPECT_GT(slot, previous) << group.owner << " starts after its base";
            } else {
                EXPECT_EQ(slot, previous + 1) << group.owner << " operation " << i;
            }
            previous = slot;
        }
    }
}

TEST_P(SlotOrder, TheFirstClassStartsTheTable) {
    const InterfaceChain& chain = GetParam();
    EXPECT_EQ(chain.groups.front().slots.front(), 0) << chain.groups.front().owner;
}

INSTANTIATE_TEST_SUITE_P(Interfaces, SlotOrder, testing::ValuesIn(Chains()),
                         [](const testing::TestParamInfo<InterfaceChain>& info) {
                             return std::string(info.param.name);
                         });

TEST(SlotOrderProbe, TellsVirtualFromNonVirtualMembers) {
    struct Probe {
        virtual ~Probe() = default;
        virtual void First() {}
        virtual void Second() {}
        void Plain() {}
    };
    EXPECT_EQ(VirtualSlot(&Probe::Second), VirtualSlot(&Probe::First) + 1);
    EXPECT_EQ(VirtualSlot(&Probe::Plain), gn::test::kNotVirtual);
}

}  // namespace
