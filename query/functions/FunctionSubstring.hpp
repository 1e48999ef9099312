// FunctionSubstring: fn:substring: the characters of a string from a
// rounded start for a rounded length; a surrogate pair is one character.
#ifndef VINTREL_FUNCTIONS_FUNCTIONSUBSTRING_HPP
#define VINTREL_FUNCTIONS_FUNCTIONSUBSTRING_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionSubstring : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionSubstring)
};

#endif
