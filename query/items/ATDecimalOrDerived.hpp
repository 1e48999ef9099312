// ATDecimalOrDerived: xs:decimal and every type derived from it (xs:integer
// and its family). Decimals have no special values.
#ifndef VINTREL_ITEMS_ATDECIMALORDERIVED_HPP
#define VINTREL_ITEMS_ATDECIMALORDERIVED_HPP

#include "items/Numeric.hpp"

class ATDecimalOrDerived : public Numeric
{
public:
  typedef RefCountPointer<const ATDecimalOrDerived> Ptr;

  virtual bool isNaN() const { return false; }
  virtual bool isInfinite() const { return false; }

  virtual Numeric::Ptr abs(const DynamicContext *context) const = 0;
  // The value as a Unicode codepoint: an integer of at least 1.
  virtual int treatAsCodepoint(const DynamicContext *context) const = 0;

protected:
  ATDecimalOrDerived() {}
};

#endif
