// xs:float values: as xs:double, within the float range, with the operand
// rules of floats (decimals become floats, a double operand makes the
// operation a double one) and a floor that never hands back negative zero.
#include "items/impl/ATFloatOrDerivedImpl.hpp"

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "items/impl/FloatingPoint.hpp"

XERCES_CPP_NAMESPACE_USE

int ATFloatOrDerivedImpl::g_nSignificantDigits = 25;

ATFloatOrDerivedImpl::ATFloatOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                           const StaticContext *)
  : _state(NUM), _typeName(typeName), _typeURI(typeURI)
{
  setFloat(value);
  checkFloatLimits(_state, _float);
}

ATFloatOrDerivedImpl::ATFloatOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const MAPM value,
                                           const StaticContext *)
  : _float(value), _state(value.sign() < 0 ? NEG_NUM : NUM), _typeName(typeName), _typeURI(typeURI)
{
  checkFloatLimits(_state, _float);
}

void ATFloatOrDerivedImpl::setFloat(const XMLCh *value)
{
  FloatingPoint::parse(value, _state, _float);
}

MAPM ATFloatOrDerivedImpl::parseFloat(const XMLCh *value, Numeric::State &state)
{
  MAPM result;
  FloatingPoint::parse(value, state, result);
  checkFloatLimits(state, result);
  return result;
}

void *ATFloatOrDerivedImpl::getInterface(const XMLCh *name) const
{
  return name == Item::gVintrel ? const_cast<ATFloatOrDerivedImpl *>(this) : 0;
}

const XMLCh *ATFloatOrDerivedImpl::getPrimitiveTypeName() const { return getPrimitiveName(); }
const XMLCh *ATFloatOrDerivedImpl::getPrimitiveName() { return SchemaSymbols::fgDT_FLOAT; }
const XMLCh *ATFloatOrDerivedImpl::getTypeName() const { return _typeName; }
const XMLCh *ATFloatOrDerivedImpl::getTypeURI() const { return _typeURI; }
AnyAtomicType::AtomicObjectType ATFloatOrDerivedImpl::getPrimitiveTypeIndex() const { return getTypeIndex(); }
AnyAtomicType::AtomicObjectType ATFloatOrDerivedImpl::getTypeIndex() { return FLOAT; }
const MAPM &ATFloatOrDerivedImpl::asMAPM() const { return _float; }
Numeric::State ATFloatOrDerivedImpl::getState() const { return _state; }

const XMLCh *ATFloatOrDerivedImpl::asString(const DynamicContext *context) const
{
  return asDoubleString(g_nSignificantDigits, context);
}

Numeric::Ptr ATFloatOrDerivedImpl::promoteTypeIfApplicable(AtomicObjectType target,
                                                           const DynamicContext *context) const
{
  if(target == FLOAT) return this;
  if(target == DOUBLE) return convertToDouble(context);
  return Numeric::Ptr();
}

bool ATFloatOrDerivedImpl::isZero() const { return (_state == NEG_NUM || _state == NUM) && _float.sign() == 0; }
bool ATFloatOrDerivedImpl::isPositive() const { return _state == NUM || _state == INF; }
bool ATFloatOrDerivedImpl::isNegative() const { return _state == NEG_INF || _state == NEG_NUM; }
bool ATFloatOrDerivedImpl::isNaN() const { return _state == NaN; }
bool ATFloatOrDerivedImpl::isInfinite() const { return _state == NEG_INF || _state == INF; }

ATFloatOrDerived::Ptr ATFloatOrDerivedImpl::infinity(const DynamicContext *context) const
{
  return context->getItemFactory()->createFloat(Numeric::INF_string, context);
}

ATFloatOrDerived::Ptr ATFloatOrDerivedImpl::negInfinity(const DynamicContext *context) const
{
  return context->getItemFactory()->createFloat(Numeric::NegINF_string, context);
}

ATFloatOrDerived::Ptr ATFloatOrDerivedImpl::notANumber(const DynamicContext *context) const
{
  return context->getItemFactory()->createFloat(Numeric::NaN_string, context);
}

ATFloatOrDerived::Ptr ATFloatOrDerivedImpl::negZero(const DynamicContext *context) const
{
  return context->getItemFactory()->createFloat(Numeric::NegZero_string, context);
}

ATFloatOrDerived::Ptr ATFloatOrDerivedImpl::newFloat(const MAPM &value, const DynamicContext *context) const
{
  return context->getItemFactory()->createFloat(value, context);
}

Numeric::Ptr ATFloatOrDerivedImpl::result(const FloatingPoint::Outcome &outcome, const Numeric::Ptr &other,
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
    return newFloat(outcome.value, context);
  default: return newFloat(outcome.value, context);
  }
}

Numeric::Ptr ATFloatOrDerivedImpl::asFloatOperand(const Numeric::Ptr &other, const DynamicContext *context) const
{
  return static_cast<const Numeric *>(other->castAs(FLOAT, context).get());
}

Numeric::Ptr ATFloatOrDerivedImpl::convertToDouble(const DynamicContext *context) const
{
  return static_cast<const Numeric *>(castAs(DOUBLE, context).get());
}

// The operand rules of every operator: a decimal operand becomes a float and
// the operation is tried again; a double operand hands the operation to this
// value converted to a double.
#define VINTREL_FLOAT_OPERATOR(op)                                                               \
  Numeric::Ptr ATFloatOrDerivedImpl::op(const Numeric::Ptr &other, const DynamicContext *context) const \
  {                                                                                               \
    switch(other->getPrimitiveTypeIndex()) {                                                      \
    case DECIMAL: return op(asFloatOperand(other, context), context);                            \
    case DOUBLE: return convertToDouble(context)->op(other, context);                             \
    default: return result(FloatingPoint::op(*this, *other.get()), other, context);                     \
    }                                                                                             \
  }

VINTREL_FLOAT_OPERATOR(add)
VINTREL_FLOAT_OPERATOR(subtract)
VINTREL_FLOAT_OPERATOR(multiply)
VINTREL_FLOAT_OPERATOR(divide)
VINTREL_FLOAT_OPERATOR(mod)

#undef VINTREL_FLOAT_OPERATOR

Numeric::Ptr ATFloatOrDerivedImpl::floor(const DynamicContext *context) const
{
  return result(FloatingPoint::floor(*this, false), Numeric::Ptr(), context);
}

Numeric::Ptr ATFloatOrDerivedImpl::ceiling(const DynamicContext *context) const
{
  return result(FloatingPoint::ceiling(*this), Numeric::Ptr(), context);
}

Numeric::Ptr ATFloatOrDerivedImpl::round(const DynamicContext *context) const
{
  return result(FloatingPoint::round(*this), Numeric::Ptr(), context);
}

Numeric::Ptr ATFloatOrDerivedImpl::roundHalfToEven(const Numeric::Ptr &precision,
                                                   const DynamicContext *context) const
{
  Numeric::Ptr p = static_cast<const Numeric *>(precision->castAs(FLOAT, context).get());
  return result(FloatingPoint::roundHalfToEven(*this, p->asMAPM()), Numeric::Ptr(), context);
}

Numeric::Ptr ATFloatOrDerivedImpl::invert(const DynamicContext *context) const
{
  return result(FloatingPoint::invert(*this), Numeric::Ptr(), context);
}
