// ATNotationOrDerivedImpl: xs:NOTATION values: the lexical form as written
// and the expanded name it stands for. The prefix is resolved against the
// context when the value is built; an unprefixed name is in no namespace.
#ifndef VINTREL_ITEMS_IMPL_ATNOTATIONORDERIVEDIMPL_HPP
#define VINTREL_ITEMS_IMPL_ATNOTATIONORDERIVEDIMPL_HPP

#include "items/ATNotationOrDerived.hpp"

class ATNotationOrDerivedImpl : public ATNotationOrDerived
{
public:
  // An unbound prefix raises StaticErrorException [err:XPST0081].
  ATNotationOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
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

private:
  const XMLCh *notation_;
  const XMLCh *uri_;
  const XMLCh *name_;
  const XMLCh *typeName_;
  const XMLCh *typeURI_;
};

#endif
