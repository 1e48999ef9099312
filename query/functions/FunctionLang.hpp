// FunctionLang: fn:lang: whether the nearest xml:lang on a node or its
// ancestors names the test language or one of its sublanguages (compared
// without case); without a second argument, of the context item.
#ifndef VINTREL_FUNCTIONS_FUNCTIONLANG_HPP
#define VINTREL_FUNCTIONS_FUNCTIONLANG_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionLang : public XQFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionLang)

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
};

#endif
