// FunctionCompare: fn:compare: the collation's own comparison of two
// strings, as an xs:integer.
#ifndef VINTREL_FUNCTIONS_FUNCTIONCOMPARE_HPP
#define VINTREL_FUNCTIONS_FUNCTIONCOMPARE_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionCompare : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionCompare)
};

#endif
