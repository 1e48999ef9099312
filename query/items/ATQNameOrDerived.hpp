// ATQNameOrDerived: xs:QName and the types derived from it.
#ifndef VINTREL_ITEMS_ATQNAMEORDERIVED_HPP
#define VINTREL_ITEMS_ATQNAMEORDERIVED_HPP

#include "items/AnyAtomicType.hpp"

class ATQNameOrDerived : public AnyAtomicType
{
public:
  typedef RefCountPointer<const ATQNameOrDerived> Ptr;

protected:
  ATQNameOrDerived() {}
};

#endif
