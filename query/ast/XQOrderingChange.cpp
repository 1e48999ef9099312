// XQOrderingChange: resolution under the chosen ordering; otherwise its
// operand's analysis and value unchanged.
#include "ast/XQOrderingChange.hpp"

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "context/ContextHelpers.hpp"
#include "memory/XPath2MemoryManager.hpp"

XQOrderingChange::XQOrderingChange(StaticContext::NodeSetOrdering ordering, ASTNode *expr,
                                   XPath2MemoryManager *memMgr)
  : ASTNodeImpl(ORDERING_CHANGE, memMgr), ordering_(ordering), expr_(expr)
{
}

ASTNode *XQOrderingChange::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  AutoNodeSetOrderingReset orderReset(context, ordering_);
  expr_ = expr_->staticResolution(context);
  return this;
}

ASTNode *XQOrderingChange::staticTypingImpl(StaticContext *)
{
  src_.clear();
  src_.copy(expr_->getStaticAnalysis());
  return this;
}

Result XQOrderingChange::createResult(DynamicContext *context, int) const
{
  return expr_->createResult(context, 0);
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

void XQOrderingChange::walkChildren(ASTWalker &walker)
{
  setExpr(walker.walk(getExpr()));
}

ASTNode *XQOrderingChange::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  XQOrderingChange *result = new(mm) XQOrderingChange(getOrderingValue(), getExpr(), mm);
  return finishCopy(result, context);
}

