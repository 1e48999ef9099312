// The join tests run with the engine started.
#include <gtest/gtest.h>

#include "simple-api/VintrelPlatformUtils.hpp"

int main(int argc, char **argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  VintrelPlatformUtils::initialize();
  int rc = RUN_ALL_TESTS();
  VintrelPlatformUtils::terminate();
  return rc;
}
