// ATStringOrDerived: xs:string and every type derived from it.
#ifndef VINTREL_ITEMS_ATSTRINGORDERIVED_HPP
#define VINTREL_ITEMS_ATSTRINGORDERIVED_HPP

#include "items/AnyAtomicType.hpp"

class ATStringOrDerived : public AnyAtomicType
{
public:
  typedef RefCountPointer<const ATStringOrDerived> Ptr;

protected:
  ATStringOrDerived() {}
};

#endif
