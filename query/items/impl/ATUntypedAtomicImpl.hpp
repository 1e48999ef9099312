// ATUntypedAtomicImpl: xs:untypedAtomic values. Their type is always the primitive one.
#ifndef VINTREL_ITEMS_IMPL_ATUNTYPEDATOMICIMPL_HPP
#define VINTREL_ITEMS_IMPL_ATUNTYPEDATOMICIMPL_HPP

#include "items/ATUntypedAtomic.hpp"

class ATUntypedAtomicImpl : public ATUntypedAtomic
{
public:
  // Interns `value` in the context's memory manager; checks nothing.
  ATUntypedAtomicImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value, const StaticContext *context);
  // Reads `value` where it is, which `owner` holds; keeps `owner`.
  ATUntypedAtomicImpl(const XMLCh *value, const ReferenceCounted *owner);

  virtual void *getInterface(const XMLCh *name) const;
  virtual const XMLCh *getPrimitiveTypeName() const;
  static const XMLCh *getPrimitiveName();
  virtual const XMLCh *getTypeName() const;
  virtual const XMLCh *getTypeURI() const;
  virtual const XMLCh *asString(const DynamicContext *context) const;
  virtual bool equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const;
  virtual AtomicObjectType getPrimitiveTypeIndex() const;
  static AtomicObjectType getTypeIndex();
  virtual const XMLCh *getPrimitiveTypeURI() const;

protected:
  virtual AnyAtomicType::Ptr castAsInternal(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                            const XMLCh *targetType, const DynamicContext *context) const;

private:
  const XMLCh *value_;
  RefCountPointer<const ReferenceCounted> owner_;
};

#endif
