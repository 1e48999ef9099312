// Multiply: products of numbers, and of a duration with a number.
#include "operators/Multiply.hpp"

#include "items/ATDurationOrDerived.hpp"
#include "items/Numeric.hpp"
#include "operators/OperatorSupport.hpp"


const XMLCh Multiply::name[] = u"mul";

using namespace OperatorSupport;

Item::Ptr Multiply::execute(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2,
                            DynamicContext *context) const
{
  static const XMLCh *const function = u"Multiply::createSequence";
  if(atom1.isNull() || atom2.isNull()) return 0;
  if(atom1->isNumericValue() && isDuration(atom2))
    return as<ATDurationOrDerived>(atom2)->multiply(as<Numeric>(atom1), context);
  if(atom2->isNumericValue() && isDuration(atom1))
    return as<ATDurationOrDerived>(atom1)->multiply(as<Numeric>(atom2), context);
  if(!atom1->isNumericValue())
    fail(function, u"The operator * has been called on invalid operand types [err:XPTY0004]");
  if(!atom2->isNumericValue())
    fail(function, u"An attempt to multiply a non numeric type to a numeric type has occurred [err:XPTY0004]");
  return as<Numeric>(atom1)->multiply(as<Numeric>(atom2), context);
}

void Multiply::calculateStaticType()
{
  const StaticType &left = operandType(0), &right = operandType(1);
  calculateStaticTypeForNumerics(left, right);
  if(contains(left, DURATION_FLAGS) && contains(right, NUMBER_FLAGS)) addWithin(left, DURATION_FLAGS);
  if(contains(left, NUMBER_FLAGS) && contains(right, DURATION_FLAGS)) addWithin(right, DURATION_FLAGS);
}
