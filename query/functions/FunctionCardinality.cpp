// The cardinality and boolean functions.
#include "ast/FunctionCardinality.hpp"

#include <memory>

#include <m_apm.h>

#include "schema/StaticType.hpp"
#include "ast/XQEffectiveBooleanValue.hpp"
#include "ast/XQLiteral.hpp"
#include "ast/XQNav.hpp"
#include "ast/XQTreatAs.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "schema/SequenceType.hpp"

using namespace FunctionSupport;

// Implements the functions that count, test or constrain the number of items, and those that yield
// booleans. They work in three ways: fn:count, fn:empty and fn:exists fold to a literal when the
// static cardinality settles the answer and otherwise evaluate; the treat functions and fn:boolean
// replace themselves with another node during static resolution; fn:not, fn:true and fn:false stay
// as calls. Static resolution therefore has to run first, and its caller has to use the node it
// returns.
#define VINTREL_FUNCTION_HEAD(Class, localName, arity, signature)               \
  const XMLCh Class::name[] = localName;                                      \
  const unsigned int Class::minArgs = arity;                                  \
  const unsigned int Class::maxArgs = arity;                                  \
  Class::Class(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)      \
    : ConstantFoldingFunction(name, minArgs, maxArgs, signature, args, memMgr)

namespace {

// Argument resolution without a document-order sort of the argument.
ASTNode *resolveUnordered(XQFunction *func, StaticContext *context)
{
  // The guard is a local, so it spans the resolveArguments call and ends with this function.
  AutoNodeSetOrderingReset unordered(context, StaticContext::ORDERING_UNORDERED);
  return func->resolveArguments(context, false, false);
}

// Whether the argument's analysis forbids a fold decided by its static
// cardinality.
bool mayFold(const ASTNode *arg)
{
  // True means that folding is allowed: the argument uses no documents or collections, and nothing
  // in its analysis forces folding off.
  const StaticAnalysis &src = arg->getStaticAnalysis();
  return !src.areDocsOrCollectionsUsed() && !src.isNoFoldingForced();
}

// A treat node over argument 1 that requires the occurrence `occurrence` of
// item() and reports a mismatch with `code`.
ASTNode *treatArgument(XQFunction *func, StaticContext *context, SequenceType::OccurrenceIndicator occurrence,
                       const XMLCh *code)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  SequenceType *type =
    new(mm) SequenceType(new(mm) SequenceType::ItemType(SequenceType::ItemType::ANY_ITEM_TEST), occurrence);
  type->setLocationInfo(func);
  // The treat node takes over the argument itself and the function lends only its location, so the
  // returned node stands in for the whole call.
  ASTNode *treat = new(mm) XQTreatAs(func->getArguments()[0], type, mm, code);
  treat->setLocationInfo(func);
  return treat->staticResolution(context);
}

// Whether argument 1 yields at least one item (pulling at most one).
bool hasItem(const XQFunction *func, DynamicContext *context)
{
  return firstItem(func, 1, context).notNull();
}

}

VINTREL_FUNCTION_HEAD(FunctionCount, u"count", 1, "item()*") {}

// The order of the items cannot change their number, so a sort of the argument would be wasted
// work.
ASTNode *FunctionCount::staticResolution(StaticContext *context)
{
  return resolveUnordered(this, context);
}

