// FunctionSubstringBefore: fn:substring-before.
#include "functions/FunctionSubstringBefore.hpp"

#include "context/DynamicContext.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/ATStringOrDerived.hpp"
#include "exceptions/ErrorTable.hpp"

using namespace FunctionSupport;

// Reads both strings as string items and lets the subject item search for the second under the
// chosen collation. A zero-length search string is answered beforehand, without a collation or a
// search.
const XMLCh FunctionSubstringBefore::name[] = u"substring-before";
const unsigned int FunctionSubstringBefore::minArgs = 2;
const unsigned int FunctionSubstringBefore::maxArgs = 3;

FunctionSubstringBefore::FunctionSubstringBefore(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(name, minArgs, maxArgs, "string?,string?,string", args, memMgr)
{
  src_.getStaticType() = StaticType(StaticType::STRING_TYPE, 1, 1);
}

Sequence FunctionSubstringBefore::createSequence(DynamicContext *context, int) const
{
  ATStringOrDerived::Ptr subject = stringItemArg(this, 1, context), search = stringItemArg(this, 2, context);
  // Nothing precedes an empty match, so the result is the zero-length string; the search item
  // already is one and is returned itself. An empty second argument ends here too, since it is
  // read as a zero-length string.
  if(search->getLength() == 0) return Sequence(search, context->getMemoryManager());
  Collation *collation = optionalCollationArg(this, context, VINTREL_SITE);
  return Sequence(subject->substringBefore(search, collation, context), context->getMemoryManager());
}
