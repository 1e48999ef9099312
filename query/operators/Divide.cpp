// Divide: quotients of numbers, of a duration by a number and of two
// durations.
#include "operators/Divide.hpp"

#include "items/ATDecimalOrDerived.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "items/Numeric.hpp"
#include "operators/OperatorSupport.hpp"
#include "exceptions/ErrorTable.hpp"

using namespace OperatorSupport;

// Divides numbers, a duration by a number and a duration by a duration. execute picks the case
// from the run-time values and calculateStaticType lists the same cases for the static types, so a
// case added to one belongs in the other too.
const XMLCh Divide::name[] = u"div";

Item::Ptr Divide::execute(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2,
                          DynamicContext *context) const
{
  // An empty operand gives the empty sequence, before any type check can raise an error.
  if(atom1.isNull() || atom2.isNull()) return 0;
  if(atom1->isNumericValue()) {
    if(!atom2->isNumericValue())
      VINTREL_RAISE(DivideNumericByNonNumeric, this);
    return as<Numeric>(atom1)->divide(as<Numeric>(atom2), context);
  }
  if(!isDuration(atom1)) VINTREL_RAISE(DivideInvalidOperands, this);
  if(atom2->isNumericValue()) return as<ATDurationOrDerived>(atom1)->divide(as<Numeric>(atom2), context);
  if(!isDuration(atom2))
    VINTREL_RAISE(DivideDurationByInvalid, this);
  return as<ATDurationOrDerived>(atom1)->divide(as<ATDurationOrDerived>(atom2), context);
}

void Divide::calculateStaticType()
{
  const StaticType &left = operandType(0), &right = operandType(1);
  calculateStaticTypeForNumerics(left, right);
  if(contains(left, DURATION_FLAGS) && contains(right, NUMBER_FLAGS)) addWithin(left, DURATION_FLAGS);
  // Both durations must be of the same kind: P1Y div P1M is the decimal 12, while a year-month
  // duration with a day-time one adds no type.
  for(StaticType::StaticTypeFlags t : {StaticType::DAY_TIME_DURATION_TYPE, StaticType::YEAR_MONTH_DURATION_TYPE})
    if(left.containsType(t) && right.containsType(t)) addType(StaticType::DECIMAL_TYPE);
}
