// fn:sum, fn:avg, fn:max and fn:min.
#include "functions/FunctionAggregates.hpp"

#include <m_apm.h>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/StaticType.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/ATDoubleOrDerived.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "items/Numeric.hpp"
#include "operators/GreaterThan.hpp"
#include "operators/LessThan.hpp"
#include "operators/Plus.hpp"

ASTNode *AggregateFunction::staticResolution(StaticContext *context)
{
  AutoNodeSetOrderingReset unordered(context, StaticContext::ORDERING_UNORDERED);
  return resolveArguments(context, false, false);
}

ASTNode *AggregateFunction::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  ASTNode *result = calculateSRCForArguments(context, false, false);
  if(result != this) return result;
  StaticType &type = src_.getStaticType();
  type = args_[0]->getStaticAnalysis().getStaticType();
  type.setCardinality(type.getMin() > 0 ? 1 : 0, 1);
  const StaticType doubleType(StaticType::DOUBLE_TYPE), floatType(StaticType::FLOAT_TYPE);
  type.substitute(StaticType(StaticType::UNTYPED_ATOMIC_TYPE), doubleType);
  if(type.containsType(StaticType::DOUBLE_TYPE)) {
    type.substitute(StaticType(StaticType::DECIMAL_TYPE), doubleType);
    type.substitute(floatType, doubleType);
  }
  if(type.containsType(StaticType::FLOAT_TYPE)) type.substitute(StaticType(StaticType::DECIMAL_TYPE), floatType);
  finishType(type);
  return this;
}

namespace {

bool isNaN(const AnyAtomicType::Ptr &value)
{
  return value->isNumericValue() && static_cast<const Numeric *>(value.get())->isNaN();
}

// An exact xs:untypedAtomic value as an xs:double, others unchanged.
AnyAtomicType::Ptr untypedAsDouble(const AnyAtomicType::Ptr &value, DynamicContext *context)
{
  if(value->getPrimitiveTypeIndex() == AnyAtomicType::UNTYPED_ATOMIC &&
     xercesc::XMLString::equals(value->getTypeName(), u"untypedAtomic") &&
     xercesc::XMLString::equals(value->getTypeURI(), xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA))
    return value->castAs(AnyAtomicType::DOUBLE, 0, 0, context);
  return value;
}

// The untyped and NaN step of the sum: `x` made ready to be added to
// `total`; answers whether it is NaN (then as an xs:double when the total
// is one).
bool sumStep(AnyAtomicType::Ptr &x, const AnyAtomicType::Ptr &total, DynamicContext *context)
{
  x = untypedAsDouble(x, context);
  if(!isNaN(x)) return false;
  if(total->getPrimitiveTypeIndex() == AnyAtomicType::DOUBLE) x = x->castAs(AnyAtomicType::DOUBLE, 0, 0, context);
  return true;
}

// The promotion step of max and min: untyped `x` as a double, a NaN
// noticed, and otherwise `x` raised to `r`'s numeric type or `r` to `x`'s.
bool promotionStep(AnyAtomicType::Ptr &x, AnyAtomicType::Ptr &r, DynamicContext *context)
{
  x = untypedAsDouble(x, context);
  if(!x->isNumericValue()) return false;
  if(isNaN(x)) {
    if(r->getPrimitiveTypeIndex() == AnyAtomicType::DOUBLE) x = x->castAs(AnyAtomicType::DOUBLE, 0, 0, context);
    return true;
  }
  if(r->isNumericValue()) {
    const Numeric *nx = static_cast<const Numeric *>(x.get()), *nr = static_cast<const Numeric *>(r.get());
    Numeric::Ptr p = nx->promoteTypeIfApplicable(r->getPrimitiveTypeIndex(), context);
    if(p.notNull())
      x = p;
    else {
      Numeric::Ptr q = nr->promoteTypeIfApplicable(x->getPrimitiveTypeIndex(), context);
      if(q.notNull()) r = q;
    }
  }
  return false;
}

AnyAtomicType::Ptr atomic(const Item::Ptr &item)
{
  return static_cast<const AnyAtomicType *>(item.get());
}

// Whether `value` is an xs:double (or derived) that is a finite number.
bool finiteDouble(const AnyAtomicType *value)
{
  if(value->getPrimitiveTypeIndex() != AnyAtomicType::DOUBLE) return false;
  const Numeric::State state = static_cast<const Numeric *>(value)->getState();
  return state == Numeric::NUM || state == Numeric::NEG_NUM;
}

// The same, of type xs:double itself (a derived type is promoted).
bool finitePlainDouble(const AnyAtomicType *value)
{
  return finiteDouble(value) && xercesc::XMLString::equals(value->getTypeName(), xercesc::SchemaSymbols::fgDT_DOUBLE) &&
         xercesc::XMLString::equals(value->getTypeURI(), xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA);
}

// The same, and not zero.
bool nonZeroDouble(const AnyAtomicType *value)
{
  return finiteDouble(value) && static_cast<const Numeric *>(value)->asMAPM().sign() != 0;
}

// A sum of doubles kept as a number, without an item per step: each
// step is what xs:double addition makes of two finite numbers other than
// zero (the exact sum, in the double range), so an item made at the end
// holds what the items made at each step would have. A step that adds a
// zero or reaches a zero, an infinity or an underflow is left to the
// items.
class DoubleTotal
{
public:
  // Starts from `total` when it is a double the steps can take.
  explicit DoubleTotal(const AnyAtomicType::Ptr &total) : usable_(nonZeroDouble(total.get()))
  {
    if(usable_) value_ = static_cast<const Numeric *>(total.get())->asMAPM();
  }