ASTNode *FunctionCount::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  src_.getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 1, 1);
  ASTNode *result = calculateSRCForArguments(context, false, false);
  // A different node coming back has already replaced this call. Without a static context there is
  // nothing to create the literal with, so the fold is skipped.
  if(result != this || context == 0) return result;
  const StaticType &argType = args_[0]->getStaticAnalysis().getStaticType();
  // The fold needs an exact count: a type of 3 to 3 items becomes the literal 3, while 0 to 1
  // leaves the counting to run time.
  if(argType.getMin() != argType.getMax() || !mayFold(args_[0])) return this;
  try {
    // This context exists only for the fold and is freed when the block ends. The count is made
    // with the static context's memory manager, and being declared later it is released before the
    // context.
    std::unique_ptr<DynamicContext> fold(context->createDynamicContext(xercesc::XMLPlatformUtils::fgMemoryManager));
    fold->setMemoryManager(context->getMemoryManager());
    Item::Ptr count = context->getMemoryManager()->createInteger(static_cast<int>(argType.getMin()));
    return XQLiteral::create(count, fold.get(), context->getMemoryManager(), this);
  }
  catch(XQException &) {
    // A fold that fails is not an error of the query; the call stays and is evaluated at run time.
    return this;
  }
}

Sequence FunctionCount::createSequence(DynamicContext *context, int) const
{
  // The result may be null, which counts as 0 items.
  Result arg = getParamNumber(1, context);
  // A result that can (a path walked on records) counts without making an
  // item each.
  const long long count = arg.isNull() ? 0 : arg->count(context);
  return Sequence(context->getItemFactory()->createInteger(MAPM(count), context),
                  context->getMemoryManager());
}

ASTNode *EmptinessFunction::staticResolution(StaticContext *context)
{
  return resolveUnordered(this, context);
}

ASTNode *EmptinessFunction::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  src_.getStaticType() = StaticType(StaticType::BOOLEAN_TYPE, 1, 1);
  ASTNode *result = calculateSRCForArguments(context, false, false);
  if(result != this || context == 0) return result;
  const StaticType &argType = args_[0]->getStaticAnalysis().getStaticType();
  // Unlike fn:count, this needs no exact number. A minimum of 1 or more proves there is an item,
  // so fn:exists folds to true and fn:empty to false; a maximum of 0 proves the reverse. A type of
  // 0 to 1 settles nothing and is left to run time.
  const bool decided = argType.getMin() != 0 || argType.getMax() == 0;
  if(!decided || !mayFold(args_[0])) return this;
  return XQLiteral::create(exists_ ? argType.getMin() != 0 : argType.getMax() == 0, context->getMemoryManager(), this);
}

Sequence EmptinessFunction::createSequence(DynamicContext *context, int) const
{
  return Sequence(createItem(context), context->getMemoryManager());
}

Item::Ptr EmptinessFunction::createItem(DynamicContext *context) const
{
  return context->getItemFactory()->createBoolean(isTrue(context), context);
}

bool EmptinessFunction::isTrue(DynamicContext *context) const
{
  // A path from a variable's node is walked to its first node, without a
  // result or an item.
  if(args_[0]->getType() == ASTNode::NAV) {
    // The answer has three states: 1 for an item found, another non-negative value for none, and a
    // negative value when the shortcut does not apply and the general test below has to decide.
    const int found = static_cast<const XQNav *>(args_[0])->hasItemFromSoleItem(context);
    // Comparing with exists_ turns one test into both functions: when no item is found, false ==
    // false makes fn:empty true and false == true makes fn:exists false.
    if(found >= 0) return (found == 1) == exists_;
  }
  return hasItem(this, context) == exists_;
}

const XMLCh FunctionEmpty::name[] = u"empty";
const unsigned int FunctionEmpty::minArgs = 1;
const unsigned int FunctionEmpty::maxArgs = 1;

