// FloatingPointItem: what the xs:double and xs:float value classes share. A
// value is a MAPM decimal with a special-value state, kept within the
// binary range of its type; the arithmetic is that of FloatingPoint.hpp.
//
// Derived (ATDoubleOrDerivedImpl, ATFloatOrDerivedImpl) supplies what
// differs, as static members this template reads:
//   getPrimitiveName(), getTypeIndex()     the type's name and index
//   g_nSignificantDigits                   digits of the canonical text
//   checkLimits(state, value)              the type's range check
//   operandRule(index)                     how an operator treats an operand
//                                          of another primitive type
//   KEEP_NEGATIVE_ZERO                     whether floor hands negative zero back
//   create(text), create(number)           new values from the item factory
//
// The member functions are defined in FloatingPointItem.cpp, which
// instantiates the template for the two value classes.
#ifndef VINTREL_ITEMS_IMPL_FLOATINGPOINTITEM_HPP
#define VINTREL_ITEMS_IMPL_FLOATINGPOINTITEM_HPP

#include <m_apm.h>

#include "items/Numeric.hpp"

namespace FloatingPoint {
struct Outcome;
}

// How an operator treats an operand whose primitive type is not its own.
enum FloatingPointOperandRule {
  OPERAND_COMPUTE,  // work on the operand as it is
  OPERAND_CAST,     // cast the operand to this value's type and try again
  OPERAND_AS_DOUBLE // hand the operation to this value cast to xs:double
};

template <class Derived, class Base>
class FloatingPointItem : public Base
{
public:
  virtual void *getInterface(const XMLCh *name) const;
  virtual const XMLCh *getPrimitiveTypeName() const;
  virtual const XMLCh *getTypeName() const;
  virtual const XMLCh *getTypeURI() const;
  virtual const XMLCh *asString(const DynamicContext *context) const;
  virtual AnyAtomicType::AtomicObjectType getPrimitiveTypeIndex() const;

  // This value for its own type; for xs:double, this value cast to it.
  virtual Numeric::Ptr promoteTypeIfApplicable(AnyAtomicType::AtomicObjectType target,
                                               const DynamicContext *context) const;
  virtual Numeric::Ptr add(const Numeric::Ptr &other, const DynamicContext *context) const;
  virtual Numeric::Ptr subtract(const Numeric::Ptr &other, const DynamicContext *context) const;
  virtual Numeric::Ptr multiply(const Numeric::Ptr &other, const DynamicContext *context) const;
  virtual Numeric::Ptr divide(const Numeric::Ptr &other, const DynamicContext *context) const;
  virtual Numeric::Ptr mod(const Numeric::Ptr &other, const DynamicContext *context) const;
  virtual Numeric::Ptr floor(const DynamicContext *context) const;
  virtual Numeric::Ptr ceiling(const DynamicContext *context) const;
  virtual Numeric::Ptr round(const DynamicContext *context) const;
  virtual Numeric::Ptr roundHalfToEven(const Numeric::Ptr &precision, const DynamicContext *context) const;
  virtual Numeric::Ptr invert(const DynamicContext *context) const;
  virtual bool isZero() const;
  virtual bool isPositive() const;
  virtual bool isNegative() const;
  virtual bool isNaN() const;
  virtual bool isInfinite() const;
  virtual const MAPM &asMAPM() const;
  virtual Numeric::State getState() const;

  // The number and its state, read without a virtual call by those that
  // know the class (asMAPM() and getState() answer the same).
  const MAPM &number() const { return value_; }
  Numeric::State numberState() const { return state_; }
  bool isFiniteNumber() const { return state_ == Numeric::NUM || state_ == Numeric::NEG_NUM; }
  // The type's name and URI, as getTypeName() and getTypeURI().
  const XMLCh *typeNameText() const { return typeName_; }
  const XMLCh *typeURIText() const { return typeURI_; }

  // The new value an outcome of source NEW_VALUE stands for, as an item of
  // this type.
  static Numeric::Ptr newValue(FloatingPoint::Outcome &&outcome, const DynamicContext *context);

protected:
  // Text that is not a number gives NaN (the factory has validated it).
  FloatingPointItem(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value);
  FloatingPointItem(const XMLCh *typeURI, const XMLCh *typeName, const MAPM &value);
  FloatingPointItem(const XMLCh *typeURI, const XMLCh *typeName, MAPM &&value);

  // The scan and range check of a text; never fails.
  static MAPM parseChecked(const XMLCh *value, Numeric::State &state);

  // The item an outcome stands for: an operand handed back, or a new value.
  Numeric::Ptr result(FloatingPoint::Outcome &&outcome, const Numeric::Ptr &other,
                      const DynamicContext *context) const;

private:
  typedef Numeric::Ptr (Numeric::*Operator)(const Numeric::Ptr &, const DynamicContext *) const;
  typedef FloatingPoint::Outcome (*Arithmetic)(const Numeric &, const Numeric &);

  // The operand rules of every operator, then the arithmetic.
  Numeric::Ptr operate(Operator op, Arithmetic arithmetic, const Numeric::Ptr &other,
                       const DynamicContext *context) const;
  Numeric::Ptr castToDouble(const DynamicContext *context) const;

  MAPM value_;
  Numeric::State state_;
  const XMLCh *typeName_;
  const XMLCh *typeURI_;
};

#endif