  // Adds `x` when the step stays a finite number other than zero.
  bool add(const AnyAtomicType *x)
  {
    if(!usable_ || !nonZeroDouble(x)) return false;
    // The sum is made in place; the arithmetic is exact, so a step left to
    // the items is taken back exactly. A sum near the double bounds, where
    // the range check could change it, is left to the items too.
    const MAPM &addend = static_cast<const Numeric *>(x)->asMAPM();
    value_ += addend;
    if(value_.sign() == 0 || !value_.exponentWithin(-307, 307)) {
      value_ -= addend;
      return false;
    }
    added_ = true;
    return true;
  }

  // The sum as an item in `total`, when a step has been added since the
  // last call.
  void store(AnyAtomicType::Ptr &total, DynamicContext *context)
  {
    if(!added_) return;
    total = context->getItemFactory()->createDouble(value_, context);
    added_ = false;
  }

private:
  bool usable_;
  bool added_ = false;
  MAPM value_;
};

typedef bool (*Comparison)(const AnyAtomicType::Ptr &, const AnyAtomicType::Ptr &, Collation *, DynamicContext *,
                           const LocationInfo *);

// fn:max and fn:min: the item of argument 1 for which `better` holds
// against every other; ties keep the earlier item.
Sequence extreme(const XQFunction *func, DynamicContext *context, Comparison better, const XMLCh *function,
                 const XMLCh *message)
{
  Result items = func->getParamNumber(1, context);
  Item::Ptr first = items->next(context);
  if(first.isNull()) return Sequence(context->getMemoryManager());
  AnyAtomicType::Ptr r = atomic(first);
  AnyAtomicType::Ptr self = r;
  promotionStep(r, self, context);
  Collation *collation = func->getNumArgs() == 1
                           ? context->getDefaultCollation(func)
                           : context->getCollation(func->getParamNumber(2, context)->next(context)->asString(context),
                                                   func);
  // A failed comparison, also of a single item with itself, is the
  // function's own error.
  auto holds = [&](const AnyAtomicType::Ptr &a, const AnyAtomicType::Ptr &b) {
    try {
      return better(a, b, collation, context, func);
    }
    catch(XQException &) {
      throw IllegalArgumentException(function, message, func, __FILE__, __LINE__);
    }
  };
  Item::Ptr next = items->next(context);
  if(next.isNull()) holds(r, r);
  bool plainBest = finitePlainDouble(r.get());
  for(; next.notNull(); next = items->next(context)) {
    // Two finite doubles are ordered by their numbers, as the comparison
    // would order them, without its copies and promotion.
    const AnyAtomicType *value = static_cast<const AnyAtomicType *>(next.get());
    if(plainBest && finitePlainDouble(value)) {
      const int order =
        static_cast<const Numeric *>(value)->asMAPM().compare(static_cast<const Numeric *>(r.get())->asMAPM());
      if(better == &GreaterThan::greater_than ? order > 0 : order < 0) r = value;
      continue;
    }
    AnyAtomicType::Ptr x = atomic(next);
    if(promotionStep(x, r, context) || holds(x, r)) r = x;
    plainBest = finitePlainDouble(r.get());
  }
  return Sequence(r, context->getMemoryManager());
}

const XMLCh SUM_FUNCTION[] = u"FunctionSum::createSequence";
const XMLCh SUM_MESSAGE[] = u"Invalid argument to fn:sum() function [err:FORG0006]";

}

// fn:sum

const XMLCh FunctionSum::name[] = u"sum";
const unsigned int FunctionSum::minArgs = 1;
const unsigned int FunctionSum::maxArgs = 2;

