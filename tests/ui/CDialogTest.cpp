#include "GnDecoder/platform/CDialog.h"

#include <gtest/gtest.h>

TEST(CDialog, Placeholder) {}
