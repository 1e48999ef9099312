// FunctionDefaultCollation: fn:default-collation.
#include "functions/FunctionDefaultCollation.hpp"

#include "context/Collation.hpp"
#include "context/CollationImpl.hpp"
#include "context/DynamicContext.hpp"
#include "functions/FunctionSupport.hpp"

// Reads the default collation from the dynamic context at evaluation time and returns its name as
// a single string.
const XMLCh FunctionDefaultCollation::name[] = u"default-collation";
const unsigned int FunctionDefaultCollation::minArgs = 0;
const unsigned int FunctionDefaultCollation::maxArgs = 0;

FunctionDefaultCollation::FunctionDefaultCollation(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(name, minArgs, maxArgs, "empty()", args, memMgr)
{
  // Exactly one string holds in both cases, because createSequence puts the codepoint collation's
  // name in place of a null collation and so never returns an empty sequence.
  src_.getStaticType() = StaticType(StaticType::STRING_TYPE, 1, 1);
}

Sequence FunctionDefaultCollation::createSequence(DynamicContext *context, int) const
{
  Collation *collation = context->getDefaultCollation(this);
  return FunctionSupport::stringResult(
    collation != 0 ? collation->getCollationName() : CodepointCollation::getCodepointCollationName(), context);
}
