// The tests of the Xerces DOM binding run with the engine started.
#include <gtest/gtest.h>

#include "../support/XercesDocTypeLeak.hpp"

#include "simple-api/VintrelPlatformUtils.hpp"

int main(int argc, char **argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  VintrelPlatformUtils::initialize();
  int rc = RUN_ALL_TESTS();
  VintrelPlatformUtils::terminate();
  return rc;
}
