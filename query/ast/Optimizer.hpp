// Optimizer: a pass over a parsed expression tree or a whole query. Passes
// are chained: each holds the pass that runs before it (its parent) and
// owns it, so deleting the last pass of a chain deletes the whole chain.
// startOptimize on the last pass runs every pass in chain order, threading
// the node each pass answers into the next.
//
// AutoReset: saves a variable and writes the saved value back when the
// scope ends, also when an exception passes.
#ifndef VINTREL_AST_OPTIMIZER_HPP
#define VINTREL_AST_OPTIMIZER_HPP

#include "utils/VintrelExport.h"

class ASTNode;
class XQQuery;

class VINTREL_EXPORT Optimizer
{
public:
  // Adopts `parent` (may be null).
  Optimizer(Optimizer *parent = 0) : parentPass_(parent) {}
  virtual ~Optimizer();

  // Runs the parent pass first, then this pass; answers the node that
  // stands in `item`'s place.
  ASTNode *startOptimize(ASTNode *item);
  // Runs the parent pass over the query first, then this pass.
  void startOptimize(XQQuery *query);
  // Resets every pass of the chain, parent first.
  void reset();

protected:
  virtual ASTNode *optimize(ASTNode *item) = 0;
  // A pass over a whole query; the default replaces the body by its pass.
  virtual void optimizeQuery(XQQuery *query);
  virtual void resetInternal() {}

private:
  Optimizer(const Optimizer &);
  Optimizer &operator=(const Optimizer &);

  Optimizer *parentPass_;
};

template <class T>
class AutoReset
{
public:
  AutoReset(T &var) : var_(&var), value_(var) {}
  ~AutoReset() { reset(); }
  void reset() { *var_ = value_; }

private:
  AutoReset(const AutoReset &);
  AutoReset &operator=(const AutoReset &);

  T *var_;
  T value_;
};

#endif
