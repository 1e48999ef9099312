// ASTCounter: counts the nodes and clauses of a tree.
#include "optimizer/ASTCounter.hpp"

uint64_t ASTCounter::countNodes(const ASTNode *item)
{
  if(item == 0) return 0;
  ASTCounter counter;
  counter.optimize(const_cast<ASTNode *>(item));
  return counter.count_;
}

uint64_t ASTCounter::countQuery(XQQuery *query)
{
  ASTCounter counter;
  counter.optimizeQuery(query);
  return counter.count_;
}

ASTNode *ASTCounter::optimize(ASTNode *item)
{
  // The node is counted before the walk goes down. The default walk comes back here for each
  // operand, so a node with two leaf operands adds 3.
  ++count_;
  return ASTVisitor::optimize(item);
}

TupleNode *ASTCounter::optimizeTupleNode(TupleNode *item)
{
  ++count_;
  return ASTVisitor::optimizeTupleNode(item);
}
