// FunctionCodepointsToString: fn:codepoints-to-string: the string of a
// sequence of code points, each an XML 1.0 character.
#ifndef VINTREL_FUNCTIONS_FUNCTIONCODEPOINTSTOSTRING_HPP
#define VINTREL_FUNCTIONS_FUNCTIONCODEPOINTSTOSTRING_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionCodepointsToString : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionCodepointsToString)
};

#endif
