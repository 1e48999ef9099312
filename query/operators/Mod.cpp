// Mod: the remainder of two numbers.
#include "operators/Mod.hpp"

#include "items/Numeric.hpp"
#include "operators/OperatorSupport.hpp"
#include "exceptions/ErrorTable.hpp"

using OperatorSupport::as;

// Computes the remainder by passing two numeric atoms to Numeric::mod; static typing applies the
// numeric rules alone, as durations are refused.
const XMLCh Mod::name[] = u"mod";

Item::Ptr Mod::execute(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2,
                       DynamicContext *context) const
{
  if(atom1.isNull() || atom2.isNull()) return 0;
  // The left operand is tested first, so two non-numbers raise ModInvalidOperands.
  if(!atom1->isNumericValue()) VINTREL_RAISE(ModInvalidOperands, this);
  if(!atom2->isNumericValue())
    VINTREL_RAISE(ModNonNumeric, this);
  return as<Numeric>(atom1)->mod(as<Numeric>(atom2), context);
}

void Mod::calculateStaticType()
{
  calculateStaticTypeForNumerics(operandType(0), operandType(1));
}
