// FunctionBaseURI: fn:base-uri: the base URI of a node; without an argument
// (or with ".") of the context item.
#ifndef VINTREL_FUNCTIONS_FUNCTIONBASEURI_HPP
#define VINTREL_FUNCTIONS_FUNCTIONBASEURI_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionBaseURI : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionBaseURI)

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
};

#endif
