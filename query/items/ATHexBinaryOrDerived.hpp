// ATHexBinaryOrDerived: xs:hexBinary and the types derived from it.
#ifndef VINTREL_ITEMS_ATHEXBINARYORDERIVED_HPP
#define VINTREL_ITEMS_ATHEXBINARYORDERIVED_HPP

#include "items/AnyAtomicType.hpp"

class ATHexBinaryOrDerived : public AnyAtomicType
{
public:
  typedef RefCountPointer<const ATHexBinaryOrDerived> Ptr;

  // Order of the canonical texts.
  virtual int compare(const AnyAtomicType::Ptr &other, const DynamicContext *context) const = 0;

protected:
  ATHexBinaryOrDerived() {}
};

#endif
