#include "core/storage/storage.h"

#include <gtest/gtest.h>

using namespace mireldev;

TEST(Storage, MissingFileLoadsEmpty) { EXPECT_EQ(load_config(), Json::object()); }
