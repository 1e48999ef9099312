// ATUntypedAtomic: xs:untypedAtomic values, which keep no derived type.
#ifndef VINTREL_ITEMS_ATUNTYPEDATOMIC_HPP
#define VINTREL_ITEMS_ATUNTYPEDATOMIC_HPP

#include "items/AnyAtomicType.hpp"

class ATUntypedAtomic : public AnyAtomicType
{
public:
  typedef RefCountPointer<const ATUntypedAtomic> Ptr;

  static const XMLCh fgDT_UNTYPEDATOMIC[];

protected:
  ATUntypedAtomic() {}
};

#endif
