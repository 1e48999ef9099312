// FunctionReplace: fn:replace: every match of a regular expression in a
// string replaced.
#ifndef VINTREL_FUNCTIONS_FUNCTIONREPLACE_HPP
#define VINTREL_FUNCTIONS_FUNCTIONREPLACE_HPP

#include "ast/BuiltInFunction.hpp"
#include "context/RegexStepLimit.hpp"

class FunctionReplace : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionReplace)
  // `input` with every match of `pattern` replaced by `replacement`, under
  // the flags `options`; neither is checked. The string is allocated from
  // `memMgr`; the caller frees it there. `location` (may be null) is where
  // a spent step budget (`limit`) is reported.
  static XMLCh *replace(const XMLCh *input, const XMLCh *pattern, const XMLCh *replacement, const XMLCh *options,
                        xercesc::MemoryManager *memMgr, const LocationInfo *location = 0,
                        const RegexStepLimit &limit = RegexStepLimit());
};

#endif
