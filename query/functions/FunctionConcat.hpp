// FunctionConcat: fn:concat: the strings of two or more optional atomic
// values joined.
#ifndef VINTREL_FUNCTIONS_FUNCTIONCONCAT_HPP
#define VINTREL_FUNCTIONS_FUNCTIONCONCAT_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionConcat : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionConcat)
};

#endif
