// FunctionTranslate: fn:translate: each character of the map string
// replaced by the character at the same place in the translation string, or
// removed when there is none; the first occurrence in the map string
// decides.
#ifndef VINTREL_FUNCTIONS_FUNCTIONTRANSLATE_HPP
#define VINTREL_FUNCTIONS_FUNCTIONTRANSLATE_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionTranslate : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionTranslate)
};

#endif
