#include "GnDecoder/framework/RefCount.h"

#include <gtest/gtest.h>

#include "support/TestHost.h"

namespace {

using gn::test::TestHost;

TEST(RefCount, AnnouncesConstructionAndDestruction) {
    TestHost host;
    {
        RefCount object("RawObsBlock");
        EXPECT_EQ(host.Calls(), (std::vector<TestHost::Call>{{true, 0, "RawObsBlock"}}));
    }
    EXPECT_EQ(host.Calls(), (std::vector<TestHost::Call>{{true, 0, "RawObsBlock"},
                                                         {false, 0, "RawObsBlock"}}));
}

}  // namespace
