// ASTCounter: the size of a tree, as the partial evaluator's budget counts
// it: every expression node and every clause reached by the default walk
// counts one. The tree is not changed.
#ifndef VINTREL_OPTIMIZER_ASTCOUNTER_HPP
#define VINTREL_OPTIMIZER_ASTCOUNTER_HPP

#include <cstdint>

#include "ast/ASTVisitor.hpp"

class ASTCounter : public ASTVisitor
{
public:
  ASTCounter() : ASTVisitor(0), count_(0) {}

  // A null tree counts 0.
  static uint64_t countNodes(const ASTNode *item);
  // The imported modules, global variables, user functions and the body.
  static uint64_t countQuery(XQQuery *query);

protected:
  virtual ASTNode *optimize(ASTNode *item);
  virtual TupleNode *optimizeTupleNode(TupleNode *item);

private:
  uint64_t count_;
};

#endif
