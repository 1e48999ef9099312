// xs:double values: construction, the operators with their operand
// conversion, rounding, negation and the canonical text.
#include "items/impl/ATDoubleOrDerivedImpl.hpp"

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "items/impl/FloatingPoint.hpp"

XERCES_CPP_NAMESPACE_USE

int ATDoubleOrDerivedImpl::g_nSignificantDigits = 25;

ATDoubleOrDerivedImpl::ATDoubleOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                             const StaticContext *)
  : _state(NUM), _typeName(typeName), _typeURI(typeURI)
{
  setDouble(value);
  checkDoubleLimits(_state, _double);
}

ATDoubleOrDerivedImpl::ATDoubleOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const MAPM value,
                                             const StaticContext *)
  : _double(value), _state(value.sign() < 0 ? NEG_NUM : NUM), _typeName(typeName), _typeURI(typeURI)
{
  checkDoubleLimits(_state, _double);
}

void ATDoubleOrDerivedImpl::setDouble(const XMLCh *value)
{
  FloatingPoint::parse(value, _state, _double);
}

MAPM ATDoubleOrDerivedImpl::parseDouble(const XMLCh *value, Numeric::State &state)
{
  MAPM result;
  FloatingPoint::parse(value, state, result);
  checkDoubleLimits(state, result);
  return result;
}

void *ATDoubleOrDerivedImpl::getInterface(const XMLCh *name) const
{
  return name == Item::gVintrel ? const_cast<ATDoubleOrDerivedImpl *>(this) : 0;
}

const XMLCh *ATDoubleOrDerivedImpl::getPrimitiveTypeName() const { return getPrimitiveName(); }
const XMLCh *ATDoubleOrDerivedImpl::getPrimitiveName() { return SchemaSymbols::fgDT_DOUBLE; }
const XMLCh *ATDoubleOrDerivedImpl::getTypeName() const { return _typeName; }
const XMLCh *ATDoubleOrDerivedImpl::getTypeURI() const { return _typeURI; }
AnyAtomicType::AtomicObjectType ATDoubleOrDerivedImpl::getPrimitiveTypeIndex() const { return getTypeIndex(); }
AnyAtomicType::AtomicObjectType ATDoubleOrDerivedImpl::getTypeIndex() { return DOUBLE; }
const MAPM &ATDoubleOrDerivedImpl::asMAPM() const { return _double; }
Numeric::State ATDoubleOrDerivedImpl::getState() const { return _state; }

const XMLCh *ATDoubleOrDerivedImpl::asString(const DynamicContext *context) const
{
  return asDoubleString(g_nSignificantDigits, context);
}

Numeric::Ptr ATDoubleOrDerivedImpl::promoteTypeIfApplicable(AtomicObjectType target, const DynamicContext *) const
{
  if(target == DOUBLE) return this;
  return Numeric::Ptr();
}

bool ATDoubleOrDerivedImpl::isZero() const { return (_state == NEG_NUM || _state == NUM) && _double.sign() == 0; }
bool ATDoubleOrDerivedImpl::isPositive() const { return _state == NUM || _state == INF; }
bool ATDoubleOrDerivedImpl::isNegative() const { return _state == NEG_INF || _state == NEG_NUM; }
bool ATDoubleOrDerivedImpl::isNaN() const { return _state == NaN; }
bool ATDoubleOrDerivedImpl::isInfinite() const { return _state == NEG_INF || _state == INF; }

ATDoubleOrDerived::Ptr ATDoubleOrDerivedImpl::infinity(const DynamicContext *context) const
{
  return context->getItemFactory()->createDouble(Numeric::INF_string, context);
}

ATDoubleOrDerived::Ptr ATDoubleOrDerivedImpl::negInfinity(const DynamicContext *context) const
{
  return context->getItemFactory()->createDouble(Numeric::NegINF_string, context);
}

ATDoubleOrDerived::Ptr ATDoubleOrDerivedImpl::notANumber(const DynamicContext *context) const
{
  return context->getItemFactory()->createDouble(Numeric::NaN_string, context);
}

ATDoubleOrDerived::Ptr ATDoubleOrDerivedImpl::negZero(const DynamicContext *context) const
{
  return context->getItemFactory()->createDouble(Numeric::NegZero_string, context);
}

