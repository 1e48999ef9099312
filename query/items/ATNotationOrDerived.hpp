// ATNotationOrDerived: xs:NOTATION and the types derived from it.
#ifndef VINTREL_ITEMS_ATNOTATIONORDERIVED_HPP
#define VINTREL_ITEMS_ATNOTATIONORDERIVED_HPP

#include "items/AnyAtomicType.hpp"

class ATNotationOrDerived : public AnyAtomicType
{
public:
  typedef RefCountPointer<const ATNotationOrDerived> Ptr;

  // By local name, then by namespace URI.
  virtual int compare(const AnyAtomicType::Ptr &other, const DynamicContext *context) const = 0;

protected:
  ATNotationOrDerived() {}
};

#endif
