// Included once by the main file of a test program that parses documents
// with a DOCTYPE through the document cache.
//
// Xerces-C 3.2 keeps the root element declaration it makes for a DOCTYPE
// while it reuses cached grammars, as the document cache does; that
// allocation is Xerces-C's own and is not reported. The library keeps no
// frame pointers, so the stacks that find it are unwound in full.
#ifndef TESTS_QUERY_SUPPORT_XERCESDOCTYPELEAK_HPP
#define TESTS_QUERY_SUPPORT_XERCESDOCTYPELEAK_HPP

extern "C" const char *__asan_default_options()
{
  return "fast_unwind_on_malloc=0";
}

extern "C" const char *__lsan_default_suppressions()
{
  return "leak:xercesc_3_2::IGXMLScanner::scanDocTypeDecl\n";
}

#endif