ATDoubleOrDerived::Ptr ATDoubleOrDerivedImpl::newDouble(const MAPM &value, const DynamicContext *context) const
{
  return context->getItemFactory()->createDouble(value, context);
}

Numeric::Ptr ATDoubleOrDerivedImpl::result(const FloatingPoint::Outcome &outcome, const Numeric::Ptr &other,
                                           const DynamicContext *context) const
{
  switch(outcome.source) {
  case FloatingPoint::LEFT: return this;
  case FloatingPoint::RIGHT: return other;
  default: break;
  }
  switch(outcome.state) {
  case NaN: return notANumber(context);
  case INF: return infinity(context);
  case NEG_INF: return negInfinity(context);
  case NEG_NUM:
    if(outcome.value.sign() == 0) return negZero(context);
    return newDouble(outcome.value, context);
  default: return newDouble(outcome.value, context);
  }
}

Numeric::Ptr ATDoubleOrDerivedImpl::asDoubleOperand(const Numeric::Ptr &other, const DynamicContext *context) const
{
  return static_cast<const Numeric *>(other->castAs(DOUBLE, context).get());
}

Numeric::Ptr ATDoubleOrDerivedImpl::add(const Numeric::Ptr &other, const DynamicContext *context) const
{
  if(other->getPrimitiveTypeIndex() != DOUBLE) return add(asDoubleOperand(other, context), context);
  return result(FloatingPoint::add(*this, *other.get()), other, context);
}

Numeric::Ptr ATDoubleOrDerivedImpl::subtract(const Numeric::Ptr &other, const DynamicContext *context) const
{
  if(other->getPrimitiveTypeIndex() != DOUBLE) return subtract(asDoubleOperand(other, context), context);
  return result(FloatingPoint::subtract(*this, *other.get()), other, context);
}

Numeric::Ptr ATDoubleOrDerivedImpl::multiply(const Numeric::Ptr &other, const DynamicContext *context) const
{
  if(other->getPrimitiveTypeIndex() != DOUBLE) return multiply(asDoubleOperand(other, context), context);
  return result(FloatingPoint::multiply(*this, *other.get()), other, context);
}

Numeric::Ptr ATDoubleOrDerivedImpl::divide(const Numeric::Ptr &other, const DynamicContext *context) const
{
  if(other->getPrimitiveTypeIndex() != DOUBLE) return divide(asDoubleOperand(other, context), context);
  return result(FloatingPoint::divide(*this, *other.get()), other, context);
}

Numeric::Ptr ATDoubleOrDerivedImpl::mod(const Numeric::Ptr &other, const DynamicContext *context) const
{
  if(other->getPrimitiveTypeIndex() != DOUBLE) return mod(asDoubleOperand(other, context), context);
  return result(FloatingPoint::mod(*this, *other.get()), other, context);
}

Numeric::Ptr ATDoubleOrDerivedImpl::floor(const DynamicContext *context) const
{
  return result(FloatingPoint::floor(*this, true), Numeric::Ptr(), context);
}

Numeric::Ptr ATDoubleOrDerivedImpl::ceiling(const DynamicContext *context) const
{
  return result(FloatingPoint::ceiling(*this), Numeric::Ptr(), context);
}

Numeric::Ptr ATDoubleOrDerivedImpl::round(const DynamicContext *context) const
{
  return result(FloatingPoint::round(*this), Numeric::Ptr(), context);
}

Numeric::Ptr ATDoubleOrDerivedImpl::roundHalfToEven(const Numeric::Ptr &precision,
                                                    const DynamicContext *context) const
{
  Numeric::Ptr p = static_cast<const Numeric *>(precision->castAs(DOUBLE, context).get());
  return result(FloatingPoint::roundHalfToEven(*this, p->asMAPM()), Numeric::Ptr(), context);
}

Numeric::Ptr ATDoubleOrDerivedImpl::invert(const DynamicContext *context) const
{
  return result(FloatingPoint::invert(*this), Numeric::Ptr(), context);
}

Numeric::Ptr ATDoubleOrDerivedImpl::abs(const DynamicContext *context) const
{
  return result(FloatingPoint::abs(*this), Numeric::Ptr(), context);
}
