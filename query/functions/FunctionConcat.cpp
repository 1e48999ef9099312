// FunctionConcat: fn:concat.
#include "functions/FunctionConcat.hpp"

#include "context/DynamicContext.hpp"
#include "functions/FunctionSupport.hpp"

using namespace FunctionSupport;

// Joins the string values of its arguments, in order, in one buffer.
const XMLCh FunctionConcat::name[] = u"concat";
const unsigned int FunctionConcat::minArgs = 2;
const unsigned int FunctionConcat::maxArgs = XQFunction::UNLIMITED;

FunctionConcat::FunctionConcat(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(name, minArgs, maxArgs, "anyAtomicType?", args, memMgr)
{
  src_.getStaticType() = StaticType(StaticType::STRING_TYPE, 1, 1);
}

Sequence FunctionConcat::createSequence(DynamicContext *context, int) const
{
  xercesc::XMLBuffer result(BUFFER_SIZE);
  for(size_t i = 1; i <= getNumArgs(); ++i) {
    Item::Ptr item = firstItem(this, i, context);
    // An empty argument adds nothing: fn:concat("a", (), "b") is "ab". If all are empty the result
    // is still one string, of length zero, as the static type promises.
    if(item.notNull()) result.append(item->asString(context));
  }
  return stringResult(result.getRawBuffer(), context);
}
