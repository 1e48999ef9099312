// ATBooleanOrDerived: xs:boolean and the types derived from it.
#ifndef VINTREL_ITEMS_ATBOOLEANORDERIVED_HPP
#define VINTREL_ITEMS_ATBOOLEANORDERIVED_HPP

#include "items/AnyAtomicType.hpp"

class ATBooleanOrDerived : public AnyAtomicType
{
public:
  typedef RefCountPointer<const ATBooleanOrDerived> Ptr;

protected:
  ATBooleanOrDerived() {}
};

#endif
