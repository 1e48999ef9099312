// The shared part of the xs:double and xs:float values: construction, the
// operators with their operand rules, rounding, negation, the special
// values and the canonical text. Instantiated here for both value classes.
#include "items/impl/FloatingPointItem.hpp"

#include <utility>

#include "items/DynamicContext.hpp"
#include "items/ItemFactory.hpp"
#include "items/impl/ATDoubleOrDerivedImpl.hpp"
#include "items/impl/ATFloatOrDerivedImpl.hpp"
#include "items/impl/FloatingPoint.hpp"

// Keeps a decimal number beside a state that tells finite, infinite and NaN values apart, and
// carries out the numeric operators on that pair. A two-operand operator goes through `operate`,
// which looks at the other operand's primitive type and then computes, casts that operand, or
// passes the work to this value cast to xs:double. The arithmetic yields an outcome, which
// `result` turns into one of the operands or, through `newValue`, into a fresh item. Rounding and
// negation skip `operate` and go straight to `result`. No method here changes a value after
// construction, so an operand can be handed back as the answer.
template <class Derived, class Base>
FloatingPointItem<Derived, Base>::FloatingPointItem(const XMLCh *typeURI, const XMLCh *typeName,
                                                    const XMLCh *value)
  : state_(Numeric::NUM), typeName_(typeName), typeURI_(typeURI)
{
  // The engine's own texts of the special values (NaN of number(()), the
  // outcomes of the operators) are known by address and need no scan.
  if(FloatingPoint::specialState(value, state_)) return;
  FloatingPoint::parse(value, state_, value_);
  // The scan does no range check of its own, so this must follow it.
  Derived::checkLimits(state_, value_);
}

// The state comes from the sign alone: -2.5 gives NEG_NUM, while 2.5 and 0 both give NUM. A
// negative zero therefore cannot be made from a number and has to come in as text.
template <class Derived, class Base>
FloatingPointItem<Derived, Base>::FloatingPointItem(const XMLCh *typeURI, const XMLCh *typeName,
                                                    const MAPM &value)
  : value_(value), state_(value.sign() < 0 ? Numeric::NEG_NUM : Numeric::NUM), typeName_(typeName),
    typeURI_(typeURI)
{
  Derived::checkLimits(state_, value_);
}

// The sign is read from the member, not from the parameter, which has already been moved from.
// This works because `value_` is declared before `state_` in the class and so is initialised
// first; swapping the declarations would break it.
template <class Derived, class Base>
FloatingPointItem<Derived, Base>::FloatingPointItem(const XMLCh *typeURI, const XMLCh *typeName, MAPM &&value)
  : value_(std::move(value)), state_(value_.sign() < 0 ? Numeric::NEG_NUM : Numeric::NUM), typeName_(typeName),
    typeURI_(typeURI)
{
  Derived::checkLimits(state_, value_);
}

// Takes the same scan and range check as the text constructor, but without making an item and
// without the shortcut for texts known by address. The number is returned and the state goes out
// through the parameter; both are needed to know the value.
template <class Derived, class Base>
MAPM FloatingPointItem<Derived, Base>::parseChecked(const XMLCh *value, Numeric::State &state)
{
  MAPM result;
  FloatingPoint::parse(value, state, result);
  Derived::checkLimits(state, result);
  return result;
}

// The name is compared by address, so an equal text stored elsewhere gives null. The pointer is
// converted to Derived before it becomes void, so a caller must cast it back to exactly that
// class.
template <class Derived, class Base>
void *FloatingPointItem<Derived, Base>::getInterface(const XMLCh *name) const
{
  return name == Item::gVintrel ? const_cast<Derived *>(static_cast<const Derived *>(this)) : 0;
}

template <class Derived, class Base>
const XMLCh *FloatingPointItem<Derived, Base>::getPrimitiveTypeName() const
{
  return Derived::getPrimitiveName();
}

template <class Derived, class Base>
const XMLCh *FloatingPointItem<Derived, Base>::getTypeName() const
{
  return typeName_;
}

template <class Derived, class Base>
const XMLCh *FloatingPointItem<Derived, Base>::getTypeURI() const
{
  return typeURI_;
}

template <class Derived, class Base>
AnyAtomicType::AtomicObjectType FloatingPointItem<Derived, Base>::getPrimitiveTypeIndex() const
{
  return Derived::getTypeIndex();
}

