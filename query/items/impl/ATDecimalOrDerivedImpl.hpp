// ATDecimalOrDerivedImpl: xs:decimal values and those of every type derived
// from it, xs:integer and its family included. The number is exact and
// unbounded; the integer flag tells whether the value's type is an integer
// type. Results of arithmetic are plain xs:integer or xs:decimal values.
#ifndef VINTREL_ITEMS_IMPL_ATDECIMALORDERIVEDIMPL_HPP
#define VINTREL_ITEMS_IMPL_ATDECIMALORDERIVEDIMPL_HPP

#include <m_apm.h>

#include "items/ATDecimalOrDerived.hpp"
#include "memory/SmallObjectPool.hpp"

class ATDecimalOrDerivedImpl : public ATDecimalOrDerived
{
public:
  // A query makes and drops one per count, sum or difference it computes.
  VINTREL_SMALL_OBJECT_POOLED

  // Invalid text raises XPath2TypeCastException
  // "Invalid representation of decimal [err:FORG0001]".
  ATDecimalOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                         const StaticContext *context);
  // The number is not checked against the type.
  ATDecimalOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const MAPM &value,
                         const StaticContext *context);
  // An xs:integer; needs no context.
  explicit ATDecimalOrDerivedImpl(int value);
  // An xs:integer when `integer` is true, else an xs:decimal; needs no
  // context. The number is not checked against the type.
  ATDecimalOrDerivedImpl(const MAPM &value, bool integer);

  // Places after the point in the canonical text: 50, or 18 with extended
  // precision off.
  static unsigned int g_nSignificantDigits;

  static MAPM parseDecimal(const XMLCh *value);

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
  // Division by zero raises XPath2ErrorException [err:FOAR0001].
  virtual Numeric::Ptr divide(const Numeric::Ptr &other, const DynamicContext *context) const;
  // Division by zero raises IllegalArgumentException [err:FOAR0001].
  virtual Numeric::Ptr mod(const Numeric::Ptr &other, const DynamicContext *context) const;
  virtual Numeric::Ptr floor(const DynamicContext *context) const;
  virtual Numeric::Ptr ceiling(const DynamicContext *context) const;
  virtual Numeric::Ptr round(const DynamicContext *context) const;
  virtual Numeric::Ptr roundHalfToEven(const Numeric::Ptr &precision, const DynamicContext *context) const;
  virtual Numeric::Ptr invert(const DynamicContext *context) const;
  virtual bool isZero() const;
  virtual bool isPositive() const;
  virtual bool isNegative() const;
  virtual const MAPM &asMAPM() const;
  virtual State getState() const;
  // Always an xs:decimal.
  virtual Numeric::Ptr abs(const DynamicContext *context) const;
  virtual int treatAsCodepoint(const DynamicContext *context) const;

private:
  enum Operation { ADD, SUBTRACT, MULTIPLY, DIVIDE, MOD };

  void setDecimal(const XMLCh *value);
  // Brings both operands to one type, then computes.
  Numeric::Ptr operate(Operation op, const Numeric::Ptr &other, const DynamicContext *context) const;
  // Both operands of exactly this value's type.
  Numeric::Ptr compute(Operation op, const Numeric::Ptr &other, const DynamicContext *context) const;
  // The quotient and the remainder of two such operands.
  Numeric::Ptr divide(const MAPM &x, const MAPM &y, const DynamicContext *context) const;
  Numeric::Ptr mod(const MAPM &x, const MAPM &y, const DynamicContext *context) const;
  // An xs:integer when this value's type is an integer type, else xs:decimal.
  Numeric::Ptr newNumber(const MAPM &value, const DynamicContext *context) const;

  bool isInteger_;
  MAPM decimal_;
  const XMLCh *typeName_;
  const XMLCh *typeURI_;
};

#endif
