// FunctionEscapeHtmlUri: fn:escape-html-uri: every character outside U+0020
// to U+007E percent-escaped as UTF-8.
#ifndef VINTREL_FUNCTIONS_FUNCTIONESCAPEHTMLURI_HPP
#define VINTREL_FUNCTIONS_FUNCTIONESCAPEHTMLURI_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionEscapeHtmlUri : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionEscapeHtmlUri)
};

#endif
