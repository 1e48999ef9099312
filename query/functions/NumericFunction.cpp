// NumericFunction: the numeric-argument checks, static and at run time.
#include "functions/NumericFunction.hpp"

#include "exceptions/ExceptionClasses.hpp"
#include "exceptions/ErrorTable.hpp"

// Holds numeric functions to numeric arguments in stages. Resolution passes the numeric flag on to
// the argument conversion, typing rejects a first argument that can never be a number, and
// getNumericParam tests the actual item, since a static type may be wider than the value.
ASTNode *NumericFunction::staticResolution(StaticContext *context)
{
  return resolveArguments(context, false, true);
}

ASTNode *NumericFunction::staticTypingImpl(StaticContext *context)
{
  ASTNode *result = calculateSRCForArguments(context, false, true);
  if(result != this) return result;
  const StaticType &first = args_[0]->getStaticAnalysis().getStaticType();
  if(first.containsType(StaticType::NUMERIC_TYPE)) return this;
  // With at least one item sure to arrive, the call is bound to fail and the error is raised now.
  // A type such as string? may still turn out empty, so it is left to getNumericParam.
  if(first.getMin() > 0)
    VINTREL_RAISE(NumericFunctionNonNumeric, this);
  return this;
}

Numeric::Ptr NumericFunction::getNumericParam(unsigned int number, DynamicContext *context, int flags) const
{
  Item::Ptr item = getParamNumber(number, context, flags)->next(context);
  if(item.isNull()) return 0;
  if(item->isAtomicValue() && static_cast<const AnyAtomicType *>(item.get())->isNumericValue())
    return static_cast<const Numeric *>(item.get());
  VINTREL_RAISE(NumericFunctionNonNumeric, this);
}
