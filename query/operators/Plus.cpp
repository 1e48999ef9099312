// Plus: addition of numbers, and of durations to dates, times, dateTimes
// and durations.
#include "operators/Plus.hpp"

#include "exceptions/XPath2ErrorException.hpp"
#include "items/ATDateOrDerived.hpp"
#include "items/ATDateTimeOrDerived.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "items/ATTimeOrDerived.hpp"
#include "items/Numeric.hpp"
#include "operators/OperatorSupport.hpp"
#include "exceptions/ErrorTable.hpp"

using OperatorSupport::as;

const XMLCh Plus::name[] = u"plus";

namespace {

Item::Ptr add(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2, DynamicContext *context)
{
  if(atom1.isNull() || atom2.isNull()) return 0;
  if(atom1->isNumericValue()) {
    if(!atom2->isNumericValue())
      VINTREL_RAISE(AddNonNumericToNumeric, 0);
    return as<Numeric>(atom1)->add(as<Numeric>(atom2), context);
  }

  const AnyAtomicType::AtomicObjectType right = atom2->getPrimitiveTypeIndex();
  switch(atom1->getPrimitiveTypeIndex()) {
  case AnyAtomicType::DATE:
    if(right == AnyAtomicType::DAY_TIME_DURATION)
      return as<ATDateOrDerived>(atom1)->addDayTimeDuration(as<ATDurationOrDerived>(atom2), context);
    if(right == AnyAtomicType::YEAR_MONTH_DURATION)
      return as<ATDateOrDerived>(atom1)->addYearMonthDuration(as<ATDurationOrDerived>(atom2), context);
    VINTREL_RAISE(AddToDate, 0);
  case AnyAtomicType::TIME:
    if(right == AnyAtomicType::DAY_TIME_DURATION)
      return as<ATTimeOrDerived>(atom1)->addDayTimeDuration(as<ATDurationOrDerived>(atom2), context);
    VINTREL_RAISE(AddToTime, 0);
  case AnyAtomicType::DATE_TIME:
    if(right == AnyAtomicType::DAY_TIME_DURATION)
      return as<ATDateTimeOrDerived>(atom1)->addDayTimeDuration(as<ATDurationOrDerived>(atom2), context);
    if(right == AnyAtomicType::YEAR_MONTH_DURATION)
      return as<ATDateTimeOrDerived>(atom1)->addYearMonthDuration(as<ATDurationOrDerived>(atom2), context);
    VINTREL_RAISE(AddToDateTime, 0);
  case AnyAtomicType::DAY_TIME_DURATION:
    switch(right) {
    case AnyAtomicType::DATE:
      return as<ATDateOrDerived>(atom2)->addDayTimeDuration(as<ATDurationOrDerived>(atom1), context);
    case AnyAtomicType::DATE_TIME:
      return as<ATDateTimeOrDerived>(atom2)->addDayTimeDuration(as<ATDurationOrDerived>(atom1), context);
    case AnyAtomicType::TIME:
      return as<ATTimeOrDerived>(atom2)->addDayTimeDuration(as<ATDurationOrDerived>(atom1), context);
    case AnyAtomicType::DAY_TIME_DURATION:
      return as<ATDurationOrDerived>(atom1)->add(as<ATDurationOrDerived>(atom2), context);
    default:
      VINTREL_RAISE(AddToDayTimeDuration, 0);
    }
  case AnyAtomicType::YEAR_MONTH_DURATION:
    switch(right) {
    case AnyAtomicType::DATE:
      return as<ATDateOrDerived>(atom2)->addYearMonthDuration(as<ATDurationOrDerived>(atom1), context);
    case AnyAtomicType::DATE_TIME:
      return as<ATDateTimeOrDerived>(atom2)->addYearMonthDuration(as<ATDurationOrDerived>(atom1), context);
    case AnyAtomicType::YEAR_MONTH_DURATION:
      return as<ATDurationOrDerived>(atom1)->add(as<ATDurationOrDerived>(atom2), context);
    default:
      VINTREL_RAISE(AddToYearMonthDuration, 0);
    }
  default:
    VINTREL_RAISE(AddInvalidOperands, 0);
  }
}

}

Item::Ptr Plus::plus(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2, DynamicContext *context,
                     const LocationInfo *location)
{
  return OperatorSupport::stampPosition(location, [&]() { return add(atom1, atom2, context); });
}

Item::Ptr Plus::execute(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2,
                        DynamicContext *context) const
{
  return plus(atom1, atom2, context, this);
}

void Plus::calculateStaticType()
{
  calculateStaticTypeForNumerics(operandType(0), operandType(1));
  addDurationShifts(operandType(0), operandType(1));
  addDurationShifts(operandType(1), operandType(0));
}
