// FunctionLowerCase: fn:lower-case: the Unicode lower-case mapping.
#ifndef VINTREL_FUNCTIONS_FUNCTIONLOWERCASE_HPP
#define VINTREL_FUNCTIONS_FUNCTIONLOWERCASE_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionLowerCase : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionLowerCase)
};

#endif
