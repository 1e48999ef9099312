// ATDoubleOrDerivedImpl: xs:double values and those of its derived types: a
// MAPM decimal with a special-value state, always within the double range.
// The arithmetic is exact decimal arithmetic (division to at least 30
// digits); the special values follow FloatingPoint.hpp.
#ifndef VINTREL_ITEMS_IMPL_ATDOUBLEORDERIVEDIMPL_HPP
#define VINTREL_ITEMS_IMPL_ATDOUBLEORDERIVEDIMPL_HPP

#include <m_apm.h>

#include "items/ATDoubleOrDerived.hpp"

namespace FloatingPoint {
struct Outcome;
}

class ATDoubleOrDerivedImpl : public ATDoubleOrDerived
{
public:
  // Text that is not a number gives NaN (the factory has validated it).
  ATDoubleOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                        const StaticContext *context);
  ATDoubleOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const MAPM value,
                        const StaticContext *context);

  // Digits of the canonical text: 25, or 16 with extended precision off.
  static int g_nSignificantDigits;

  // The scan and range check of a text; never fails.
  static MAPM parseDouble(const XMLCh *value, Numeric::State &state);

  virtual void *getInterface(const XMLCh *name) const;
  virtual const XMLCh *getPrimitiveTypeName() const;
  static const XMLCh *getPrimitiveName();
  virtual const XMLCh *getTypeName() const;
  virtual const XMLCh *getTypeURI() const;
  virtual const XMLCh *asString(const DynamicContext *context) const;
  virtual AtomicObjectType getPrimitiveTypeIndex() const;
  static AtomicObjectType getTypeIndex();

  virtual Numeric::Ptr promoteTypeIfApplicable(AtomicObjectType target, const DynamicContext *context) const;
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
  virtual Numeric::Ptr abs(const DynamicContext *context) const;
  virtual bool isZero() const;
  virtual bool isPositive() const;
  virtual bool isNegative() const;
  virtual bool isNaN() const;
  virtual bool isInfinite() const;
  virtual const MAPM &asMAPM() const;
  virtual State getState() const;

private:
  void setDouble(const XMLCh *value);
  // A non-double operand converted to xs:double.
  Numeric::Ptr asDoubleOperand(const Numeric::Ptr &other, const DynamicContext *context) const;
  Numeric::Ptr result(const FloatingPoint::Outcome &outcome, const Numeric::Ptr &other,
                      const DynamicContext *context) const;

  ATDoubleOrDerived::Ptr infinity(const DynamicContext *context) const;
  ATDoubleOrDerived::Ptr negInfinity(const DynamicContext *context) const;
  ATDoubleOrDerived::Ptr notANumber(const DynamicContext *context) const;
  ATDoubleOrDerived::Ptr negZero(const DynamicContext *context) const;
  ATDoubleOrDerived::Ptr newDouble(const MAPM &value, const DynamicContext *context) const;

  MAPM _double;
  State _state;
  const XMLCh *_typeName;
  const XMLCh *_typeURI;
};

#endif
