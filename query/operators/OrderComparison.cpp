// OrderComparison: node order.
#include "operators/OrderComparison.hpp"
#include "ast/ExpressionDepth.hpp"

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "operators/OperatorSupport.hpp"
#include "exceptions/ErrorTable.hpp"

using namespace OperatorSupport;

const XMLCh OrderComparison::name[] = u"node-order";

OrderComparison::OrderComparison(const VectorOfASTNode &args, bool testBefore, XPath2MemoryManager *memMgr)
  : XQOperator(name, args, memMgr), testBefore_(testBefore)
{
}

ASTNode *OrderComparison::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  resolveAsNodes(this, SequenceType::ZERO_OR_ONE, context);
  return this;
}

ASTNode *OrderComparison::staticTypingImpl(StaticContext *)
{
  typeAsBoolean(this, src_, VINTREL_SITE, true);
  return this;
}

Result OrderComparison::createResult(DynamicContext *, int) const
{
  return new OrderComparisonResult(this);
}

XQOperator *OrderComparison::rebuild(XPath2MemoryManager *memMgr) const
{
  return new(memMgr) OrderComparison(args_, testBefore_, memMgr);
}

Item::Ptr OrderComparison::OrderComparisonResult::getSingleResult(DynamicContext *context) const
{
  Node::Ptr left, right;
  if(!firstNodes(op_, context, left, right)) return 0;
  // ">>" is "<<" with the nodes swapped, so the two always agree.
  const bool value = op_->getTestBefore() ? left->lessThan(right, context) : right->lessThan(left, context);
  return context->getItemFactory()->createBoolean(value, context);
}
