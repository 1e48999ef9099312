// The sequence editing functions.
#include "functions/FunctionSequenceEditing.hpp"

#include <climits>
#include <cmath>

#include <m_apm.h>

#include "schema/StaticType.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/ATDoubleOrDerived.hpp"
#include "ast/Equals.hpp"
#include "ast/ClosureResult.hpp"
#include "exceptions/ErrorTable.hpp"

using namespace FunctionSupport;

// Picks, drops, adds or reorders the items of a sequence. insert-before, remove and subsequence
// work lazily: createResult makes a small result object that evaluates its arguments when the
// first item is asked for, and createSequence drains such an object. index-of and reverse read
// their whole input instead. The classes built on SequenceEditingFunction take the static type of
// their first argument, which setResultType then adjusts. Where the remaining items need no more
// work, a result can hand them over as a tail and cease to exist.
#define VINTREL_FUNCTION_HEAD(Class, Base, localName, min, max, signature)     \
  const XMLCh Class::name[] = localName;                                      \
  const unsigned int Class::minArgs = min;                                    \
  const unsigned int Class::maxArgs = max;                                    \
  Class::Class(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)      \
    : Base(name, minArgs, maxArgs, signature, args, memMgr)

namespace {

Numeric::Ptr numericArg(const XQFunction *func, size_t number, DynamicContext *context)
{
  return static_cast<const Numeric *>(firstItem(func, number, context).get());
}

Numeric::Ptr integerOne(DynamicContext *context)
{
  return context->getItemFactory()->createInteger(1, context);
}

Numeric::Ptr doubleOne(DynamicContext *context)
{
  return context->getItemFactory()->createDouble(MAPM(1), context);
}

// An xs:untypedAtomic value as an xs:string, others unchanged.
AnyAtomicType::Ptr untypedAsString(const AnyAtomicType::Ptr &value, DynamicContext *context)
{
  if(value->getPrimitiveTypeIndex() != AnyAtomicType::UNTYPED_ATOMIC) return value;
  return value->castAs(AnyAtomicType::STRING, 0, 0, context);
}

}

// fn:index-of

VINTREL_FUNCTION_HEAD(FunctionIndexOf, ConstantFoldingFunction, u"index-of", 2, 3,
                      "anyAtomicType*, anyAtomicType, string")
{
  src_.getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 0, StaticType::UNLIMITED);
}

Sequence FunctionIndexOf::createSequence(DynamicContext *context, int) const
{
  Sequence input = getParamNumber(1, context)->toSequence(context);
  // Returns before the search value and the collation are evaluated, so neither can raise an error
  // for an empty input.
  if(input.isEmpty()) return Sequence(context->getMemoryManager());
  AnyAtomicType::Ptr search = static_cast<const AnyAtomicType *>(firstItem(this, 2, context).get());
  Collation *collation = getNumArgs() > 2 ? checkedCollationArg(this, 3, context, VINTREL_SITE)
                                          : context->getDefaultCollation(this);
  search = untypedAsString(search, context);

  Sequence result(input.getLength(), context->getMemoryManager());
  long long position = 0;
  for(Sequence::const_iterator i = input.begin(); i != input.end(); ++i) {
    // Counted outside the try, so that an item that cannot be compared still takes up a position:
    // looking for 2 in (1, "a", 2) gives 3.
    ++position;
    try {
      AnyAtomicType::Ptr item = untypedAsString(static_cast<const AnyAtomicType *>(i->get()), context);
      if(Equals::equals(item, search, collation, context, this))
        result.addItem(context->getItemFactory()->createInteger(MAPM(position), context));
    }
    // An item that cannot be compared with the search value is not equal.
    catch(IllegalArgumentException &) {
    }
    catch(XPath2ErrorException &) {
    }
  }
  return result;
}

// The functions typed by their first argument

ASTNode *SequenceEditingFunction::staticResolution(StaticContext *context)
{
  return resolveArguments(context, false, false);
}

ASTNode *SequenceEditingFunction::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  ASTNode *result = calculateSRCForArguments(context, false, false);
  if(result != this) return result;
  src_.getStaticType() = args_[0]->getStaticAnalysis().getStaticType();
  setResultType(src_.getStaticType());
  return this;
}

// fn:insert-before

VINTREL_FUNCTION_HEAD(FunctionInsertBefore, SequenceEditingFunction, u"insert-before", 3, 3,
                      "item()*, integer, item()*")
{
}

void FunctionInsertBefore::setResultType(StaticType &type) const
{
  // Every item of both arguments reaches the result, so the two types are joined.
  type.typeConcat(args_[2]->getStaticAnalysis().getStaticType());
}

Sequence FunctionInsertBefore::createSequence(DynamicContext *context, int flags) const
{
  return createResult(context, flags)->toSequence(context);
}

