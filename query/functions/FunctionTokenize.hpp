// FunctionTokenize: fn:tokenize: the parts of a string between the matches
// of a regular expression.
#ifndef VINTREL_FUNCTIONS_FUNCTIONTOKENIZE_HPP
#define VINTREL_FUNCTIONS_FUNCTIONTOKENIZE_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionTokenize : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionTokenize)
};

#endif
