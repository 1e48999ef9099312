// OrderComparison: the node order comparisons "<<" (the left node comes
// before the right one in document order) and ">>" (after it). Each
// operand is at most one node; the result is empty when either operand is.
#ifndef VINTREL_OPERATORS_ORDERCOMPARISON_HPP
#define VINTREL_OPERATORS_ORDERCOMPARISON_HPP

#include "ast/XQOperator.hpp"
#include "runtime/SingleResult.hpp"

class OrderComparison : public XQOperator
{
public:
  // "node-order"; compared by address.
  static const XMLCh name[];

  // `testBefore` for "<<", false for ">>".
  OrderComparison(const VectorOfASTNode &args, bool testBefore, XPath2MemoryManager *memMgr);

  bool getTestBefore() const { return testBefore_; }

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
  Result createResult(DynamicContext *context, int flags = 0) const override;
  XQOperator *rebuild(XPath2MemoryManager *memMgr) const override;

  class OrderComparisonResult : public SingleResult
  {
  public:
    explicit OrderComparisonResult(const OrderComparison *op) : SingleResult(op), op_(op) {}
    Item::Ptr getSingleResult(DynamicContext *context) const override;

  private:
    const OrderComparison *op_;
  };

private:
  bool testBefore_;
};

#endif
