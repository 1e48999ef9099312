// ATBooleanOrDerivedImpl: xs:boolean values and those of its derived types.
// Reads "true", "false", "1" and "0"; writes "true" or "false".
#ifndef VINTREL_ITEMS_IMPL_ATBOOLEANORDERIVEDIMPL_HPP
#define VINTREL_ITEMS_IMPL_ATBOOLEANORDERIVEDIMPL_HPP

#include "items/ATBooleanOrDerived.hpp"
#include "memory/SmallObjectPool.hpp"

class ATBooleanOrDerivedImpl : public ATBooleanOrDerived
{
public:
  // Any other text raises XPath2TypeCastException
  // "Invalid representation of boolean [err:FORG0001]".
  ATBooleanOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                         const StaticContext *context);
  ATBooleanOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, bool value, const StaticContext *context);

  virtual void *getInterface(const XMLCh *name) const;
  virtual const XMLCh *getPrimitiveTypeName() const;
  static const XMLCh *getPrimitiveName();
  virtual const XMLCh *getTypeName() const;
  virtual const XMLCh *getTypeURI() const;
  virtual const XMLCh *asString(const DynamicContext *context) const;
  virtual bool equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const;
  virtual AtomicObjectType getPrimitiveTypeIndex() const;
  static AtomicObjectType getTypeIndex();

  virtual int compare(const ATBooleanOrDerived::Ptr &other, const DynamicContext *context) const;
  virtual bool isTrue() const;
  virtual bool isFalse() const;
  // The canonical text; needs no context.
  virtual const XMLCh *asString() const;

  // Comparisons, predicates and fn:contains make and drop one per test.
  VINTREL_SMALL_OBJECT_POOLED

protected:
  virtual AnyAtomicType::Ptr castAsInternal(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                            const XMLCh *targetType, const DynamicContext *context) const;

private:
  bool value_;
  const XMLCh *typeName_;
  const XMLCh *typeURI_;
};

#endif
