// FunctionEndsWith: fn:ends-with: whether the first string ends with the
// second, compared one code unit at a time from the end through the
// collation.
#ifndef VINTREL_FUNCTIONS_FUNCTIONENDSWITH_HPP
#define VINTREL_FUNCTIONS_FUNCTIONENDSWITH_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionEndsWith : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionEndsWith)
};

#endif
