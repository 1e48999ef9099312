// ATBase64BinaryOrDerivedImpl: xs:base64Binary values and those of its derived types, kept as their
// canonical text: the standard encoding without any whitespace.
#ifndef VINTREL_ITEMS_IMPL_ATBASE64BINARYORDERIVEDIMPL_HPP
#define VINTREL_ITEMS_IMPL_ATBASE64BINARYORDERIVEDIMPL_HPP

#include "items/ATBase64BinaryOrDerived.hpp"

class ATBase64BinaryOrDerivedImpl : public ATBase64BinaryOrDerived
{
public:
  // `value` has been validated by the datatype factory.
  ATBase64BinaryOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                      const StaticContext *context);

  virtual void *getInterface(const XMLCh *name) const;
  virtual const XMLCh *getPrimitiveTypeName() const;
  static const XMLCh *getPrimitiveName();
  virtual const XMLCh *getTypeName() const;
  virtual const XMLCh *getTypeURI() const;
  virtual const XMLCh *asString(const DynamicContext *context) const;
  virtual bool equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const;
  virtual AtomicObjectType getPrimitiveTypeIndex() const;
  static AtomicObjectType getTypeIndex();
  virtual int compare(const AnyAtomicType::Ptr &other, const DynamicContext *context) const;

protected:
  virtual AnyAtomicType::Ptr castAsInternal(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                            const XMLCh *targetType, const DynamicContext *context) const;

private:
  const XMLCh *value_;
  const XMLCh *typeName_;
  const XMLCh *typeURI_;
};

#endif
