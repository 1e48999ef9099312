// StaticResolver: static resolution of a whole tree as an optimiser pass.
#include "optimizer/StaticResolver.hpp"

#include "ast/ASTNode.hpp"
#include "context/DynamicContext.hpp"
#include "simple-api/XQQuery.hpp"

ASTNode *StaticResolver::optimize(ASTNode *item)
{
  return item->staticResolution(context_);
}

void StaticResolver::optimizeQuery(XQQuery *query)
{
  query->staticResolution();
}
