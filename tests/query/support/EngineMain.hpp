// The main function of the test programs that run with the engine started:
// a folder's main.cpp includes this file and nothing else.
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
