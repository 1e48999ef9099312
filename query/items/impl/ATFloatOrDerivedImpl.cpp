// xs:float values: as xs:double, within the float range, with the operand
// rules of floats (decimals become floats, a double operand makes the
// operation a double one) and a floor that never hands back negative zero.
#include "items/impl/ATFloatOrDerivedImpl.hpp"

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/DynamicContext.hpp"
#include "items/ItemFactory.hpp"
#include "items/impl/FloatingPoint.hpp"

XERCES_CPP_NAMESPACE_USE

int ATFloatOrDerivedImpl::g_nSignificantDigits = 25;

ATFloatOrDerivedImpl::ATFloatOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                           const StaticContext *)
  : FloatingPointItem(typeURI, typeName, value)
{
}

ATFloatOrDerivedImpl::ATFloatOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const MAPM &value,
                                           const StaticContext *)
  : FloatingPointItem(typeURI, typeName, value)
{
}

MAPM ATFloatOrDerivedImpl::parseFloat(const XMLCh *value, Numeric::State &state)
{
  return parseChecked(value, state);
}

const XMLCh *ATFloatOrDerivedImpl::getPrimitiveName() { return SchemaSymbols::fgDT_FLOAT; }
AnyAtomicType::AtomicObjectType ATFloatOrDerivedImpl::getTypeIndex() { return FLOAT; }

void ATFloatOrDerivedImpl::checkLimits(State &state, MAPM &value)
{
  checkFloatLimits(state, value);
}

FloatingPointOperandRule ATFloatOrDerivedImpl::operandRule(AtomicObjectType operand)
{
  switch(operand) {
  case DECIMAL: return OPERAND_CAST;
  case DOUBLE: return OPERAND_AS_DOUBLE;
  default: return OPERAND_COMPUTE;
  }
}

ATFloatOrDerived::Ptr ATFloatOrDerivedImpl::create(const XMLCh *text, const DynamicContext *context)
{
  return context->getItemFactory()->createFloat(text, context);
}

ATFloatOrDerived::Ptr ATFloatOrDerivedImpl::create(const MAPM &value, const DynamicContext *context)
{
  return context->getItemFactory()->createFloat(value, context);
}
