// ATAnyURIOrDerived: xs:anyURI and the types derived from it.
#ifndef VINTREL_ITEMS_ATANYURIORDERIVED_HPP
#define VINTREL_ITEMS_ATANYURIORDERIVED_HPP

#include "items/AnyAtomicType.hpp"

class ATAnyURIOrDerived : public AnyAtomicType
{
public:
  typedef RefCountPointer<const ATAnyURIOrDerived> Ptr;

protected:
  ATAnyURIOrDerived() {}
};

#endif
