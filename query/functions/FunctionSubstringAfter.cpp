// FunctionSubstringAfter: fn:substring-after.
#include "functions/FunctionSubstringAfter.hpp"

#include "context/DynamicContext.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/ATStringOrDerived.hpp"
#include "exceptions/ErrorTable.hpp"

using namespace FunctionSupport;

// Reads both strings as string items, picks the collation and lets the subject item do the search.
// An empty argument arrives as a zero-length string item, so neither pointer needs a null test
// before it is used.
const XMLCh FunctionSubstringAfter::name[] = u"substring-after";
const unsigned int FunctionSubstringAfter::minArgs = 2;
const unsigned int FunctionSubstringAfter::maxArgs = 3;

FunctionSubstringAfter::FunctionSubstringAfter(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(name, minArgs, maxArgs, "string?,string?,string", args, memMgr)
{
  // Exactly one string, also where an argument is empty.
  src_.getStaticType() = StaticType(StaticType::STRING_TYPE, 1, 1);
}

Sequence FunctionSubstringAfter::createSequence(DynamicContext *context, int) const
{
  ATStringOrDerived::Ptr subject = stringItemArg(this, 1, context), search = stringItemArg(this, 2, context);
  // Chosen whatever the strings are.
  Collation *collation = optionalCollationArg(this, context, VINTREL_SITE);
  // The subject's own method searches and cuts; this class settles just the operands and the
  // collation.
  return Sequence(subject->substringAfter(search, collation, context), context->getMemoryManager());
}
