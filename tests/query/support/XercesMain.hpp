// A main() for test programs that need the Xerces-C platform started.
#ifndef TESTS_QUERY_SUPPORT_XERCESMAIN_HPP
#define TESTS_QUERY_SUPPORT_XERCESMAIN_HPP

#include <gtest/gtest.h>
#include <xercesc/util/PlatformUtils.hpp>

// Expands to a main() that lets GoogleTest take its own flags from the command line first, keeps
// Xerces-C initialised around the whole test run, and returns the run's result, saved before
// Terminate(), as the exit code.
#define VINTREL_TEST_MAIN_WITH_XERCES                       \
  int main(int argc, char **argv)                           \
  {                                                         \
    ::testing::InitGoogleTest(&argc, argv);                 \
    xercesc::XMLPlatformUtils::Initialize();                \
    int rc = RUN_ALL_TESTS();                               \
    xercesc::XMLPlatformUtils::Terminate();                 \
    return rc;                                              \
  }

#endif
