// ATStringOrDerivedImpl: xs:string values and those of its derived types,
// with the operations behind the string functions. Positions count
// characters, so a surrogate pair is one position; lengths count UTF-16
// code units.
#ifndef VINTREL_ITEMS_IMPL_ATSTRINGORDERIVEDIMPL_HPP
#define VINTREL_ITEMS_IMPL_ATSTRINGORDERIVEDIMPL_HPP

#include "items/ATStringOrDerived.hpp"

class ATStringOrDerivedImpl : public ATStringOrDerived
{
public:
  // Interns `value` in the context's memory manager; checks nothing.
  ATStringOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                        const StaticContext *context);
  // An xs:string that reads `value` where it is, which `owner` holds;
  // keeps `owner`.
  ATStringOrDerivedImpl(const XMLCh *value, const ReferenceCounted *owner);

  virtual void *getInterface(const XMLCh *name) const;
  virtual const XMLCh *getPrimitiveTypeName() const;
  static const XMLCh *getPrimitiveName();
  virtual const XMLCh *getTypeName() const;
  virtual const XMLCh *getTypeURI() const;
  virtual const XMLCh *asString(const DynamicContext *context) const;
  // Only another string is accepted: code-unit equality.
  virtual bool equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const;
  virtual AtomicObjectType getPrimitiveTypeIndex() const;
  static AtomicObjectType getTypeIndex();

  virtual Result asCodepoints(const DynamicContext *context) const;
  virtual unsigned int getLength() const;
  virtual ATStringOrDerived::Ptr substring(const RefCountPointer<const Numeric> &start,
                                           const RefCountPointer<const Numeric> &length,
                                           const DynamicContext *context) const;
  // An empty `other` gives this value itself.
  virtual ATStringOrDerived::Ptr substringAfter(const ATStringOrDerived::Ptr &other, Collation *collation,
                                                const DynamicContext *context) const;
  virtual ATStringOrDerived::Ptr substringBefore(const ATStringOrDerived::Ptr &other, Collation *collation,
                                                 const DynamicContext *context) const;

protected:
  virtual AnyAtomicType::Ptr castAsInternal(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                            const XMLCh *targetType, const DynamicContext *context) const;

private:
  // The code-unit offset of the first match of `other`, or -1.
  int findMatch(const ATStringOrDerived::Ptr &other, Collation *collation, const DynamicContext *context) const;

  const XMLCh *value_;
  const XMLCh *typeName_;
  const XMLCh *typeURI_;
  RefCountPointer<const ReferenceCounted> owner_;
};

#endif
