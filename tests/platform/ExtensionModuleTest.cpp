#include "GnDecoder/platform/ExtensionModule.h"

#include <gtest/gtest.h>

namespace {

TEST(ExtensionModule, Placeholder) { EXPECT_FALSE(AfxInitExtensionModule(*new AFX_EXTENSION_MODULE, nullptr)); }

}  // namespace
