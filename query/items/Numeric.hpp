// Numeric: the interface shared by the decimal, double and float values.
// State records the special values of the floating-point types.
#ifndef VINTREL_ITEMS_NUMERIC_HPP
#define VINTREL_ITEMS_NUMERIC_HPP

#include "items/AnyAtomicType.hpp"

class MAPM;

class Numeric : public AnyAtomicType
{
public:
  typedef RefCountPointer<const Numeric> Ptr;

  enum State { NEG_INF, NEG_NUM, NUM, INF, NaN };

  virtual bool isNumericValue() const { return true; }

  virtual bool isZero() const = 0;
  virtual bool isPositive() const = 0;
  virtual bool isNegative() const = 0;
  virtual bool isNaN() const = 0;
  virtual bool isInfinite() const = 0;
  virtual const MAPM &asMAPM() const = 0;
  virtual State getState() const = 0;

protected:
  Numeric() {}
};

#endif
