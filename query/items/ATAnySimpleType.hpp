// ATAnySimpleType: xs:anySimpleType values, which keep no derived type.
#ifndef VINTREL_ITEMS_ATANYSIMPLETYPE_HPP
#define VINTREL_ITEMS_ATANYSIMPLETYPE_HPP

#include "items/AnyAtomicType.hpp"

class ATAnySimpleType : public AnyAtomicType
{
public:
  typedef RefCountPointer<const ATAnySimpleType> Ptr;

protected:
  ATAnySimpleType() {}
};

#endif
