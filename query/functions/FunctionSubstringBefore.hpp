// FunctionSubstringBefore: fn:substring-before: the part of the first
// string before the first window that the collation finds equal to the
// second string.
#ifndef VINTREL_FUNCTIONS_FUNCTIONSUBSTRINGBEFORE_HPP
#define VINTREL_FUNCTIONS_FUNCTIONSUBSTRINGBEFORE_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionSubstringBefore : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionSubstringBefore)
};

#endif
