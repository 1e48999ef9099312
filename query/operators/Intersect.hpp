// Intersect: the set intersection "intersect": the left operand's nodes
// that are also nodes of the right operand, each at most once, in the left
// operand's order; the document-order node above sorts them.
#ifndef VINTREL_OPERATORS_INTERSECT_HPP
#define VINTREL_OPERATORS_INTERSECT_HPP

#include "ast/XQOperator.hpp"
#include "runtime/ResultImpl.hpp"

class Intersect : public XQOperator
{
public:
  // "intersect"; compared by address.
  static const XMLCh name[];

  Intersect(const VectorOfASTNode &args, XPath2MemoryManager *memMgr);

  // First call: answers the document-order node put above this node, which
  // resolves this node again; second call: checks the operands as nodes.
  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
  Result createResult(DynamicContext *context, int flags = 0) const override;
  XQOperator *rebuild(XPath2MemoryManager *memMgr) const override;

  // Evaluates both operands completely at the first pull.
  class IntersectResult : public ResultImpl
  {
  public:
    explicit IntersectResult(const Intersect *op) : ResultImpl(op), op_(op) {}
    Item::Ptr nextOrTail(Result &tail, DynamicContext *context) override;

  private:
    const Intersect *op_;
  };

private:
  // Set once the document-order node is above this node.
  bool wrapped_;
};

#endif
