// ATAnyURIOrDerivedImpl: xs:anyURI values and those of its derived types. An anyURI equals a
// string of the same text (but a string does not accept an anyURI).
#ifndef VINTREL_ITEMS_IMPL_ATANYURIORDERIVEDIMPL_HPP
#define VINTREL_ITEMS_IMPL_ATANYURIORDERIVEDIMPL_HPP

#include "items/ATAnyURIOrDerived.hpp"

class ATAnyURIOrDerivedImpl : public ATAnyURIOrDerived
{
public:
  // Interns `value` in the context's memory manager; checks nothing.
  ATAnyURIOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value, const StaticContext *context);

  virtual void *getInterface(const XMLCh *name) const;
  virtual const XMLCh *getPrimitiveTypeName() const;
  static const XMLCh *getPrimitiveName();
  virtual const XMLCh *getTypeName() const;
  virtual const XMLCh *getTypeURI() const;
  virtual const XMLCh *asString(const DynamicContext *context) const;
  virtual bool equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const;
  virtual AtomicObjectType getPrimitiveTypeIndex() const;
  static AtomicObjectType getTypeIndex();

protected:
  virtual AnyAtomicType::Ptr castAsInternal(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                            const XMLCh *targetType, const DynamicContext *context) const;

private:
  const XMLCh *value_;
  const XMLCh *typeName_;
  const XMLCh *typeURI_;
};

#endif
