// XQContextItem: typing and evaluation of "."; the structural passes of the
// kind at the end.
#include "ast/XQContextItem.hpp"

#include "ast/ASTWalker.hpp"
#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "exceptions/ErrorTable.hpp"

namespace {


}

// Evaluates the context item in two stages. Typing checks that the static context declares one and
// takes over its type; the result object looks the item up in the dynamic context only when asked
// for it. Both stages raise the same error when there is none.
XQContextItem::XQContextItem(XPath2MemoryManager *memMgr) : ASTNodeImpl(CONTEXT_ITEM, memMgr)
{
}

void XQContextItem::checkContextItemType(const StaticContext *context, const LocationInfo *location)
{
  if(context != 0 && !context->getContextItemType().containsType(StaticType::ITEM_TYPE))
    VINTREL_RAISE(ContextItemUndefined, location);
}

ASTNode *XQContextItem::staticResolution(StaticContext *)
{
  return this;
}

ASTNode *XQContextItem::staticTypingImpl(StaticContext *context)
{
  // Without a static context there is no type to take; returning before the clear leaves src_ as
  // it was.
  if(context == 0) return this;
  src_.clear();
  checkContextItemType(context, this);
  src_.setProperties(0x7F);
  src_.getStaticType() = context->getContextItemType();
  // The value is one item, whatever cardinality the declared type carries.
  src_.getStaticType().setCardinality(1, 1);
  src_.contextItemUsed(true);
  return this;
}

Result XQContextItem::createResult(DynamicContext *, int) const
{
  return new ContextItemResult(this);
}

ContextItemResult::ContextItemResult(const LocationInfo *location) : SingleResult(location)
{
}

Item::Ptr ContextItemResult::getSingleResult(DynamicContext *context) const
{
  Item::Ptr item = context->getContextItem();
  // Typing skips its check for a null context, so absence is tested here as well.
  if(item.isNull())
    VINTREL_RAISE(ContextItemUndefined, this);
  return item;
}

// ------------------------------------------------------- structural passes

void XQContextItem::walkChildren(ASTWalker &walker)
{
}

ASTNode *XQContextItem::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  return finishCopy(new(mm) XQContextItem(mm), context);
}
