// NodeComparison: the node identity comparison "is". Each operand is at
// most one node; the result is whether both are the same node, or empty
// when either operand is.
#ifndef VINTREL_OPERATORS_NODECOMPARISON_HPP
#define VINTREL_OPERATORS_NODECOMPARISON_HPP

#include "ast/XQOperator.hpp"
#include "runtime/SingleResult.hpp"

class NodeComparison : public XQOperator
{
public:
  // "is"; compared by address.
  static const XMLCh name[];

  NodeComparison(const VectorOfASTNode &args, XPath2MemoryManager *memMgr);

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
  Result createResult(DynamicContext *context, int flags = 0) const override;
  XQOperator *rebuild(XPath2MemoryManager *memMgr) const override;

  class NodeComparisonResult : public SingleResult
  {
  public:
    explicit NodeComparisonResult(const NodeComparison *op) : SingleResult(op), op_(op) {}
    Item::Ptr getSingleResult(DynamicContext *context) const override;

  private:
    const NodeComparison *op_;
  };
};

#endif
