// FunctionEncodeForUri: fn:encode-for-uri: every character but the ASCII
// letters, digits and "-_.~" percent-escaped as UTF-8.
#ifndef VINTREL_FUNCTIONS_FUNCTIONENCODEFORURI_HPP
#define VINTREL_FUNCTIONS_FUNCTIONENCODEFORURI_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionEncodeForUri : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionEncodeForUri)
};

#endif
