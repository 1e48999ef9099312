#include "functions/ConstantFoldingFunction.hpp"

ASTNode *ConstantFoldingFunction::staticResolution(StaticContext *context)
{
  return resolveArguments(context, false, false);
}

ASTNode *ConstantFoldingFunction::staticTypingImpl(StaticContext *context)
{
  return calculateSRCForArguments(context, false, false);
}
