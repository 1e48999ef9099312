// FunctionPosition and FunctionLast: fn:position and fn:last, the context
// position and size. fn:position reads the position when its result is
// first pulled.
#ifndef VINTREL_AST_FUNCTIONPOSITION_HPP
#define VINTREL_AST_FUNCTIONPOSITION_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionPosition : public XQFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionPosition)

  ASTNode *staticResolution(StaticContext *context) override { return resolveArguments(context); }
  ASTNode *staticTypingImpl(StaticContext *context) override;
  Result createResult(DynamicContext *context, int flags = 0) const override;
};

class FunctionLast : public XQFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionLast)

  ASTNode *staticResolution(StaticContext *context) override { return resolveArguments(context); }
  ASTNode *staticTypingImpl(StaticContext *context) override;
};

#endif
