// ATAnySimpleTypeImpl: xs:anySimpleType values. Their type is always the primitive one.
#ifndef VINTREL_ITEMS_IMPL_ATANYSIMPLETYPEIMPL_HPP
#define VINTREL_ITEMS_IMPL_ATANYSIMPLETYPEIMPL_HPP

#include "items/ATAnySimpleType.hpp"

// Represents a value by its text alone: there are no fields for a type name or URI, so the type
// getters have only the primitive type to report.
class ATAnySimpleTypeImpl : public ATAnySimpleType
{
public:
  // Interns `value` in the context's memory manager; checks nothing.
  ATAnySimpleTypeImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value, const StaticContext *context);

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
  // Points at the text interned by the constructor. No destructor frees it, because it belongs to
  // the context's memory manager, so a value must not be used after that manager is gone.
  const XMLCh *value_;
};

#endif
