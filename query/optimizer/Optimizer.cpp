// Optimizer: chained passes, parent first.
#include "ast/Optimizer.hpp"

#include "simple-api/XQQuery.hpp"

// Runs passes linked through parentPass_: each start goes up to the first pass before doing its
// own work, so a pass sees what its parents left.
Optimizer::~Optimizer()
{
  // Deleting the last pass frees the whole chain.
  delete parentPass_;
}

ASTNode *Optimizer::startOptimize(ASTNode *item)
{
  if(parentPass_ != 0) item = parentPass_->startOptimize(item);
  return optimize(item);
}

void Optimizer::startOptimize(XQQuery *query)
{
  if(parentPass_ != 0) parentPass_->startOptimize(query);
  optimizeQuery(query);
}

void Optimizer::optimizeQuery(XQQuery *query)
{
  if(query->getQueryBody() != 0) query->setQueryBody(optimize(const_cast<ASTNode *>(query->getQueryBody())));
}

void Optimizer::reset()
{
  if(parentPass_ != 0) parentPass_->reset();
  resetInternal();
}