FunctionEmpty::FunctionEmpty(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : EmptinessFunction(name, false, args, memMgr)
{
}

const XMLCh FunctionExists::name[] = u"exists";
const unsigned int FunctionExists::minArgs = 1;
const unsigned int FunctionExists::maxArgs = 1;

FunctionExists::FunctionExists(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : EmptinessFunction(name, true, args, memMgr)
{
}

// For functions that are only a cardinality check. Resolution returns the treat node in place of
// the call, so the check and its error belong to that node, and createSequence does no checking of
// its own.
#define VINTREL_TREAT_FUNCTION(Class, localName, occurrence, code)   \
  VINTREL_FUNCTION_HEAD(Class, localName, 1, "item()*") {}          \
  ASTNode *Class::staticResolution(StaticContext *context)          \
  {                                                                 \
    return treatArgument(this, context, occurrence, code);          \
  }                                                                 \
  Sequence Class::createSequence(DynamicContext *context, int) const \
  {                                                                 \
    return Sequence(context->getMemoryManager());                   \
  }

// The three differ only in the occurrence and the error code. An empty argument fails
// fn:exactly-one with FORG0005 and fn:one-or-more with FORG0004 but passes fn:zero-or-one; two
// items fail the first with FORG0005 and the last with FORG0003 but pass fn:one-or-more.
VINTREL_TREAT_FUNCTION(FunctionExactlyOne, u"exactly-one", SequenceType::EXACTLY_ONE, u"err:FORG0005")
VINTREL_TREAT_FUNCTION(FunctionOneOrMore, u"one-or-more", SequenceType::ONE_TO_MANY, u"err:FORG0004")
VINTREL_TREAT_FUNCTION(FunctionZeroOrOne, u"zero-or-one", SequenceType::ZERO_OR_ONE, u"err:FORG0003")

VINTREL_FUNCTION_HEAD(FunctionBoolean, u"boolean", 1, "item()*") {}

// The call is the effective boolean value of its argument and nothing more, so that node replaces
// it; the typing and evaluation methods below do no work of their own.
ASTNode *FunctionBoolean::staticResolution(StaticContext *context)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  ASTNode *ebv = new(mm) XQEffectiveBooleanValue(args_[0], mm);
  ebv->setLocationInfo(this);
  return ebv->staticResolution(context);
}

ASTNode *FunctionBoolean::staticTypingImpl(StaticContext *)
{
  return this;
}

Sequence FunctionBoolean::createSequence(DynamicContext *context, int) const
{
  return Sequence(context->getMemoryManager());
}

VINTREL_FUNCTION_HEAD(FunctionNot, u"not", 1, "item()*") {}

ASTNode *FunctionNot::staticResolution(StaticContext *context)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  ASTNode *ebv = new(mm) XQEffectiveBooleanValue(args_[0], mm);
  ebv->setLocationInfo(this);
  // Here only the argument is wrapped and the call stays, to negate the value. The returned node
  // has to be stored back because resolution may hand out a different one.
  args_[0] = ebv->staticResolution(context);
  return this;
}

ASTNode *FunctionNot::staticTypingImpl(StaticContext *)
{
  src_.clear();
  // Negation depends on nothing beyond its argument, so the argument's analysis serves for the
  // call as well.
  src_.copy(args_[0]->getStaticAnalysis());
  return this;
}

Sequence FunctionNot::createSequence(DynamicContext *context, int) const
{
  Item::Ptr value = firstItem(this, 1, context);
  // Neither a null check nor a type check is needed, because the wrapped argument yields one
  // boolean even for an empty sequence: its value is false, so fn:not(()) is true.
  return booleanResult(!static_cast<const ATBooleanOrDerived *>(value.get())->isTrue(), context);
}

VINTREL_FUNCTION_HEAD(FunctionTrue, u"true", 0, "empty()")
{
  // With no arguments to depend on, the type can be fixed at construction.
  src_.getStaticType() = StaticType(StaticType::BOOLEAN_TYPE, 1, 1);
}

Sequence FunctionTrue::createSequence(DynamicContext *context, int) const
{
  return booleanResult(true, context);
}

VINTREL_FUNCTION_HEAD(FunctionFalse, u"false", 0, "empty()")
{
  src_.getStaticType() = StaticType(StaticType::BOOLEAN_TYPE, 1, 1);
}

Sequence FunctionFalse::createSequence(DynamicContext *context, int) const
{
  return booleanResult(false, context);
}
