// The extension-function tests run with the engine started.
#include <gtest/gtest.h>

#include "simple-api/VintrelPlatformUtils.hpp"

// Xerces-C 3.2 keeps the root element declaration it makes for a DOCTYPE
// while it reuses cached grammars, as the document cache does; that
// allocation is Xerces-C's own and is not reported. The library keeps no
// frame pointers, so the stacks that find it are unwound in full.
extern "C" const char *__asan_default_options()
{
  return "fast_unwind_on_malloc=0";
}

extern "C" const char *__lsan_default_suppressions()
{
  return "leak:xercesc_3_2::IGXMLScanner::scanDocTypeDecl\n";
}

int main(int argc, char **argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  VintrelPlatformUtils::initialize();
  int rc = RUN_ALL_TESTS();
  VintrelPlatformUtils::terminate();
  return rc;
}
