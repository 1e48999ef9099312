// ATDurationOrDerived: xs:duration, xs:dayTimeDuration and
// xs:yearMonthDuration, and the types derived from them.
#ifndef VINTREL_ITEMS_ATDURATIONORDERIVED_HPP
#define VINTREL_ITEMS_ATDURATIONORDERIVED_HPP

#include "items/AnyAtomicType.hpp"

class ATDurationOrDerived : public AnyAtomicType
{
public:
  typedef RefCountPointer<const ATDurationOrDerived> Ptr;

protected:
  ATDurationOrDerived() {}
};

#endif
