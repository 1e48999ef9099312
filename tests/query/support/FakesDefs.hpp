// Out-of-line definitions for Fakes.hpp; include in exactly one source of
// each test program.
#ifndef TESTS_QUERY_SUPPORT_FAKESDEFS_HPP
#define TESTS_QUERY_SUPPORT_FAKESDEFS_HPP

#include "Fakes.hpp"

int fakes::Str::live = 0;

#endif