// The number alone does not identify the value: a NaN or an infinity made from the engine's own
// text holds zero here. Check the state first.
template <class Derived, class Base>
const MAPM &FloatingPointItem<Derived, Base>::asMAPM() const
{
  return value_;
}

template <class Derived, class Base>
Numeric::State FloatingPointItem<Derived, Base>::getState() const
{
  return state_;
}

template <class Derived, class Base>
const XMLCh *FloatingPointItem<Derived, Base>::asString(const DynamicContext *context) const
{
  return this->asDoubleString(Derived::g_nSignificantDigits, context);
}

// The test for the value's own type comes first, so a double asked for double returns itself
// without a cast. Any target other than the own type and double gives a null pointer, which
// callers must expect.
template <class Derived, class Base>
Numeric::Ptr FloatingPointItem<Derived, Base>::promoteTypeIfApplicable(AnyAtomicType::AtomicObjectType target,
                                                                       const DynamicContext *context) const
{
  if(target == Derived::getTypeIndex()) return this;
  if(target == AnyAtomicType::DOUBLE) return castToDouble(context);
  return Numeric::Ptr();
}

// The state has to be tested too, because special values can also carry a zero number. Negative
// zero counts as zero.
template <class Derived, class Base>
bool FloatingPointItem<Derived, Base>::isZero() const
{
  return (state_ == Numeric::NEG_NUM || state_ == Numeric::NUM) && value_.sign() == 0;
}

// Goes by the state, so zero counts as positive and negative zero as negative; NaN is neither.
template <class Derived, class Base>
bool FloatingPointItem<Derived, Base>::isPositive() const
{
  return state_ == Numeric::NUM || state_ == Numeric::INF;
}

template <class Derived, class Base>
bool FloatingPointItem<Derived, Base>::isNegative() const
{
  return state_ == Numeric::NEG_INF || state_ == Numeric::NEG_NUM;
}

template <class Derived, class Base>
bool FloatingPointItem<Derived, Base>::isNaN() const
{
  return state_ == Numeric::NaN;
}

template <class Derived, class Base>
bool FloatingPointItem<Derived, Base>::isInfinite() const
{
  return state_ == Numeric::NEG_INF || state_ == Numeric::INF;
}

// The rounding functions and `invert` pass a null `other`, so their outcomes must never name RIGHT
// as the source.
template <class Derived, class Base>
Numeric::Ptr FloatingPointItem<Derived, Base>::result(FloatingPoint::Outcome &&outcome,
                                                      const Numeric::Ptr &other,
                                                      const DynamicContext *context) const
{
  switch(outcome.source) {
  case FloatingPoint::LEFT: return this;
  case FloatingPoint::RIGHT: return other;
  default: return newValue(std::move(outcome), context);
  }
}

template <class Derived, class Base>
Numeric::Ptr FloatingPointItem<Derived, Base>::newValue(FloatingPoint::Outcome &&outcome,
                                                        const DynamicContext *context)
{
  // NaN and the infinities have no decimal form, so they are created from the engine's own texts,
  // which the text constructor recognises by address.
  switch(outcome.state) {
  case Numeric::NaN: return Derived::create(Numeric::NaN_string, context);
  case Numeric::INF: return Derived::create(Numeric::INF_string, context);
  case Numeric::NEG_INF: return Derived::create(Numeric::NegINF_string, context);
  case Numeric::NEG_NUM:
    // A zero decimal has no sign, so creating it from the number would give the state NUM and lose
    // the minus. The text keeps it.
    if(outcome.value.sign() == 0) return Derived::create(Numeric::NegZero_string, context);
    return Derived::create(std::move(outcome.value), context);
  default: return Derived::create(std::move(outcome.value), context);
  }
}

// The temporary returned by the cast lives until the returned pointer has been built, so the item
// is not released in between.
template <class Derived, class Base>
Numeric::Ptr FloatingPointItem<Derived, Base>::castToDouble(const DynamicContext *context) const
{
  return static_cast<const Numeric *>(this->castAs(AnyAtomicType::DOUBLE, context).get());
}

