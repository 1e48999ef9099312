// StaticResolver: static resolution of a whole tree as an optimiser pass.
#include "optimizer/StaticResolver.hpp"

#include "ast/ASTNode.hpp"
#include "context/DynamicContext.hpp"

ASTNode *StaticResolver::optimize(ASTNode *item)
{
  return item->staticResolution(context_);
}
