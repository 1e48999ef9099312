// FunctionStartsWith: fn:starts-with: whether the collation finds the first
// string's prefix equal to the second string.
#ifndef VINTREL_FUNCTIONS_FUNCTIONSTARTSWITH_HPP
#define VINTREL_FUNCTIONS_FUNCTIONSTARTSWITH_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionStartsWith : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionStartsWith)
};

#endif
