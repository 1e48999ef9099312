// Divide: quotients of numbers, of a duration by a number and of two
// durations.
#include "operators/Divide.hpp"

#include "items/ATDecimalOrDerived.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "items/Numeric.hpp"
#include "operators/OperatorSupport.hpp"

using namespace OperatorSupport;

const XMLCh Divide::name[] = u"div";

Item::Ptr Divide::execute(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2,
                          DynamicContext *context) const
{
  static const XMLCh *const function = u"Divide::createSequence";
  if(atom1.isNull() || atom2.isNull()) return 0;
  if(atom1->isNumericValue()) {
    if(!atom2->isNumericValue())
      fail(function, u"An attempt to divide a numeric type by a non-numeric type has occurred [err:XPTY0004]");
    return as<Numeric>(atom1)->divide(as<Numeric>(atom2), context);
  }
  if(!isDuration(atom1)) fail(function, u"The operator div has been called on invalid operand types [err:XPTY0004]");
  if(atom2->isNumericValue()) return as<ATDurationOrDerived>(atom1)->divide(as<Numeric>(atom2), context);
  if(!isDuration(atom2))
    fail(function, u"An attempt to divide an xs:duration by an invalid type has occured [err:XPTY0004]");
  return as<ATDurationOrDerived>(atom1)->divide(as<ATDurationOrDerived>(atom2), context);
}

void Divide::calculateStaticType()
{
  const StaticType &left = operandType(0), &right = operandType(1);
  calculateStaticTypeForNumerics(left, right);
  if(contains(left, DURATION_FLAGS) && contains(right, NUMBER_FLAGS)) addWithin(left, DURATION_FLAGS);
  for(StaticType::StaticTypeFlags t : {StaticType::DAY_TIME_DURATION_TYPE, StaticType::YEAR_MONTH_DURATION_TYPE})
    if(left.containsType(t) && right.containsType(t)) addType(StaticType::DECIMAL_TYPE);
}
