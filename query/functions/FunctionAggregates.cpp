// fn:sum, fn:avg, fn:max and fn:min.
#include "functions/FunctionAggregates.hpp"

#include <m_apm.h>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "schema/StaticType.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/ATDoubleOrDerived.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "items/Numeric.hpp"
#include "items/impl/ATDoubleOrDerivedImpl.hpp"
#include "items/impl/FloatingPoint.hpp"
#include "ast/GreaterThan.hpp"
#include "operators/LessThan.hpp"
#include "operators/Plus.hpp"
#include "runtime/ResultBuffer.hpp"
#include "exceptions/ErrorTable.hpp"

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

AnyAtomicType::Ptr atomic(const Item *item)
{
  return static_cast<const AnyAtomicType *>(item);
}

AnyAtomicType::Ptr atomic(const Item::Ptr &item)
{
  return atomic(item.get());
}

// The items of an argument, each borrowed until the next is read (a caller
// that keeps one takes a reference). A reader of a variable's buffer lends
// the buffer's own items, without a virtual call or a reference count per
// item; any other result is read through next().
class ArgumentItems
{
public:
  explicit ArgumentItems(const Result &items) : items_(items), buffer_(items_->bufferReader()) {}

  const Item *next(DynamicContext *context)
  {
    if(buffer_ != 0) return buffer_->nextBorrowed(context);
    current_ = items_->next(context);
    return current_.get();
  }

  // All the items as plain numbers, before any is read, when the argument
  // lends them (ResultImpl::plainDoubles): then they need not be read.
  bool plainDoubles(const FloatingPoint::PlainNumber *&numbers, size_t &count, DynamicContext *context)
  {
    return items_->plainDoubles(numbers, count, context);
  }

private:
  Result items_;
  BufferedResult *buffer_;
  Item::Ptr current_;
};

// `value` as a double that is a finite number, of xs:double or a type
// derived from it; null otherwise.
inline const ATDoubleOrDerivedImpl *finiteDouble(const Item *value)
{
  const ATDoubleOrDerivedImpl *d = ATDoubleOrDerivedImpl::ofClass(value);
  return d != 0 && d->isFiniteNumber() ? d : 0;
}

// The same, of type xs:double itself (a derived type is promoted).
inline const ATDoubleOrDerivedImpl *finitePlainDouble(const Item *value)
{
  const ATDoubleOrDerivedImpl *d = finiteDouble(value);
  return d != 0 && d->isPlainDouble() ? d : 0;
}

// The same, and not zero.
inline const ATDoubleOrDerivedImpl *nonZeroDouble(const Item *value)
{
  const ATDoubleOrDerivedImpl *d = finiteDouble(value);
  return d != 0 && d->number().sign() != 0 ? d : 0;
}

// v * 10^k, false on overflow.
bool scaleWide(__int128 &v, long k)
{
  if(k > 38) return false;
  __int128 power = 1;
  for(; k >= 19; k -= 19) power *= MAPM::kPowersOfTen[19];
  power *= MAPM::kPowersOfTen[k];
  return !__builtin_mul_overflow(v, power, &v);
}

// coefficient * 10^exponent as a number, exactly.
MAPM wideValue(__int128 coefficient, long exponent)
{
  // Three parts of at most 18 digits each, every one exact in 64 bits.
  const __int128 unit = 1000000000000000000LL;
  const __int128 high = coefficient / unit;
  MAPM result(static_cast<long long>(coefficient % unit), exponent);
  if(high != 0) {
    result += MAPM(static_cast<long long>(high % unit), exponent + 18);
    if(high / unit != 0) result += MAPM(static_cast<long long>(high / unit), exponent + 36);
  }
  return result;
}

// An exact sum of short numbers in a 128-bit coefficient times a power of
// ten. Each addend's coefficient fits 63 bits and its last digit lies
// within 10^-EXPONENT_BOUND .. 10^EXPONENT_BOUND, so any sum it holds has
// at most 39 digits, all within the double range: it never needs the
// range check of a new double.
class ShortTotal
{
public:
  static const long EXPONENT_BOUND = 60;

  // Starts at `x`; false when `x` is not short.
  bool start(const MAPM &x) { return read(x, coefficient_, exponent_); }

  // Adds `x`: 1 when added, 0 when the sum would be zero (nothing is
  // added), -1 when `x` or the sum does not fit (nothing is added).
  int add(const MAPM &x)
  {
    __int128 c, total = coefficient_;
    long e, exponent = exponent_;
    if(!read(x, c, e)) return -1;
    if(e < exponent) {
      if(!scaleWide(total, exponent - e)) return -1;
      exponent = e;
    }
    else if(e > exponent && !scaleWide(c, e - exponent))
      return -1;
    if(__builtin_add_overflow(total, c, &total)) return -1;
    if(total == 0) return 0;
    coefficient_ = total;
    exponent_ = exponent;
    return 1;
  }

