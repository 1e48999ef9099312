// xs:double values: construction, the operators with their operand
// conversion, rounding, negation and the canonical text.
#include "items/impl/ATDoubleOrDerivedImpl.hpp"

#include <utility>

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/DynamicContext.hpp"
#include "items/ItemFactory.hpp"
#include "items/impl/FloatingPoint.hpp"

// Supplies the xs:double side of the arithmetic shared through FloatingPointItem: how a value is
// built, which operands need conversion first, and how a result becomes an item. Construction
// hands the text or number to the base class, and results are made by the item factory of the
// dynamic context, so the create functions need a context with a factory.
XERCES_CPP_NAMESPACE_USE

int ATDoubleOrDerivedImpl::g_nSignificantDigits = 25;

ATDoubleOrDerivedImpl::ATDoubleOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                             const StaticContext *)
  : FloatingPointItem(typeURI, typeName, value)
{
}

ATDoubleOrDerivedImpl::ATDoubleOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const MAPM &value,
                                             const StaticContext *)
  : FloatingPointItem(typeURI, typeName, value)
{
}

// The named parameter is an lvalue, so without std::move the base would be given the copying
// overload.
ATDoubleOrDerivedImpl::ATDoubleOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, MAPM &&value,
                                             const StaticContext *)
  : FloatingPointItem(typeURI, typeName, std::move(value))
{
}

MAPM ATDoubleOrDerivedImpl::parseDouble(const XMLCh *value, Numeric::State &state)
{
  return parseChecked(value, state);
}

const XMLCh *ATDoubleOrDerivedImpl::getPrimitiveName() { return SchemaSymbols::fgDT_DOUBLE; }
AnyAtomicType::AtomicObjectType ATDoubleOrDerivedImpl::getTypeIndex() { return DOUBLE; }

// The index is that of the primitive type, so an operand whose type is derived from xs:double is
// computed with directly, without a cast.
FloatingPointOperandRule ATDoubleOrDerivedImpl::operandRule(AtomicObjectType operand)
{
  return operand == DOUBLE ? OPERAND_COMPUTE : OPERAND_CAST;
}

ATDoubleOrDerived::Ptr ATDoubleOrDerivedImpl::create(const XMLCh *text, const DynamicContext *context)
{
  return context->getItemFactory()->createDouble(text, context);
}

ATDoubleOrDerived::Ptr ATDoubleOrDerivedImpl::create(const MAPM &value, const DynamicContext *context)
{
  return context->getItemFactory()->createDouble(value, context);
}

// Passes the digits of a temporary result on to the factory's moving overload.
ATDoubleOrDerived::Ptr ATDoubleOrDerivedImpl::create(MAPM &&value, const DynamicContext *context)
{
  return context->getItemFactory()->createDouble(std::move(value), context);
}

Numeric::Ptr ATDoubleOrDerivedImpl::abs(const DynamicContext *context) const
{
  return result(FloatingPoint::abs(*this), Numeric::Ptr(), context);
}
