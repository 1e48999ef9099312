// StaticResolver: the first pass of every optimiser chain. Each node
// resolves itself (names, functions, operand wrappers) against the dynamic
// context given at construction; the node it answers replaces it.
#ifndef VINTREL_OPTIMIZER_STATICRESOLVER_HPP
#define VINTREL_OPTIMIZER_STATICRESOLVER_HPP

#include "ast/Optimizer.hpp"

class DynamicContext;

class StaticResolver : public Optimizer
{
public:
  // Borrows `context`; adopts `parent`.
  StaticResolver(DynamicContext *context, Optimizer *parent = 0) : Optimizer(parent), context_(context) {}

protected:
  virtual ASTNode *optimize(ASTNode *item);
  // The query's own staticResolution.
  virtual void optimizeQuery(XQQuery *query);

private:
  DynamicContext *context_;
};

#endif
