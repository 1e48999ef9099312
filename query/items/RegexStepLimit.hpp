// RegexStepLimit: how much work one regular-expression operation (a
// search, a replace, a tokenize) may take before it stops with
// `RegexTooManySteps` [err:VINTREL]: `base` steps plus `perUnit` for each
// code unit of its input (items/RegexMatcher.hpp counts the steps);
// and how many bytes its backtracking state (choice points, saved
// captures) may hold before it stops with `RegexTooMuchState`.
#ifndef VINTREL_ITEMS_REGEXSTEPLIMIT_HPP
#define VINTREL_ITEMS_REGEXSTEPLIMIT_HPP

#include <cstdint>

struct RegexStepLimit
{
  uint64_t base = 10000000;
  uint64_t perUnit = 1000;
  uint64_t maxStateBytes = uint64_t(256) << 20;
};

#endif
