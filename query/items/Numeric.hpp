// Numeric: the interface shared by the decimal, double and float values, and
// what the three implement once here: the special-value state, the float and
// double range checks, comparison and equality after promotion, the casts of
// a number to decimal, integer, double, float and boolean, and the canonical
// numeric texts.
//
// Every number is an arbitrary-precision MAPM decimal; doubles and floats add
// a State that marks the infinities, NaN and the sign of zero (negative zero
// is NEG_NUM with the number 0). Their binary ranges are imposed only by
// checkDoubleLimits and checkFloatLimits, their precision only when the
// number is written as text.
#ifndef VINTREL_ITEMS_NUMERIC_HPP
#define VINTREL_ITEMS_NUMERIC_HPP

#include "items/AnyAtomicType.hpp"

class MAPM;

class Numeric : public AnyAtomicType
{
public:
  typedef RefCountPointer<const Numeric> Ptr;

  // Values of different states are ordered by these codes.
  enum State { NEG_INF = 0, NEG_NUM = 1, NUM = 2, INF = 3, NaN = 4 };

  static const XMLCh NaN_string[];
  static const XMLCh NAN_string[];
  static const XMLCh INF_string[];
  static const XMLCh NegINF_string[];
  static const XMLCh NegZero_string[];
  static const XMLCh PosZero_string[];

  virtual bool isNumericValue() const { return true; }
  // Numeric equality after promotion; NaN equals nothing. A non-numeric
  // operand raises IllegalArgumentException [err:XPTY0004].
  virtual bool equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const;

  // This value as the numeric type `target` when the promotion order
  // decimal < float < double allows it, null otherwise.
  virtual Numeric::Ptr promoteTypeIfApplicable(AtomicObjectType target, const DynamicContext *context) const = 0;
  // False when either value is NaN.
  virtual bool lessThan(const Numeric::Ptr &other, const DynamicContext *context) const;
  virtual bool greaterThan(const Numeric::Ptr &other, const DynamicContext *context) const;
  // The total order of state and number (NaN last, the zeros equal),
  // without promotion.
  virtual int compare(const Numeric::Ptr &other, const DynamicContext *context) const;
  virtual Numeric::Ptr add(const Numeric::Ptr &other, const DynamicContext *context) const = 0;
  virtual Numeric::Ptr subtract(const Numeric::Ptr &other, const DynamicContext *context) const = 0;
  virtual Numeric::Ptr multiply(const Numeric::Ptr &other, const DynamicContext *context) const = 0;
  virtual Numeric::Ptr divide(const Numeric::Ptr &other, const DynamicContext *context) const = 0;
  virtual Numeric::Ptr mod(const Numeric::Ptr &other, const DynamicContext *context) const = 0;
  virtual Numeric::Ptr floor(const DynamicContext *context) const = 0;
  virtual Numeric::Ptr ceiling(const DynamicContext *context) const = 0;
  // Halves toward positive infinity.
  virtual Numeric::Ptr round(const DynamicContext *context) const = 0;
  // Rounding to 10 to the minus precision, halves to the even neighbour.
  virtual Numeric::Ptr roundHalfToEven(const Numeric::Ptr &precision, const DynamicContext *context) const = 0;
  // The value negated.
  virtual Numeric::Ptr invert(const DynamicContext *context) const = 0;
  virtual bool isZero() const = 0;
  virtual bool isPositive() const = 0;
  virtual bool isNegative() const = 0;
  virtual bool isNaN() const = 0;
  virtual bool isInfinite() const = 0;
  virtual const MAPM &asMAPM() const = 0;
  // The IEEE double of the value (negative zero gives +0.0).
  virtual double asDouble() const;
  // The number truncated toward zero; the special values give 0, numbers
  // beyond the int range the nearest int.
  virtual int asInt() const;
  virtual State getState() const = 0;

  // The range checks, in place: overflow becomes an infinity with the number
  // 0, underflow a zero that keeps its sign. Special states are left alone.
  static void checkFloatLimits(State &state, MAPM &value);
  static void checkDoubleLimits(State &state, MAPM &value);
  // The order of two (state, number) pairs as compare gives it.
  static int compareStates(State a, const MAPM &x, State b, const MAPM &y);

  // Canonical text of a decimal or integer number, with at most `digits`
  // places after the point; interned in the context's memory manager.
  static const XMLCh *asDecimalString(const MAPM &value, int digits, const StaticContext *context);
  // Canonical text of a double or float: the special texts, plain notation
  // for magnitudes in [0.000001, 1000000), exponent notation otherwise.
  static const XMLCh *asDoubleString(State state, const MAPM &value, int digits, const StaticContext *context);

protected:
  Numeric() {}

  virtual AnyAtomicType::Ptr castAsInternal(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                            const XMLCh *targetType, const DynamicContext *context) const;

  const XMLCh *asDecimalString(int digits, const StaticContext *context) const;
  // The value's own range check is applied to a copy first.
  const XMLCh *asDoubleString(int digits, const StaticContext *context) const;
};

#endif
