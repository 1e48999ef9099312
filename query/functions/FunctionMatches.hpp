// FunctionMatches: fn:matches: whether a regular expression matches
// somewhere in a string.
#ifndef VINTREL_FUNCTIONS_FUNCTIONMATCHES_HPP
#define VINTREL_FUNCTIONS_FUNCTIONMATCHES_HPP

#include "ast/BuiltInFunction.hpp"
#include "context/RegexStepLimit.hpp"

class FunctionMatches : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionMatches)
  // Whether `pattern` matches somewhere in `input` under the flags
  // `options` (not checked). The zero-length pattern matches every input.
  // `location` (may be null) is where a spent step budget (`limit`) is
  // reported.
  static bool matches(const XMLCh *input, const XMLCh *pattern, const XMLCh *options,
                      const LocationInfo *location = 0, const RegexStepLimit &limit = RegexStepLimit());
};

#endif