Result FunctionInsertBefore::createResult(DynamicContext *, int) const
{
  return new InsertBeforeResult(this);
}

InsertBeforeResult::InsertBeforeResult(const FunctionInsertBefore *func)
  : ResultImpl(func), func_(func), inserted_(false), target_(0), inserts_(0)
{
}

Item::Ptr InsertBeforeResult::nextOrTail(Result &tail, DynamicContext *context)
{
  if(position_.isNull()) {
    position_ = numericArg(func_, 2, context);
    one_ = integerOne(context);
    counter_ = one_;
    // Made as a closure because the rest of the target may be handed over as the tail, and so must
    // not depend on this result.
    target_ = ClosureResult::create(func_->getArguments()[0], context);
    // Any position up to 1, zero and negative ones included, puts the new items in front.
    if(!position_->greaterThan(one_, context)) {
      inserts_ = func_->getParamNumber(3, context);
      inserted_ = true;
    }
  }
  for(;;) {
    if(inserted_) {
      Item::Ptr item = inserts_->next(context);
      if(item.notNull()) return item;
      // The rest of the target flows on by itself; this result is gone.
      Result rest(target_);
      // target_ was copied to a local first: assigning the tail can destroy this object, and no
      // member may be used after it.
      tail = rest;
      return 0;
    }
    Item::Ptr item = target_->next(context);
    if(item.isNull()) {
      // The target ended before the position was reached, as with position 9 in three items, so
      // the new items go at the end.
      Result rest(ClosureResult::create(func_->getArguments()[2], context));
      tail = rest;
      return 0;
    }
    // counter_ is now the position of the next target item. With position 3 in (a, b, c), the
    // counter reaches 3 as b is returned, so the next call starts on the inserts and c follows as
    // the tail.
    counter_ = counter_->add(one_, context);
    if(position_->equals(counter_, context)) {
      inserts_ = func_->getParamNumber(3, context);
      inserted_ = true;
    }
    return item;
  }
}

// fn:remove

VINTREL_FUNCTION_HEAD(FunctionRemove, SequenceEditingFunction, u"remove", 2, 2, "item()*, integer") {}

void FunctionRemove::setResultType(StaticType &type) const
{
  // At most one item goes, and none if the position lies outside the sequence: 2 to 5 items become
  // 1 to 5. The guard keeps the minimum from falling below zero.
  if(type.getMin() > 0) type.setCardinality(type.getMin() - 1, type.getMax());
}

Sequence FunctionRemove::createSequence(DynamicContext *context, int flags) const
{
  return createResult(context, flags)->toSequence(context);
}

Result FunctionRemove::createResult(DynamicContext *, int) const
{
  return new RemoveResult(this);
}

RemoveResult::RemoveResult(const FunctionRemove *func) : ResultImpl(func), func_(func), removed_(false), input_(0) {}

Item::Ptr RemoveResult::next(DynamicContext *context)
{
  if(position_.isNull()) {
    position_ = numericArg(func_, 2, context);
    one_ = integerOne(context);
    counter_ = one_;
    input_ = func_->getParamNumber(1, context);
  }
  if(!removed_) {
    // Position 2 in (a, b, c): the first call moves the counter to 2 and returns a, the second
    // discards b and returns c. A position below 1 is never met, so nothing is removed.
    if(position_->equals(counter_, context)) {
      input_->next(context);
      removed_ = true;
    }
    else
      counter_ = counter_->add(one_, context);
  }
  return input_->next(context);
}

// fn:reverse

VINTREL_FUNCTION_HEAD(FunctionReverse, SequenceEditingFunction, u"reverse", 1, 1, "item()*") {}

void FunctionReverse::setResultType(StaticType &) const {}

Result FunctionReverse::createResult(DynamicContext *context, int flags) const
{
  return XQFunction::createResult(context, flags);
}

Sequence FunctionReverse::createSequence(DynamicContext *context, int) const
{
  // The last item comes out first, so the whole input has to be read before there is a result.
  Sequence input = getParamNumber(1, context)->toSequence(context);
  if(input.getLength() <= 1) return input;
  Sequence result(input.getLength(), context->getMemoryManager());
  for(Sequence::const_reverse_iterator i = input.rbegin(); i != input.rend(); ++i) result.addItem(*i);
  return result;
}

// fn:subsequence

VINTREL_FUNCTION_HEAD(FunctionSubsequence, SequenceEditingFunction, u"subsequence", 2, 3, "item()*, double, double")
{
}

void FunctionSubsequence::setResultType(StaticType &type) const
{
  // The range may miss every item, so the minimum drops to zero.
  type.setCardinality(0, type.getMax());
}

Sequence FunctionSubsequence::createSequence(DynamicContext *context, int flags) const
{
  return createResult(context, flags)->toSequence(context);
}

