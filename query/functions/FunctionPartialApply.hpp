// The functions over function items: fn:partial-apply binds one argument of
// a function item (by default the first) and yields the new item;
// fn:function-arity is the number of arguments an item still takes;
// fn:function-name its name, none for an anonymous function.
#ifndef VINTREL_FUNCTIONS_FUNCTIONPARTIALAPPLY_HPP
#define VINTREL_FUNCTIONS_FUNCTIONPARTIALAPPLY_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionPartialApply : public XQFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionPartialApply)

  ASTNode *staticResolution(StaticContext *context) override { return resolveArguments(context); }
  ASTNode *staticTypingImpl(StaticContext *context) override;
  Result createResult(DynamicContext *context, int flags = 0) const override;
};

class FunctionFunctionArity : public XQFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionFunctionArity)

  ASTNode *staticResolution(StaticContext *context) override { return resolveArguments(context); }
  ASTNode *staticTypingImpl(StaticContext *context) override;
};

class FunctionFunctionName : public XQFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionFunctionName)

  ASTNode *staticResolution(StaticContext *context) override { return resolveArguments(context); }
  ASTNode *staticTypingImpl(StaticContext *context) override;
};

#endif
