// FunctionStringJoin: fn:string-join.
#include "functions/FunctionStringJoin.hpp"

#include "context/DynamicContext.hpp"
#include "functions/FunctionSupport.hpp"

using namespace FunctionSupport;

// Builds one string from the items of argument 1 and the separator of argument 2 in a growing
// buffer, then wraps it as a new string item. An empty sequence leaves the buffer empty and so
// still gives one zero-length string, which agrees with the static type of exactly one string.
const XMLCh FunctionStringJoin::name[] = u"string-join";
const unsigned int FunctionStringJoin::minArgs = 2;
const unsigned int FunctionStringJoin::maxArgs = 2;

FunctionStringJoin::FunctionStringJoin(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(name, minArgs, maxArgs, "string*, string", args, memMgr)
{
  src_.getStaticType() = StaticType(StaticType::STRING_TYPE, 1, 1);
}

Sequence FunctionStringJoin::createSequence(DynamicContext *context, int) const
{
  Sequence items = getParamNumber(1, context)->toSequence(context);
  const XMLCh *separator = stringArg(this, 2, context);
  xercesc::XMLBuffer result(BUFFER_SIZE, context->getMemoryManager());
  for(Sequence::const_iterator i = items.begin(); i != items.end(); ++i) {
    // The separator goes before each item but the first: "a", "b", "c" with "-" gives "a-b-c", and
    // a single item gets none.
    if(i != items.begin()) result.append(separator);
    result.append((*i)->asString(context));
  }
  return stringResult(result.getRawBuffer(), context);
}
