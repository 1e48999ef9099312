/*
 * Resolves and types a function call by way of its arguments.
 */
#include "ast/ConstantFoldingFunction.hpp"
#include "ast/ExpressionDepth.hpp"

ASTNode *ConstantFoldingFunction::staticResolution(StaticContext *context)
{
  // A named object, so it lasts until the arguments below are resolved.
  ExpressionDepth depth(this);
  return resolveArguments(context, false, false);
}

ASTNode *ConstantFoldingFunction::staticTypingImpl(StaticContext *context)
{
  return calculateSRCForArguments(context, false, false);
}
