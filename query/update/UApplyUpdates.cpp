// UApplyUpdates: resolution, the removal of a wrapper around a body that
// changes nothing, and the application of the body's updates.
#include "update/UApplyUpdates.hpp"

#include <memory>

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "runtime/Result.hpp"
#include "context/UpdateFactory.hpp"

// Applies an updating body's changes as a side effect of pulling its result. Static resolution
// records the revalidation mode, static typing decides whether the wrapper stays, and
// createResult() defers the work to an ApplyUpdatesResult, whose pull has the body build its
// complete list before apply() runs. UTransform calls the static apply() as well, with a list it
// has checked itself.
UApplyUpdates::UApplyUpdates(ASTNode *expr, XPath2MemoryManager *memMgr)
  : UApplyUpdates(expr, DocumentCache::VALIDATION_SKIP, memMgr)
{
}

UApplyUpdates::UApplyUpdates(ASTNode *expr, DocumentCache::ValidationMode valMode, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(UAPPLY_UPDATES, memMgr), expr_(expr), valMode_(valMode)
{
}

ASTNode *UApplyUpdates::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  expr_ = expr_->staticResolution(context);
  // Replaces the mode the constructor set; copy() passes the current mode on, so a copy of a
  // resolved node keeps it.
  valMode_ = context->getRevalidationMode();
  return this;
}

ASTNode *UApplyUpdates::staticTypingImpl(StaticContext *)
{
  src_.clear();
  src_.add(expr_->getStaticAnalysis());
  if(!expr_->getStaticAnalysis().isUpdating()) return substitute(expr_);
  // The changes are made when the result is pulled, so an enclosing expression must not see this
  // node as updating.
  src_.updating(false);
  return this;
}

Result UApplyUpdates::createResult(DynamicContext *, int) const
{
  return new ApplyUpdatesResult(this);
}

void UApplyUpdates::apply(const PendingUpdateList &pul, DocumentCache::ValidationMode valMode,
                          DynamicContext *context)
{
  if(pul.empty()) return;
  std::unique_ptr<UpdateFactory> factory(context->createUpdateFactory());
  factory->applyUpdates(pul, context, valMode);
}

ApplyUpdatesResult::ApplyUpdatesResult(const UApplyUpdates *ast) : ResultImpl(ast), ast_(ast)
{
}

Item::Ptr ApplyUpdatesResult::nextOrTail(Result &tail, DynamicContext *context)
{
  UApplyUpdates::apply(ast_->getExpression()->createUpdateList(context), ast_->getRevalidationMode(), context);
  // No item and no tail end the sequence, so the list is applied once per result.
  tail = 0;
  return 0;
}

// ------------------------------------------------------------ passes

VINTREL_WALK_EXPRESSION(UApplyUpdates)

ASTNode *UApplyUpdates::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  UApplyUpdates *result = new(mm) UApplyUpdates(getExpression(), getRevalidationMode(), mm);
  return finishCopy(result, context);
}

