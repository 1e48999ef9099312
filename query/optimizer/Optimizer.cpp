// Optimizer: chained passes, parent first.
#include "optimizer/Optimizer.hpp"

Optimizer::~Optimizer()
{
  delete parentPass_;
}

ASTNode *Optimizer::startOptimize(ASTNode *item)
{
  if(parentPass_ != 0) item = parentPass_->startOptimize(item);
  return optimize(item);
}

void Optimizer::reset()
{
  if(parentPass_ != 0) parentPass_->reset();
  resetInternal();
}
