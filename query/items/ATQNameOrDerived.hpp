// ATQNameOrDerived: xs:QName and the types derived from it: a namespace URI, a prefix and a local name.
#ifndef VINTREL_ITEMS_ATQNAMEORDERIVED_HPP
#define VINTREL_ITEMS_ATQNAMEORDERIVED_HPP

#include "items/AnyAtomicType.hpp"

class ATQNameOrDerived : public AnyAtomicType
{
public:
  typedef RefCountPointer<const ATQNameOrDerived> Ptr;

  virtual const XMLCh *getURI() const = 0;
  virtual const XMLCh *getPrefix() const = 0;
  virtual const XMLCh *getName() const = 0;
  // By local name, then by namespace URI; prefixes play no part.
  virtual int compare(const ATQNameOrDerived::Ptr &other, const DynamicContext *context) const = 0;

protected:
  ATQNameOrDerived() {}
};

#endif