Result FunctionSubsequence::createResult(DynamicContext *, int) const
{
  if(getNumArgs() == 2) return new SingleArgSubsequenceResult(this);
  return new SubsequenceResult(this);
}

namespace {

// Steps over the items of `input` before position `start` (the counter is
// the position of the next item), in one skip so that a result that can
// step without making its items (a range) does so in constant time;
// answers false when the input ran out.
bool skipTo(Result &input, const Numeric::Ptr &start, Numeric::Ptr &counter, DynamicContext *context)
{
  // A start of NaN also ends here, since no number is less than NaN; the callers must deal with
  // it.
  if(!counter->lessThan(start, context)) return true;
  // Both are whole numbers (the start is rounded), so the gap is exact up
  // to 2^53; anything beyond a long long is the whole input.
  const double gap = start->asDouble() - counter->asDouble();
  // The cap lies below 2^63, because converting a double too large for a long long is undefined.
  const long long want = gap >= 9.0e18 ? LLONG_MAX : static_cast<long long>(gap);
  const long long dropped = input->skip(want, context);
  // Adds what was really dropped, which is less than want on a short input.
  counter = counter->add(context->getItemFactory()->createDouble(MAPM(dropped), context), context);
  return dropped == want;
}

}

SingleArgSubsequenceResult::SingleArgSubsequenceResult(const FunctionSubsequence *func)
  : ResultImpl(func), func_(func)
{
}

Result SingleArgSubsequenceResult::rest(DynamicContext *context) const
{
  Numeric::Ptr counter = doubleOne(context);
  Result input = ClosureResult::create(func_->getArguments()[0], context);
  Numeric::Ptr start = numericArg(func_, 2, context)->round(context);
  // Without an end to compare with, a NaN start would let the whole input through, so it is made
  // empty here.
  if(start->isNaN())
    input = Result(0);
  else
    skipTo(input, start, counter, context);
  return input;
}

Item::Ptr SingleArgSubsequenceResult::nextOrTail(Result &tail, DynamicContext *context)
{
  Result input = rest(context);
  tail = input; // deletes this
  return 0;
}

long long SingleArgSubsequenceResult::count(DynamicContext *context)
{
  Result input = rest(context);
  return input->count(context);
}

SubsequenceResult::SubsequenceResult(const FunctionSubsequence *func) : ResultImpl(func), func_(func), input_(0) {}

void SubsequenceResult::start(DynamicContext *context)
{
  one_ = doubleOne(context);
  input_ = func_->getParamNumber(1, context);
  counter_ = one_;
  Numeric::Ptr start = numericArg(func_, 2, context)->round(context);
  skipTo(input_, start, counter_, context);
  // The end is exclusive and is start plus length, each rounded first. Start 2 and length 3 give
  // 5, hence items 2, 3 and 4; start 0 and length 3 give 3, hence items 1 and 2. A NaN start or
  // length makes the end NaN, which no counter is less than, so the result is empty.
  end_ = numericArg(func_, 3, context)->round(context)->add(start, context);
}

long long SubsequenceResult::count(DynamicContext *context)
{
  if(one_.isNull()) start(context);
  if(!counter_->lessThan(end_, context)) return 0;
  // The positions from the counter up to the end (NaN and -INF ends were
  // excluded above); whatever the input still holds of them is the count.
  const double gap = end_->asDouble() - counter_->asDouble();
  const long long want = gap >= 9.0e18 ? LLONG_MAX : static_cast<long long>(std::ceil(gap));
  const long long n = input_->skip(want, context);
  // The counted items have been skipped, so the counter moves to the end and a later call to next
  // or count finds nothing.
  counter_ = end_;
  return n;
}

Item::Ptr SubsequenceResult::next(DynamicContext *context)
{
  if(one_.isNull()) start(context);
  if(!counter_->lessThan(end_, context)) return 0;
  counter_ = counter_->add(one_, context);
  return input_->next(context);
}

// fn:unordered

VINTREL_FUNCTION_HEAD(FunctionUnordered, XQFunction, u"unordered", 1, 1, "item()*") {}

ASTNode *FunctionUnordered::staticResolution(StaticContext *context)
{
  // Has to be a named local, so that the setting is in force while the argument is being resolved.
  AutoNodeSetOrderingReset unordered(context, StaticContext::ORDERING_UNORDERED);
  return resolveArguments(context, false, false);
}

ASTNode *FunctionUnordered::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  ASTNode *result = calculateSRCForArguments(context, false, false);
  if(result == this) src_.getStaticType() = args_[0]->getStaticAnalysis().getStaticType();
  return result;
}

Sequence FunctionUnordered::createSequence(DynamicContext *context, int) const
{
  return getParamNumber(1, context)->toSequence(context);
}

Result FunctionUnordered::createResult(DynamicContext *context, int) const
{
  // Evaluation passes the argument through; the call has its effect at static resolution.
  return getParamNumber(1, context);
}
