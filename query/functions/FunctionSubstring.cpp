// FunctionSubstring: fn:substring.
#include "functions/FunctionSubstring.hpp"

#include "m_apm.h"

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/ATDoubleOrDerived.hpp"
#include "items/ATStringOrDerived.hpp"

using namespace FunctionSupport;

const XMLCh FunctionSubstring::name[] = u"substring";
const unsigned int FunctionSubstring::minArgs = 2;
const unsigned int FunctionSubstring::maxArgs = 3;

FunctionSubstring::FunctionSubstring(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(name, minArgs, maxArgs, "string?, double, double", args, memMgr)
{
  src_.getStaticType() = StaticType(StaticType::STRING_TYPE, 1, 1);
}

Sequence FunctionSubstring::createSequence(DynamicContext *context, int) const
{
  Item::Ptr subject = firstItem(this, 1, context);
  if(subject.isNull()) return stringResult(u"", context);
  const ATStringOrDerived *string = static_cast<const ATStringOrDerived *>(subject.get());
  Numeric::Ptr start(static_cast<const Numeric *>(firstItem(this, 2, context).get()));
  Numeric::Ptr length;
  if(getNumArgs() > 2)
    length = static_cast<const Numeric *>(firstItem(this, 3, context).get());
  else {
    // Without a length every character from the rounded start on is kept:
    // a start before the first character counts from the first, so that
    // the string's length in code units always reaches its end. A NaN
    // start keeps nothing (it compares false with 1).
    const Numeric::Ptr one = context->getItemFactory()->createDouble(MAPM(1), context);
    if(start->round(context)->lessThan(one, context)) start = one;
    length = context->getItemFactory()->createDouble(MAPM(static_cast<int>(string->getLength())), context);
  }
  return Sequence(string->substring(start, length, context), context->getMemoryManager());
}
