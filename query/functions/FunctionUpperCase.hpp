// FunctionUpperCase: fn:upper-case: the Unicode upper-case mapping, one
// character possibly to several.
#ifndef VINTREL_FUNCTIONS_FUNCTIONUPPERCASE_HPP
#define VINTREL_FUNCTIONS_FUNCTIONUPPERCASE_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionUpperCase : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionUpperCase)
};

#endif
