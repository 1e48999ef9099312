// ATDoubleOrDerived: xs:double and the types derived from it.
#ifndef VINTREL_ITEMS_ATDOUBLEORDERIVED_HPP
#define VINTREL_ITEMS_ATDOUBLEORDERIVED_HPP

#include "items/Numeric.hpp"

class ATDoubleOrDerived : public Numeric
{
public:
  typedef RefCountPointer<const ATDoubleOrDerived> Ptr;

  virtual Numeric::Ptr abs(const DynamicContext *context) const = 0;

protected:
  ATDoubleOrDerived() {}
};

#endif