  // The sum as a number, exactly.
  MAPM value() const { return wideValue(coefficient_, exponent_); }

private:
  static bool read(const MAPM &x, __int128 &coefficient, long &exponent)
  {
    mp_limb_t limb;
    int size;
    if(!x.toLimb(limb, size, exponent) || limb >> 63 != 0 || exponent < -EXPONENT_BOUND ||
       exponent > EXPONENT_BOUND)
      return false;
    coefficient = size < 0 ? -static_cast<__int128>(limb) : static_cast<__int128>(limb);
    return true;
  }

  __int128 coefficient_ = 0;
  long exponent_ = 0;
};

// A sum of doubles kept as a number, without an item per step: each
// step is what xs:double addition makes of two finite numbers other than
// zero (the exact sum, in the double range), so an item made at the end
// holds what the items made at each step would have. A step that adds a
// zero or reaches a zero, an infinity or an underflow is left to the
// items. Short numbers are summed in a ShortTotal until one does not fit.
class DoubleTotal
{
public:
  // Starts from `total` when it is a double the steps can take.
  explicit DoubleTotal(const AnyAtomicType::Ptr &total)
  {
    const ATDoubleOrDerivedImpl *d = nonZeroDouble(total.get());
    usable_ = d != 0;
    if(usable_ && !short_.start(d->number())) {
      value_ = d->number();
      long_ = true;
    }
  }

  // Adds `x` when the step stays a finite number other than zero.
  bool add(const Item *x)
  {
    const ATDoubleOrDerivedImpl *d = usable_ ? nonZeroDouble(x) : 0;
    if(d == 0) return false;
    const MAPM &addend = d->number();
    if(!long_) {
      const int step = short_.add(addend);
      if(step == 0) return false;
      if(step > 0) {
        added_ = true;
        return true;
      }
      value_ = short_.value();
      long_ = true;
    }
    // The sum is made in place; the arithmetic is exact, so a step left to
    // the items is taken back exactly. A sum near the double bounds, where
    // the range check could change it, is left to the items too.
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
    total = context->getItemFactory()->createDouble(long_ ? value_ : short_.value(), context);
    added_ = false;
  }

private:
  bool usable_;
  bool added_ = false;
  // Whether the sum is in value_ rather than short_.
  bool long_ = false;
  ShortTotal short_;
  MAPM value_;
};

// The exact sum of plain numbers (each an xs:double's value), as the
// items' additions make it: on numbers that are never NaN, infinite or a
// negative zero, and whose sums stay far inside the double range (below
// 10^18 times 10^99 each, none nearer zero than 10^-118), xs:double
// addition is exact decimal addition, and exact addition may be grouped
// at will. Runs of numbers are summed in a 128-bit coefficient, which is
// added to the total as a number whenever the next addend does not fit.
MAPM plainSum(const FloatingPoint::PlainNumber *numbers, size_t count)
{
  MAPM total;
  __int128 coefficient = 0;
  long exponent = 0;
  for(size_t i = 0; i < count; ++i) {
    // An overflowing step leaves its wrapped result in `sum` alone.
    __int128 c = numbers[i].coefficient, sum;
    const long e = numbers[i].exponent;
    if(e == exponent) {
      if(!__builtin_add_overflow(coefficient, c, &sum)) {
        coefficient = sum;
        continue;
      }
    }
    else if(coefficient == 0) {
      coefficient = c;
      exponent = e;
      continue;
    }
    else if(e > exponent) {
      if(scaleWide(c, e - exponent) && !__builtin_add_overflow(coefficient, c, &sum)) {
        coefficient = sum;
        continue;
      }
    }
    else {
      __int128 scaled = coefficient;
      if(scaleWide(scaled, exponent - e) && !__builtin_add_overflow(scaled, c, &scaled)) {
        coefficient = scaled;
        exponent = e;
        continue;
      }
    }
    // The run so far goes into the total; this number starts the next.
    total += wideValue(coefficient, exponent);
    coefficient = numbers[i].coefficient;
    exponent = e;
  }
  if(coefficient != 0) total += wideValue(coefficient, exponent);
  return total;
}

// The index of the first of the greatest (GREATER) or least of `count`
// plain numbers, at least one.
template <bool GREATER> size_t bestPlain(const FloatingPoint::PlainNumber *numbers, size_t count)
{
  size_t best = 0;
  for(size_t i = 1; i < count; ++i) {
    const int order = FloatingPoint::comparePlain(numbers[i], numbers[best]);
    if(GREATER ? order > 0 : order < 0) best = i;
  }
  return best;
}

