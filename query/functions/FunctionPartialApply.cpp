// fn:partial-apply, fn:function-arity and fn:function-name.
#include "functions/FunctionPartialApply.hpp"

#include <climits>

#include <xercesc/framework/XMLBuffer.hpp>

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "items/FunctionRef.hpp"
#include "items/Numeric.hpp"
#include "m_apm.h"

// Implements three functions that take a function item as first argument and do their work through
// FunctionRef. Partial application computes a narrower function type during static typing and, at
// run time, turns the optional third argument into a position before the item binds the value. The
// other two declare a fixed result type and read one property of the item. The unchecked casts to
// FunctionRef and Numeric rely on the argument types named in the signature strings of the
// constructors.
const XMLCh FunctionPartialApply::name[] = u"partial-apply";
const unsigned int FunctionPartialApply::minArgs = 2;
const unsigned int FunctionPartialApply::maxArgs = 3;
const XMLCh FunctionFunctionArity::name[] = u"function-arity";
const unsigned int FunctionFunctionArity::minArgs = 1;
const unsigned int FunctionFunctionArity::maxArgs = 1;
const XMLCh FunctionFunctionName::name[] = u"function-name";
const unsigned int FunctionFunctionName::minArgs = 1;
const unsigned int FunctionFunctionName::maxArgs = 1;

FunctionPartialApply::FunctionPartialApply(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "function(),item()*,integer", args, memMgr)
{
}

ASTNode *FunctionPartialApply::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  // Comes first because the code below reads the static type of the first argument.
  calculateSRCForArguments(context);
  const StaticType &function = args_[0]->getStaticAnalysis().getStaticType();
  const StaticType *returnType = function.getReturnType();
  // Without a known return type nothing can be said about the new item's signature, so the result
  // is typed as exactly one function item of any kind.
  if(returnType == 0) {
    src_.getStaticType() = StaticType(StaticType::FUNCTION_TYPE, 1, 1);
    return this;
  }
  // A function that can take no argument at all has nothing to bind, so the error is raised before
  // the query runs.
  if(function.getMaxArgs() == 0) {
    xercesc::XMLBuffer buf;
    buf.set(u"The function item argument to fn:partial-apply() must accept one or more arguments - the expression "
            u"has a static type of ");
    function.typeToBuf(buf);
    VINTREL_RAISE_TEXT(PartialApplyArity, buf.getRawBuffer(), this);
  }
  // One argument is used up, so a type taking 1 to 3 arguments becomes one taking 0 to 2. A
  // minimum of 0 stays 0, since subtracting from an unsigned zero would wrap to a huge count.
  const uint32_t minArgs = function.getMinArgs() > 0 ? function.getMinArgs() - 1 : 0;
  const uint32_t maxArgs = function.getMaxArgs() > 0 ? function.getMaxArgs() - 1 : 0;
  src_.getStaticType() = StaticType(getMemoryManager(), minArgs, maxArgs, *returnType, 1, 1);
  return this;
}

Result FunctionPartialApply::createResult(DynamicContext *context, int) const
{
  // Counted from 1. A number beyond the int range is too large for any
  // function item; the arity check of the item reports it.
  unsigned int argumentNumber = 1;
  if(args_.size() == 3) {
    Item::Ptr item = FunctionSupport::firstItem(this, 3, context);
    const Numeric *number = static_cast<const Numeric *>(item.get());
    // The range checks use the arbitrary-precision value, because a large xs:integer would not fit
    // the int that asInt returns.
    const MAPM &value = number->asMAPM();
    if(value < MAPM(1)) VINTREL_RAISE(PartialApplyNumberBelowOne, this);
    // A 3 stays 3, while 5000000000 becomes 2147483648, one more than INT_MAX, which still fits an
    // unsigned int.
    argumentNumber = value > MAPM(INT_MAX) ? static_cast<unsigned int>(INT_MAX) + 1u
                                           : static_cast<unsigned int>(number->asInt());
  }
  // Read after the number, so a position below one is reported before the function item is
  // evaluated.
  Item::Ptr function = FunctionSupport::firstItem(this, 1, context);
  const FunctionRef *ref = static_cast<const FunctionRef *>(function.get());
  // The second argument is handed over as a Result, without being read here, so it may be a
  // sequence of any length.
  return Result(Item::Ptr(ref->partialApply(getParamNumber(2, context), argumentNumber, context, this)));
}

Sequence FunctionPartialApply::createSequence(DynamicContext *context, int flags) const
{
  return createResult(context, flags)->toSequence(context);
}

FunctionFunctionArity::FunctionFunctionArity(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "function()", args, memMgr)
{
}

ASTNode *FunctionFunctionArity::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  src_.getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 1, 1);
  return calculateSRCForArguments(context);
}

Sequence FunctionFunctionArity::createSequence(DynamicContext *context, int) const
{
  Item::Ptr function = FunctionSupport::firstItem(this, 1, context);
  // The count is that of the item as it stands, so an argument already bound by partial
  // application is no longer included.
  const size_t arity = static_cast<const FunctionRef *>(function.get())->getNumArgs();
  return Sequence(context->getItemFactory()->createInteger(static_cast<int>(arity), context),
                  context->getMemoryManager());
}

FunctionFunctionName::FunctionFunctionName(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "function()", args, memMgr)
{
}

ASTNode *FunctionFunctionName::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  // Zero or one, because an anonymous function has no name and yields the empty sequence.
  src_.getStaticType() = StaticType(StaticType::QNAME_TYPE, 0, 1);
  return calculateSRCForArguments(context);
}

Sequence FunctionFunctionName::createSequence(DynamicContext *context, int) const
{
  Item::Ptr function = FunctionSupport::firstItem(this, 1, context);
  RefCountPointer<const ATQNameOrDerived> qname = static_cast<const FunctionRef *>(function.get())->getName(context);
  if(qname.isNull()) return Sequence(context->getMemoryManager());
  return Sequence(qname, context->getMemoryManager());
}
