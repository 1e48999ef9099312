// ATFloatOrDerived: xs:float and the types derived from it. There is no abs
// of its own: callers use isNegative and invert.
#ifndef VINTREL_ITEMS_ATFLOATORDERIVED_HPP
#define VINTREL_ITEMS_ATFLOATORDERIVED_HPP

#include "items/Numeric.hpp"

class ATFloatOrDerived : public Numeric
{
public:
  typedef RefCountPointer<const ATFloatOrDerived> Ptr;

protected:
  ATFloatOrDerived() {}
};

#endif
