// FunctionStringToCodepoints: fn:string-to-codepoints: the code points of a
// string; a lone surrogate gives its own value.
#ifndef VINTREL_FUNCTIONS_FUNCTIONSTRINGTOCODEPOINTS_HPP
#define VINTREL_FUNCTIONS_FUNCTIONSTRINGTOCODEPOINTS_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionStringToCodepoints : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionStringToCodepoints)
};

#endif
