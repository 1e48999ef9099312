// NodeComparison: node identity.
#include "operators/NodeComparison.hpp"
#include "ast/ExpressionDepth.hpp"

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "operators/OperatorSupport.hpp"
#include "exceptions/ErrorTable.hpp"

using namespace OperatorSupport;

// Decides whether two operands are the same node. Resolution prepares each operand as at most one
// node and typing marks the result as boolean. At run time createResult evaluates nothing; the
// operands are fetched and compared when the result object is asked for its item.
const XMLCh NodeComparison::name[] = u"is";

NodeComparison::NodeComparison(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQOperator(name, args, memMgr)
{
}

ASTNode *NodeComparison::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  resolveAsNodes(this, SequenceType::ZERO_OR_ONE, context);
  return this;
}

ASTNode *NodeComparison::staticTypingImpl(StaticContext *)
{
  typeAsBoolean(this, src_, VINTREL_SITE, true);
  return this;
}

Result NodeComparison::createResult(DynamicContext *, int) const
{
  return new NodeComparisonResult(this);
}

XQOperator *NodeComparison::rebuild(XPath2MemoryManager *memMgr) const
{
  return new(memMgr) NodeComparison(args_, memMgr);
}

Item::Ptr NodeComparison::NodeComparisonResult::getSingleResult(DynamicContext *context) const
{
  Node::Ptr left, right;
  // False here means an operand gave no node, so the answer is empty and not the boolean false.
  if(!firstNodes(op_, context, left, right)) return 0;
  return context->getItemFactory()->createBoolean(left->equals(right), context);
}
