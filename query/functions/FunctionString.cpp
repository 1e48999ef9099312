// FunctionString: fn:string and the string value of an item.
#include "ast/FunctionString.hpp"

#include "ast/XQContextItem.hpp"
#include "ast/XQTreatAs.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "items/ATStringOrDerived.hpp"
#include "items/Node.hpp"

const XMLCh FunctionString::name[] = u"string";
const unsigned int FunctionString::minArgs = 0;
const unsigned int FunctionString::maxArgs = 1;

FunctionString::FunctionString(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "item()?", args, memMgr)
{
  answersOneItem();
}

ASTNode *FunctionString::staticResolution(StaticContext *context)
{
  // fn:string() is fn:string(.).
  if(getNumArgs() == 0) {
    XQContextItem *contextItem = new(context->getMemoryManager()) XQContextItem(context->getMemoryManager());
    contextItem->setLocationInfo(this);
    args_.push_back(contextItem);
  }
  return resolveArguments(context);
}

ASTNode *FunctionString::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  src_.getStaticType() = StaticType(StaticType::STRING_TYPE, 1, 1);
  return calculateSRCForArguments(context);
}

Sequence FunctionString::createSequence(DynamicContext *context, int) const
{
  return Sequence(createItem(context), context->getMemoryManager());
}

Item::Ptr FunctionString::createItem(DynamicContext *context) const
{
  return string_item(argument(context), context);
}

bool FunctionString::isCall(const ASTNode *arg)
{
  return arg->getType() == ASTNode::FUNCTION && static_cast<const XQFunction *>(arg)->getFunctionName() == name;
}

const XMLCh *FunctionString::stringWithoutItem(DynamicContext *context, Item::Ptr &owner) const
{
  owner = argument(context);
  return string(owner, context);
}

Item::Ptr FunctionString::argument(DynamicContext *context) const
{
  // The argument is read without the check of the parameter type that
  // the function conversion wraps it in (a copy of the call has its own
  // copy of the type): no item or one is taken at once, and a second sends
  // the call through the check, which raises its error.
  if(args_[0]->getType() == ASTNode::TREAT_AS) {
    const XQTreatAs *treat = static_cast<const XQTreatAs *>(args_[0]);
    if(treat->getSequenceType() == getParamTypes()[0] && treat->getFuncConvert() == 0) {
      Result values = treat->getExpression()->createResult(context);
      const Item::Ptr item = values->next(context);
      if(item.isNull() || values->next(context).isNull()) return item;
    }
  }
  return getParamNumber(1, context)->next(context);
}

const XMLCh *FunctionString::string(const Item::Ptr &item, DynamicContext *context)
{
  if(item.isNull()) return u"";
  if(item->isNode()) return static_cast<const Node *>(item.get())->dmStringValue(context);
  if(item->isAtomicValue()) return item->asString(context);
  return u"";
}

Item::Ptr FunctionString::string_item(const Item::Ptr &item, DynamicContext *context)
{
  // A node's string value is its document's text (or text made for this
  // call): the string reads it there, holding the node.
  if(item.notNull() && item->isNode())
    return context->getItemFactory()->createString(string(item, context), item.get(), context);
  return context->getItemFactory()->createString(string(item, context), context);
}
