// FunctionString: fn:string and the string value of an item.
#include "functions/FunctionString.hpp"

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATStringOrDerived.hpp"
#include "items/Node.hpp"

const XMLCh FunctionString::name[] = u"string";
const unsigned int FunctionString::minArgs = 0;
const unsigned int FunctionString::maxArgs = 1;

FunctionString::FunctionString(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "item()?", args, memMgr)
{
}

ASTNode *FunctionString::staticResolution(StaticContext *context)
{
  return resolveArguments(context);
}

ASTNode *FunctionString::staticTypingImpl(StaticContext *context)
{
  _src.clear();
  _src.getStaticType() = StaticType(StaticType::STRING_TYPE, 1, 1);
  // Without an argument the call reads the context item itself.
  if(getNumArgs() == 0) _src.contextItemUsed(true);
  return calculateSRCForArguments(context);
}

Sequence FunctionString::createSequence(DynamicContext *context, int) const
{
  Item::Ptr item;
  if(getNumArgs() == 0) {
    item = context->getContextItem();
    if(item.isNull())
      throw DynamicErrorException(u"FunctionString::createSequence",
                                  u"It is an error for the context item to be undefined when using it [err:XPDY0002]",
                                  this, __FILE__, __LINE__);
  }
  else {
    Result arg = getParamNumber(1, context);
    item = arg->next(context);
  }
  return Sequence(string_item(item, context), context->getMemoryManager());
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
  return context->getItemFactory()->createString(string(item, context), context);
}