FunctionSum::FunctionSum(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : AggregateFunction(name, minArgs, maxArgs, "anyAtomicType*,anyAtomicType?", args, memMgr)
{
}

void FunctionSum::finishType(StaticType &type) const
{
  if(args_[0]->getStaticAnalysis().getStaticType().getMin() != 0) return;
  if(getNumArgs() == 1)
    type.typeUnion(StaticType(StaticType::DECIMAL_TYPE, 1, 1));
  else
    type.typeUnion(args_[1]->getStaticAnalysis().getStaticType());
}

Item::Ptr FunctionSum::sum(const Result &items, DynamicContext *context, const LocationInfo *location,
                           uint64_t *count)
{
  Result input(items);
  uint64_t read = 0;
  if(count != 0) *count = 0;
  Item::Ptr item = input->next(context);
  if(item.isNull()) return 0;
  AnyAtomicType::Ptr total = atomic(item);
  ++read;
  bool nan = sumStep(total, total, context);
  if(count != 0) *count = read;
  if(nan) return total;
  item = input->next(context);
  if(item.isNull()) {
    const AnyAtomicType::AtomicObjectType type = total->getPrimitiveTypeIndex();
    if(!total->isNumericValue() && type != AnyAtomicType::DAY_TIME_DURATION &&
       type != AnyAtomicType::YEAR_MONTH_DURATION)
      throw IllegalArgumentException(SUM_FUNCTION, SUM_MESSAGE, location, __FILE__, __LINE__);
    return total;
  }
  DoubleTotal doubles(total);
  for(; item.notNull(); item = input->next(context)) {
    ++read;
    if(count != 0) *count = read;
    if(doubles.add(static_cast<const AnyAtomicType *>(item.get()))) continue;
    doubles.store(total, context);
    AnyAtomicType::Ptr x = atomic(item);
    if(sumStep(x, total, context)) return x;
    try {
      total = atomic(Plus::plus(total, x, context, location));
    }
    catch(XQException &) {
      throw IllegalArgumentException(SUM_FUNCTION, SUM_MESSAGE, location, __FILE__, __LINE__);
    }
    doubles = DoubleTotal(total);
  }
  doubles.store(total, context);
  return total;
}

Sequence FunctionSum::createSequence(DynamicContext *context, int) const
{
  Item::Ptr total = sum(getParamNumber(1, context), context, this, 0);
  if(total.notNull()) return Sequence(total, context->getMemoryManager());
  if(getNumArgs() == 1)
    return Sequence(context->getItemFactory()->createInteger(0, context), context->getMemoryManager());
  return getParamNumber(2, context)->toSequence(context);
}

// fn:avg

const XMLCh FunctionAvg::name[] = u"avg";
const unsigned int FunctionAvg::minArgs = 1;
const unsigned int FunctionAvg::maxArgs = 1;

FunctionAvg::FunctionAvg(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : AggregateFunction(name, minArgs, maxArgs, "anyAtomicType*", args, memMgr)
{
}

Sequence FunctionAvg::createSequence(DynamicContext *context, int) const
{
  try {
    uint64_t count = 0;
    Item::Ptr total = FunctionSum::sum(getParamNumber(1, context), context, this, &count);
    if(total.isNull()) return Sequence(context->getMemoryManager());
    if(count == 1) return Sequence(total, context->getMemoryManager());
    Numeric::Ptr divisor =
      context->getItemFactory()->createDecimal(MAPM(static_cast<unsigned long long>(count)), context);
    const AnyAtomicType *value = static_cast<const AnyAtomicType *>(total.get());
    Item::Ptr average = value->isNumericValue()
                          ? Item::Ptr(static_cast<const Numeric *>(value)->divide(divisor, context))
                          : Item::Ptr(static_cast<const ATDurationOrDerived *>(value)->divide(divisor, context));
    return Sequence(average, context->getMemoryManager());
  }
  catch(IllegalArgumentException &) {
    throw IllegalArgumentException(u"FunctionAvg::createSequence()",
                                   u"Invalid argument to fn:avg() function [err:FORG0006]", this, __FILE__, __LINE__);
  }
}

// fn:max and fn:min

const XMLCh FunctionMax::name[] = u"max";
const unsigned int FunctionMax::minArgs = 1;
const unsigned int FunctionMax::maxArgs = 2;

FunctionMax::FunctionMax(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : AggregateFunction(name, minArgs, maxArgs, "anyAtomicType*, string", args, memMgr)
{
}

Sequence FunctionMax::createSequence(DynamicContext *context, int) const
{
  return extreme(this, context, &GreaterThan::greater_than, u"FunctionMax::createSequence",
                 u"Invalid argument to fn:max() function [err:FORG0006]");
}

const XMLCh FunctionMin::name[] = u"min";
const unsigned int FunctionMin::minArgs = 1;
const unsigned int FunctionMin::maxArgs = 2;

FunctionMin::FunctionMin(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : AggregateFunction(name, minArgs, maxArgs, "anyAtomicType*, string", args, memMgr)
{
}

Sequence FunctionMin::createSequence(DynamicContext *context, int) const
{
  return extreme(this, context, &LessThan::less_than, u"FunctionMin::createSequence",
                 u"Invalid argument to fn:min() function [err:FORG0006]");
}
