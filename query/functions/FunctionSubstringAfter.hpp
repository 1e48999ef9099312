// FunctionSubstringAfter: fn:substring-after: the part of the first string
// after the first window that the collation finds equal to the second
// string.
#ifndef VINTREL_FUNCTIONS_FUNCTIONSUBSTRINGAFTER_HPP
#define VINTREL_FUNCTIONS_FUNCTIONSUBSTRINGAFTER_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionSubstringAfter : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionSubstringAfter)
};

#endif
