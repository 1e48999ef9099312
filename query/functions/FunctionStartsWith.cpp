// FunctionStartsWith: fn:starts-with.
#include "functions/FunctionStartsWith.hpp"

#include "context/Collation.hpp"
#include "context/DynamicContext.hpp"
#include "functions/FunctionSupport.hpp"
#include "memory/XPath2Utils.hpp"
#include "exceptions/ErrorTable.hpp"

using namespace FunctionSupport;

const XMLCh FunctionStartsWith::name[] = u"starts-with";
const unsigned int FunctionStartsWith::minArgs = 2;
const unsigned int FunctionStartsWith::maxArgs = 3;

FunctionStartsWith::FunctionStartsWith(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(name, minArgs, maxArgs, "string?, string?, string", args, memMgr)
{
  src_.getStaticType() = StaticType(StaticType::BOOLEAN_TYPE, 1, 1);
}

Sequence FunctionStartsWith::createSequence(DynamicContext *context, int) const
{
  const XMLCh *subject = stringArg(this, 1, context), *prefix = stringArg(this, 2, context);
  // The strings alone decide these two without a collation.
  if(*prefix == 0) return booleanResult(true, context);
  if(*subject == 0) return booleanResult(false, context);
  Collation *collation = optionalCollationArg(this, context, VINTREL_SITE);
  const unsigned int n = XPath2Utils::uintStrlen(subject), m = XPath2Utils::uintStrlen(prefix);
  if(n < m) return booleanResult(false, context);
  const XMLCh *head = XPath2Utils::subString(subject, 0, m, context->getMemoryManager());
  return booleanResult(collation->compare(head, prefix) == 0, context);
}
