// XQOrderingChange: resolution under the chosen ordering; otherwise its
// operand's analysis and value unchanged.
#include "ast/XQOrderingChange.hpp"

#include "ast/ExpressionDepth.hpp"
#include "context/ContextHelpers.hpp"
#include "optimizer/ASTCopier.hpp"
#include "optimizer/ASTReleaser.hpp"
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
// The default walk over this kind's children (ASTVisitor), its copy
// (ASTCopier) and its release (ASTReleaser).

ASTNode *ASTVisitor::optimizeOrderingChange(XQOrderingChange *item)
{
  item->setExpr(optimize(item->getExpr()));
  return item;
}

ASTNode *ASTCopier::optimizeOrderingChange(XQOrderingChange *item)
{
  XQOrderingChange *result = new(mm_) XQOrderingChange(item->getOrderingValue(), item->getExpr(), mm_);
  ASTVisitor::optimizeOrderingChange(result);
  return finish(result, item);
}

VINTREL_RELEASE_PLAIN(OrderingChange, XQOrderingChange)
