// FunctionPosition and FunctionLast: fn:position and fn:last.
#include "ast/FunctionPosition.hpp"

#include <climits>
#include <cstdint>

#include "m_apm.h"

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "runtime/ResultImpl.hpp"

// Answers fn:position and fn:last from the dynamic context, raising an error when there is no
// context item. Both record during static typing which part of the context they depend on, and
// both turn the 64-bit count into an xs:integer through countItem. They differ in timing: the
// position is read when the result is pulled, the size as soon as createSequence is called.
const XMLCh FunctionPosition::name[] = u"position";
const unsigned int FunctionPosition::minArgs = 0;
const unsigned int FunctionPosition::maxArgs = 0;

const XMLCh FunctionLast::name[] = u"last";
const unsigned int FunctionLast::minArgs = 0;
const unsigned int FunctionLast::maxArgs = 0;

namespace {

// A position or size as an xs:integer: they are 64-bit counts.
Item::Ptr countItem(uint64_t count, DynamicContext *context)
{
  // Counts up to INT_MAX take the plain int path; a larger one, such as 3000000000, would not fit
  // and goes through MAPM.
  if(count <= static_cast<uint64_t>(INT_MAX))
    return context->getItemFactory()->createInteger(static_cast<int>(count), context);
  return context->getItemFactory()->createInteger(MAPM(static_cast<unsigned long long>(count)), context);
}

// A result of exactly one item that delivers it through nextOrTail and then replaces itself with
// an empty tail.
class FunctionPositionResult : public ResultImpl
{
public:
  explicit FunctionPositionResult(const LocationInfo *location) : ResultImpl(location) {}

  Item::Ptr nextOrTail(Result &tail, DynamicContext *context) override
  {
    if(context->getContextItem().isNull()) VINTREL_RAISE(PositionUndefinedContextItem, this);
    // Computed into a local before the tail is replaced, since no member may be touched once this
    // object is gone.
    Item::Ptr position = countItem(context->getContextPosition(), context);
    tail = Result(0); // deletes this
    return position;
  }
};

}

FunctionPosition::FunctionPosition(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "empty()", args, memMgr)
{
}

ASTNode *FunctionPosition::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  src_.getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 1, 1);
  // The call has no arguments that could show the dependency, so it is recorded here by hand.
  src_.contextPositionUsed(true);
  return calculateSRCForArguments(context);
}

Result FunctionPosition::createResult(DynamicContext *, int) const
{
  return new FunctionPositionResult(this);
}

Sequence FunctionPosition::createSequence(DynamicContext *context, int) const
{
  return createResult(context)->toSequence(context);
}

FunctionLast::FunctionLast(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "empty()", args, memMgr)
{
}

ASTNode *FunctionLast::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  src_.getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 1, 1);
  // Marks the need for the context size, which is a separate property from the position used
  // above.
  src_.contextSizeUsed(true);
  return calculateSRCForArguments(context);
}

Sequence FunctionLast::createSequence(DynamicContext *context, int) const
{
  // Without a context item the size has no meaning, so the check comes before it is read.
  if(context->getContextItem().isNull()) VINTREL_RAISE(LastUndefinedContextItem, this);
  return Sequence(countItem(context->getContextSize(), context), context->getMemoryManager());
}
