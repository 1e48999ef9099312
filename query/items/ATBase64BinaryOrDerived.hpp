// ATBase64BinaryOrDerived: xs:base64Binary and the types derived from it.
#ifndef VINTREL_ITEMS_ATBASE64BINARYORDERIVED_HPP
#define VINTREL_ITEMS_ATBASE64BINARYORDERIVED_HPP

#include "items/AnyAtomicType.hpp"

class ATBase64BinaryOrDerived : public AnyAtomicType
{
public:
  typedef RefCountPointer<const ATBase64BinaryOrDerived> Ptr;

  // Order of the canonical texts.
  virtual int compare(const AnyAtomicType::Ptr &other, const DynamicContext *context) const = 0;

protected:
  ATBase64BinaryOrDerived() {}
};

#endif
