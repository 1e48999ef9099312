// FunctionCodepointEqual: fn:codepoint-equal.
#include "functions/FunctionCodepointEqual.hpp"

#include "context/Collation.hpp"
#include "context/CollationImpl.hpp"
#include "context/DynamicContext.hpp"
#include "functions/FunctionSupport.hpp"

using namespace FunctionSupport;

// Compares two optional strings through the codepoint collation. Static resolution looks the
// collation up and stores it in the node, and evaluation uses the stored pointer without testing
// it, so a node must be resolved or built with a collation before it is evaluated.
const XMLCh FunctionCodepointEqual::name[] = u"codepoint-equal";
const unsigned int FunctionCodepointEqual::minArgs = 2;
const unsigned int FunctionCodepointEqual::maxArgs = 2;

// The collation stays null until staticResolution sets it.
FunctionCodepointEqual::FunctionCodepointEqual(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : FunctionCodepointEqual(0, args, memMgr)
{
}

FunctionCodepointEqual::FunctionCodepointEqual(Collation *collation, const VectorOfASTNode &args,
                                               XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "string?,string?", args, memMgr), collation_(collation)
{
}

ASTNode *FunctionCodepointEqual::staticResolution(StaticContext *context)
{
  collation_ = context->getCollation(CodepointCollation::getCodepointCollationName(), this);
  return resolveArguments(context);
}

ASTNode *FunctionCodepointEqual::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  // The minimum is 0 because an empty argument on either side gives an empty result, not false.
  src_.getStaticType() = StaticType(StaticType::BOOLEAN_TYPE, 0, 1);
  return calculateSRCForArguments(context);
}

Sequence FunctionCodepointEqual::createSequence(DynamicContext *context, int) const
{
  // Both arguments are read before either is tested, so an error in the second is raised even when
  // the first is empty.
  Item::Ptr first = firstItem(this, 1, context), second = firstItem(this, 2, context);
  if(first.isNull() || second.isNull()) return Sequence(context->getMemoryManager());
  return booleanResult(collation_->compare(first->asString(context), second->asString(context)) == 0, context);
}
