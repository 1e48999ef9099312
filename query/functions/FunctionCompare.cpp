// FunctionCompare: fn:compare.
#include "functions/FunctionCompare.hpp"

#include "context/Collation.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "exceptions/ErrorTable.hpp"

using namespace FunctionSupport;

// Orders two optional strings by a collation and returns the collation's answer as an integer. The
// collation is the one named by argument 3, else the context's default, else the codepoint
// collation.
const XMLCh FunctionCompare::name[] = u"compare";
const unsigned int FunctionCompare::minArgs = 2;
const unsigned int FunctionCompare::maxArgs = 3;

FunctionCompare::FunctionCompare(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(name, minArgs, maxArgs, "string?,string?,string", args, memMgr)
{
  // The minimum is 0 for the case of an empty string argument.
  src_.getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 0, 1);
}

Sequence FunctionCompare::createSequence(DynamicContext *context, int) const
{
  Item::Ptr first = firstItem(this, 1, context), second = firstItem(this, 2, context);
  // Leaves before any collation is looked up, so a bad collation name raises no error here when
  // either string is empty.
  if(first.isNull() || second.isNull()) return Sequence(context->getMemoryManager());

  Collation *collation;
  if(getNumArgs() > 2) {
    // A collation named by the caller but not found is an error; only the two-argument form falls
    // back to another one.
    collation = collationArg(this, 3, context, VINTREL_SITE, VintrelError::CompareInvalidCollation);
    if(collation == 0)
      VINTREL_RAISE(CollationUnavailable, this);
  }
  else {
    collation = context->getDefaultCollation(this);
    if(collation == 0) collation = codepointCollation(this, context);
  }
  // The collation's answer as it is, not reduced to -1, 0 or 1.
  const int order = collation->compare(first->asString(context), second->asString(context));
  return Sequence(context->getItemFactory()->createInteger(order, context), context->getMemoryManager());
}
