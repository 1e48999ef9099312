// UDelete: the nodes to delete are checked to be nodes, any number of them.
#include "update/UDelete.hpp"

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "context/DynamicContext.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"
#include "runtime/PendingUpdateList.hpp"
#include "update/UpdateSupport.hpp"

// Collects deletions without touching a node: static resolution puts a node check around the
// operand, typing marks the expression as updating, and createUpdateList() turns the checked nodes
// into entries.
UDelete::UDelete(ASTNode *expr, XPath2MemoryManager *memMgr) : ASTNodeImpl(UDELETE, memMgr), expr_(expr)
{
}

ASTNode *UDelete::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  // The check is wrapped around the operand first and then resolved together with it; zero to many
  // lets an empty operand through.
  expr_ = UpdateSupport::treatAs(expr_, SequenceType::ItemType::ANY_NODE_TEST, SequenceType::ZERO_TO_MANY,
                                 u"err:XUTY0007", this, context)
            ->staticResolution(context);
  return this;
}

ASTNode *UDelete::staticTypingImpl(StaticContext *)
{
  src_.clear();
  UpdateSupport::addOperand(src_, expr_, VintrelError::DeleteTargetUpdating, VINTREL_SITE, this);
  src_.updating(true);
  return this;
}

Result UDelete::createResult(DynamicContext *, int) const
{
  return Result();
}

PendingUpdateList UDelete::createUpdateList(DynamicContext *context) const
{
  PendingUpdateList list;
  Result nodes = expr_->createResult(context, 0);
  // The cast to Node rests on the node check added in staticResolution(). Entries follow the
  // operand's order and duplicates are not filtered here: (a, b, a) makes three addUpdate() calls.
  for(Item::Ptr item = nodes->next(context); item.notNull(); item = nodes->next(context))
    list.addUpdate(PendingUpdate(PendingUpdate::DELETE, static_cast<const Node *>(item.get()), this));
  return list;
}

// ------------------------------------------------------------ passes

VINTREL_WALK_EXPRESSION(UDelete)

ASTNode *UDelete::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  UDelete *result = new(mm) UDelete(getExpression(), mm);
  return finishCopy(result, context);
}

