// FunctionNumber: fn:number.
#include "functions/FunctionNumber.hpp"

#include <xercesc/framework/XMLBuffer.hpp>

#include "ast/StaticType.hpp"
#include "ast/XQContextItem.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATDoubleOrDerived.hpp"
#include "items/Node.hpp"

const XMLCh FunctionNumber::name[] = u"number";
const unsigned int FunctionNumber::minArgs = 0;
const unsigned int FunctionNumber::maxArgs = 1;

FunctionNumber::FunctionNumber(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "anyAtomicType?", args, memMgr)
{
  answersOneItem();
}

ASTNode *FunctionNumber::staticResolution(StaticContext *context)
{
  // fn:number() is fn:number(.).
  if(getNumArgs() == 0) {
    XQContextItem *contextItem = new(context->getMemoryManager()) XQContextItem(context->getMemoryManager());
    contextItem->setLocationInfo(this);
    args_.push_back(contextItem);
  }
  return resolveArguments(context, false, false);
}

ASTNode *FunctionNumber::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  src_.getStaticType() = StaticType(StaticType::DOUBLE_TYPE, 1, 1);
  return calculateSRCForArguments(context, false, false);
}

Sequence FunctionNumber::createSequence(DynamicContext *context, int) const
{
  return Sequence(createItem(context), context->getMemoryManager());
}

Item::Ptr FunctionNumber::createItem(DynamicContext *context) const
{
  Item::Ptr item = getParamNumber(1, context)->next(context);
  return number(item, context, this);
}

Numeric::Ptr FunctionNumber::number(const AnyAtomicType *item, DynamicContext *context)
{
  if(item != 0) {
    try {
      return static_cast<const Numeric *>(item->castAs(AnyAtomicType::DOUBLE, 0, 0, context).get());
    }
    catch(XPath2TypeCastException &) {
    }
  }
  return context->getItemFactory()->createDouble(Numeric::NaN_string, context);
}

Numeric::Ptr FunctionNumber::number(const Item::Ptr &item, DynamicContext *context, const LocationInfo *location)
{
  static const XMLCh *const function = u"XPath1CompatConvertFunctionArgResult::next";
  if(item.isNull()) return number(static_cast<const AnyAtomicType *>(0), context);
  if(item->isNode()) {
    Sequence typed = static_cast<const Node *>(item.get())->dmTypedValue(context);
    if(typed.isEmpty()) return number(static_cast<const AnyAtomicType *>(0), context);
    if(typed.getLength() > 1)
      throw XPath2TypeMatchException(
        function, u"Sequence does not match type xs:anyAtomicType? - found more than one item [err:XPTY0004]",
        location, __FILE__, __LINE__);
    return number(static_cast<const AnyAtomicType *>(typed.first().get()), context);
  }
  if(item->isFunction()) {
    xercesc::XMLBuffer message(1023, context->getMemoryManager());
    message.set(u"Sequence does not match type (xs:anyAtomicType | node())* - found item of type ");
    item->typeToBuffer(context, message);
    message.append(u" [err:XPTY0004]");
    throw XPath2TypeMatchException(function, message.getRawBuffer(), location, __FILE__, __LINE__);
  }
  return number(static_cast<const AnyAtomicType *>(item.get()), context);
}
