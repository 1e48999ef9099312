// FunctionEndsWith: fn:ends-with.
#include "functions/FunctionEndsWith.hpp"

#include "context/Collation.hpp"
#include "context/DynamicContext.hpp"
#include "functions/FunctionSupport.hpp"
#include "memory/XPath2Utils.hpp"
#include "exceptions/ErrorTable.hpp"

using namespace FunctionSupport;

// Decides whether one string ends with another, settling an empty suffix or subject before a
// collation is looked up. After that the tails are compared backwards, and the first unequal pair
// gives false.
const XMLCh FunctionEndsWith::name[] = u"ends-with";
const unsigned int FunctionEndsWith::minArgs = 2;
const unsigned int FunctionEndsWith::maxArgs = 3;

FunctionEndsWith::FunctionEndsWith(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(name, minArgs, maxArgs, "string?,string?,string", args, memMgr)
{
  src_.getStaticType() = StaticType(StaticType::BOOLEAN_TYPE, 1, 1);
}

Sequence FunctionEndsWith::createSequence(DynamicContext *context, int) const
{
  const XMLCh *subject = stringArg(this, 1, context), *suffix = stringArg(this, 2, context);
  // This check must come first: an empty suffix gives true even for an empty subject, which the
  // next line alone would answer with false.
  if(*suffix == 0) return booleanResult(true, context);
  if(*subject == 0) return booleanResult(false, context);
  Collation *collation = optionalCollationArg(this, context, VINTREL_SITE);
  // Both index the last unit, so i < j means the suffix is longer. "cab" and "ab" give 2 and 1,
  // and two pairs are compared.
  int i = XPath2Utils::intStrlen(subject) - 1, j = XPath2Utils::intStrlen(suffix) - 1;
  if(i < j) return booleanResult(false, context);
  // Unit by unit from the end, each unit compared as a string of its own.
  for(; j >= 0; --i, --j) {
    const XMLCh a[2] = {subject[i], 0}, b[2] = {suffix[j], 0};
    if(collation->compare(a, b) != 0) return booleanResult(false, context);
  }
  return booleanResult(true, context);
}