// `op` and `arithmetic` must stand for the same operation: `op` restarts it after a cast,
// `arithmetic` computes it directly.
template <class Derived, class Base>
Numeric::Ptr FloatingPointItem<Derived, Base>::operate(Operator op, Arithmetic arithmetic, const Numeric::Ptr &other,
                                                       const DynamicContext *context) const
{
  switch(Derived::operandRule(other->getPrimitiveTypeIndex())) {
  case OPERAND_CAST: {
    Numeric::Ptr operand = static_cast<const Numeric *>(other->castAs(Derived::getTypeIndex(), context).get());
    // The operand now has this value's type, so the second call must reach the computing case.
    // That requires `operandRule` to answer OPERAND_COMPUTE for the type's own index; otherwise
    // the casting would never end.
    return (this->*op)(operand, context);
  }
  case OPERAND_AS_DOUBLE: {
    Numeric::Ptr asDouble = castToDouble(context);
    // The call is virtual, so the double's own operand rules now decide about `other`, which is
    // passed on uncast. If the outcome is LEFT, the item returned is the double, not this value.
    return (asDouble.get()->*op)(other, context);
  }
  default: return result(arithmetic(*this, *other.get()), other, context);
  }
}

template <class Derived, class Base>
Numeric::Ptr FloatingPointItem<Derived, Base>::add(const Numeric::Ptr &other, const DynamicContext *context) const
{
  return operate(&Numeric::add, &FloatingPoint::add, other, context);
}

template <class Derived, class Base>
Numeric::Ptr FloatingPointItem<Derived, Base>::subtract(const Numeric::Ptr &other,
                                                        const DynamicContext *context) const
{
  return operate(&Numeric::subtract, &FloatingPoint::subtract, other, context);
}

template <class Derived, class Base>
Numeric::Ptr FloatingPointItem<Derived, Base>::multiply(const Numeric::Ptr &other,
                                                        const DynamicContext *context) const
{
  return operate(&Numeric::multiply, &FloatingPoint::multiply, other, context);
}

template <class Derived, class Base>
Numeric::Ptr FloatingPointItem<Derived, Base>::divide(const Numeric::Ptr &other, const DynamicContext *context) const
{
  return operate(&Numeric::divide, &FloatingPoint::divide, other, context);
}

template <class Derived, class Base>
Numeric::Ptr FloatingPointItem<Derived, Base>::mod(const Numeric::Ptr &other, const DynamicContext *context) const
{
  return operate(&Numeric::mod, &FloatingPoint::mod, other, context);
}

template <class Derived, class Base>
Numeric::Ptr FloatingPointItem<Derived, Base>::floor(const DynamicContext *context) const
{
  return result(FloatingPoint::floor(*this, Derived::KEEP_NEGATIVE_ZERO), Numeric::Ptr(), context);
}

template <class Derived, class Base>
Numeric::Ptr FloatingPointItem<Derived, Base>::ceiling(const DynamicContext *context) const
{
  return result(FloatingPoint::ceiling(*this), Numeric::Ptr(), context);
}

template <class Derived, class Base>
Numeric::Ptr FloatingPointItem<Derived, Base>::round(const DynamicContext *context) const
{
  return result(FloatingPoint::round(*this), Numeric::Ptr(), context);
}

// The precision may be of another numeric type; casting it to this value's type first makes its
// number readable through `asMAPM`.
template <class Derived, class Base>
Numeric::Ptr FloatingPointItem<Derived, Base>::roundHalfToEven(const Numeric::Ptr &precision,
                                                               const DynamicContext *context) const
{
  Numeric::Ptr p = static_cast<const Numeric *>(precision->castAs(Derived::getTypeIndex(), context).get());
  return result(FloatingPoint::roundHalfToEven(*this, p->asMAPM()), Numeric::Ptr(), context);
}

template <class Derived, class Base>
Numeric::Ptr FloatingPointItem<Derived, Base>::invert(const DynamicContext *context) const
{
  return result(FloatingPoint::invert(*this), Numeric::Ptr(), context);
}

// The definitions above are visible only in this source, so another value class needs its own line
// here. These lines must stay below the definitions, since an explicit instantiation covers only
// members already defined.
template class FloatingPointItem<ATDoubleOrDerivedImpl, ATDoubleOrDerived>;
template class FloatingPointItem<ATFloatOrDerivedImpl, ATFloatOrDerived>;