typedef bool (*Comparison)(const AnyAtomicType::Ptr &, const AnyAtomicType::Ptr &, Collation *, DynamicContext *,
                           const LocationInfo *);

// fn:max and fn:min: the item of argument 1 for which `better` holds
// against every other; ties keep the earlier item.
Sequence extreme(const XQFunction *func, DynamicContext *context, Comparison better, const ErrorSite &site,
                 VintrelError invalid)
{
  ArgumentItems items(func->getParamNumber(1, context));
  const bool greater = better == &GreaterThan::greater_than;
  auto collationOf = [&]() {
    return func->getNumArgs() == 1
             ? context->getDefaultCollation(func)
             : context->getCollation(func->getParamNumber(2, context)->next(context)->asString(context), func);
  };
  const FloatingPoint::PlainNumber *numbers;
  size_t count;
  if(items.plainDoubles(numbers, count, context)) {
    // Doubles that are all finite numbers, none a negative zero: ordered
    // by their values, the earliest of the best value wins, as in the
    // loop below. The collation is still looked up, for its errors.
    if(count == 0) return Sequence(context->getMemoryManager());
    collationOf();
    const size_t best = greater ? bestPlain<true>(numbers, count) : bestPlain<false>(numbers, count);
    return Sequence(context->getItemFactory()->createDouble(numbers[best].value(), context),
                    context->getMemoryManager());
  }
  const Item *first = items.next(context);
  if(first == 0) return Sequence(context->getMemoryManager());
  AnyAtomicType::Ptr r = atomic(first);
  AnyAtomicType::Ptr self = r;
  promotionStep(r, self, context);
  Collation *collation = collationOf();
  // A failed comparison, also of a single item with itself, is the
  // function's own error.
  auto holds = [&](const AnyAtomicType::Ptr &a, const AnyAtomicType::Ptr &b) {
    try {
      return better(a, b, collation, context, func);
    }
    catch(XQException &) {
      raiseError(invalid, site, func);
    }
  };
  const Item *next = items.next(context);
  if(next == 0) holds(r, r);
  const ATDoubleOrDerivedImpl *plainBest = finitePlainDouble(r.get());
  for(; next != 0; next = items.next(context)) {
    // Two finite doubles are ordered by their numbers, as the comparison
    // would order them, without its copies and promotion.
    if(plainBest != 0) {
      if(const ATDoubleOrDerivedImpl *value = finitePlainDouble(next)) {
        const int order = value->number().compare(plainBest->number());
        if(greater ? order > 0 : order < 0) {
          r = value;
          plainBest = value;
        }
        continue;
      }
    }
    AnyAtomicType::Ptr x = atomic(next);
    if(promotionStep(x, r, context) || holds(x, r)) r = x;
    plainBest = finitePlainDouble(r.get());
  }
  return Sequence(r, context->getMemoryManager());
}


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
  ArgumentItems input(items);
  uint64_t read = 0;
  if(count != 0) *count = 0;
  const FloatingPoint::PlainNumber *numbers;
  size_t plainCount;
  if(input.plainDoubles(numbers, plainCount, context)) {
    if(plainCount == 0) return 0;
    if(count != 0) *count = plainCount;
    return context->getItemFactory()->createDouble(plainSum(numbers, plainCount), context);
  }
  const Item *item = input.next(context);
  if(item == 0) return 0;
  AnyAtomicType::Ptr total = atomic(item);
  ++read;
  bool nan = sumStep(total, total, context);
  if(count != 0) *count = read;
  if(nan) return total;
  item = input.next(context);
  if(item == 0) {
    const AnyAtomicType::AtomicObjectType type = total->getPrimitiveTypeIndex();
    if(!total->isNumericValue() && type != AnyAtomicType::DAY_TIME_DURATION &&
       type != AnyAtomicType::YEAR_MONTH_DURATION)
      VINTREL_RAISE(SumInvalidArgument, location);
    return total;
  }
  DoubleTotal doubles(total);
  for(; item != 0; item = input.next(context)) {
    ++read;
    if(count != 0) *count = read;
    if(doubles.add(item)) continue;
    doubles.store(total, context);
    AnyAtomicType::Ptr x = atomic(item);
    if(sumStep(x, total, context)) return x;
    try {
      total = atomic(Plus::plus(total, x, context, location));
    }
    catch(XQException &) {
      VINTREL_RAISE(SumInvalidArgument, location);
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
    VINTREL_RAISE(AvgInvalidArgument, this);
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
  return extreme(this, context, &GreaterThan::greater_than, VINTREL_SITE, VintrelError::MaxInvalidArgument);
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
  return extreme(this, context, &LessThan::less_than, VINTREL_SITE, VintrelError::MinInvalidArgument);
}
