// Minus: subtraction of numbers, of durations from dates, times, dateTimes
// and durations, and the difference of two dates, times or dateTimes.
#include "operators/Minus.hpp"

#include "items/ATDateOrDerived.hpp"
#include "items/ATDateTimeOrDerived.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "items/ATTimeOrDerived.hpp"
#include "items/Numeric.hpp"
#include "operators/OperatorSupport.hpp"
#include "exceptions/ErrorTable.hpp"

using OperatorSupport::as;

// Subtracts by dispatching on the left operand's primitive type and then on the right's, leaving
// the arithmetic to the item classes. Execution tries numbers first, and the error raised for an
// unsuitable right operand depends on the kind of the left one. Static typing predicts the result
// types separately from the operand types, so a pair added to one has to be added to the other.
const XMLCh Minus::name[] = u"minus";


Item::Ptr Minus::execute(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2,
                         DynamicContext *context) const
{
  // Comes before the type tests, which dereference both atoms; an empty operand makes the
  // difference empty, not an error.
  if(atom1.isNull() || atom2.isNull()) return 0;
  if(atom1->isNumericValue()) {
    if(!atom2->isNumericValue())
      VINTREL_RAISE(SubtractNonNumericFromNumeric, this);
    return as<Numeric>(atom1)->subtract(as<Numeric>(atom2), context);
  }

  const AnyAtomicType::AtomicObjectType right = atom2->getPrimitiveTypeIndex();
  // No case has a break: each ends in a raise, which has to leave the function or control would
  // run into the next label.
  switch(atom1->getPrimitiveTypeIndex()) {
  case AnyAtomicType::DATE:
    if(right == AnyAtomicType::DATE)
      return as<ATDateOrDerived>(atom1)->subtractDate(as<ATDateOrDerived>(atom2), context);
    if(right == AnyAtomicType::DAY_TIME_DURATION)
      return as<ATDateOrDerived>(atom1)->subtractDayTimeDuration(as<ATDurationOrDerived>(atom2), context);
    if(right == AnyAtomicType::YEAR_MONTH_DURATION)
      return as<ATDateOrDerived>(atom1)->subtractYearMonthDuration(as<ATDurationOrDerived>(atom2), context);
    VINTREL_RAISE(SubtractFromDate, this);
  case AnyAtomicType::TIME:
    if(right == AnyAtomicType::DAY_TIME_DURATION)
      return as<ATTimeOrDerived>(atom1)->subtractDayTimeDuration(as<ATDurationOrDerived>(atom2), context);
    if(right == AnyAtomicType::TIME)
      return as<ATTimeOrDerived>(atom1)->subtractTime(as<ATTimeOrDerived>(atom2), context);
    VINTREL_RAISE(SubtractFromTime, this);
  case AnyAtomicType::DATE_TIME:
    if(right == AnyAtomicType::DATE_TIME)
      return as<ATDateTimeOrDerived>(atom1)->subtractDateTimeAsDayTimeDuration(as<ATDateTimeOrDerived>(atom2),
                                                                                context);
    if(right == AnyAtomicType::DAY_TIME_DURATION)
      return as<ATDateTimeOrDerived>(atom1)->subtractDayTimeDuration(as<ATDurationOrDerived>(atom2), context);
    if(right == AnyAtomicType::YEAR_MONTH_DURATION)
      return as<ATDateTimeOrDerived>(atom1)->subtractYearMonthDuration(as<ATDurationOrDerived>(atom2), context);
    VINTREL_RAISE(SubtractFromDateTime, this);
  // A duration accepts only its own kind on the right: P1D minus PT1H is computed, while P1D minus
  // P1M raises, since a month has no fixed number of days.
  case AnyAtomicType::DAY_TIME_DURATION:
    if(right == AnyAtomicType::DAY_TIME_DURATION)
      return as<ATDurationOrDerived>(atom1)->subtract(as<ATDurationOrDerived>(atom2), context);
    VINTREL_RAISE(SubtractFromDayTimeDuration, this);
  case AnyAtomicType::YEAR_MONTH_DURATION:
    if(right == AnyAtomicType::YEAR_MONTH_DURATION)
      return as<ATDurationOrDerived>(atom1)->subtract(as<ATDurationOrDerived>(atom2), context);
    VINTREL_RAISE(SubtractFromYearMonthDuration, this);
  default:
    VINTREL_RAISE(SubtractInvalidOperands, this);
  }
}

void Minus::calculateStaticType()
{
  const StaticType &left = operandType(0), &right = operandType(1);
  calculateStaticTypeForNumerics(left, right);
  addDurationShifts(left, right);
  // Tested kind by kind, so a date with a time adds nothing. The type is added to those already
  // found because an operand's static type may allow several kinds.
  for(StaticType::StaticTypeFlags t : {StaticType::DATE_TYPE, StaticType::DATE_TIME_TYPE, StaticType::TIME_TYPE})
    if(left.containsType(t) && right.containsType(t)) addType(StaticType::DAY_TIME_DURATION_TYPE);
}
