// Mod: the remainder of two numbers.
#include "operators/Mod.hpp"

#include "items/Numeric.hpp"
#include "operators/OperatorSupport.hpp"

using OperatorSupport::as;

const XMLCh Mod::name[] = u"mod";

Item::Ptr Mod::execute(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2,
                       DynamicContext *context) const
{
  static const XMLCh *const function = u"Mod::createSequence";
  if(atom1.isNull() || atom2.isNull()) return 0;
  if(!atom1->isNumericValue()) fail(function, u"The operator mod has been called on invalid operand types [err:XPTY0004]");
  if(!atom2->isNumericValue())
    fail(function, u"An attempt to mod a non numeric type to a numeric type has occurred [err:XPTY0004]");
  return as<Numeric>(atom1)->mod(as<Numeric>(atom2), context);
}

void Mod::calculateStaticType()
{
  calculateStaticTypeForNumerics(operandType(0), operandType(1));
}
