// fn:abs, fn:ceiling, fn:floor, fn:round and fn:round-half-to-even.
#include "functions/FunctionRounding.hpp"

#include "schema/StaticType.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "items/ATDecimalOrDerived.hpp"

namespace {

// Rounds, or takes the absolute value of, at most one number. The macros below write the members
// that the five classes have in common; createSequence fetches the argument as a Numeric, and a
// null one, the empty sequence, comes out of oneNumber as an empty sequence. All but FunctionAbs
// go through integral, which calls the operation for finite numbers only.
Sequence oneNumber(const Numeric::Ptr &n, DynamicContext *context)
{
  if(n.isNull()) return Sequence(context->getMemoryManager());
  return Sequence(n, context->getMemoryManager());
}

// `op` of the number, or the number itself when it is NaN or infinite.
template <class Op>
Sequence integral(const Numeric::Ptr &n, DynamicContext *context, Op op)
{
  // The null test must come first, as the others read through the pointer. Past this line op can
  // count on a finite number.
  if(n.isNull() || n->isNaN() || n->isInfinite()) return oneNumber(n, context);
  return oneNumber(op(n), context);
}

}

#define VINTREL_ROUNDING_HEAD(Class, localName, max, signature)                                \
  const XMLCh Class::name[] = localName;                                                      \
  const unsigned int Class::minArgs = 1;                                                      \
  const unsigned int Class::maxArgs = max;                                                    \
  Class::Class(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)                      \
    : NumericFunction(name, minArgs, maxArgs, signature, args, memMgr)                        \
  {                                                                                           \
    src_.getStaticType() = StaticType(StaticType::NUMERIC_TYPE, 0, 1);                        \
  }

// operation is put in as the name of a Numeric method: ceiling becomes n->ceiling(context).
#define VINTREL_INTEGRAL_FUNCTION(Class, localName, operation)                                      \
  VINTREL_ROUNDING_HEAD(Class, localName, 1, "anyAtomicType?")                                     \
  Sequence Class::createSequence(DynamicContext *context, int) const                               \
  {                                                                                                \
    return integral(getNumericParam(1, context), context,                                          \
                    [context](const Numeric::Ptr &n) { return n->operation(context); });           \
  }

VINTREL_ROUNDING_HEAD(FunctionAbs, u"abs", 1, "anyAtomicType?")
Sequence FunctionAbs::createSequence(DynamicContext *context, int) const
{
  Numeric::Ptr n = getNumericParam(1, context);
  // Infinities are not held back here as they are in integral, so -INF is inverted to INF.
  if(n.notNull() && !n->isNaN() && n->isNegative()) n = n->invert(context);
  return oneNumber(n, context);
}

VINTREL_INTEGRAL_FUNCTION(FunctionCeiling, u"ceiling", ceiling)
VINTREL_INTEGRAL_FUNCTION(FunctionFloor, u"floor", floor)
VINTREL_INTEGRAL_FUNCTION(FunctionRound, u"round", round)

VINTREL_ROUNDING_HEAD(FunctionRoundHalfToEven, u"round-half-to-even", 2, "anyAtomicType?, integer")
Sequence FunctionRoundHalfToEven::createSequence(DynamicContext *context, int) const
{
  // The precision is evaluated inside the lambda, so not at all when the number is empty, NaN or
  // infinite. Left out, it is 0, which rounds to a whole number: 2.5 gives 2 and 3.5 gives 4.
  return integral(getNumericParam(1, context), context, [this, context](const Numeric::Ptr &n) {
    Numeric::Ptr precision;
    if(getNumArgs() == 1)
      precision = context->getItemFactory()->createInteger(0, context);
    else
      precision = static_cast<const Numeric *>(getParamNumber(2, context)->toSequence(context).first().get());
    return n->roundHalfToEven(precision, context);
  });
}
