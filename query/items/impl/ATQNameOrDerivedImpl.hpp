// ATQNameOrDerivedImpl: xs:QName values: namespace URI, prefix and local
// name. asString writes the name as it was written; asLexicalString writes a
// form that the current context reads back as the same expanded name.
#ifndef VINTREL_ITEMS_IMPL_ATQNAMEORDERIVEDIMPL_HPP
#define VINTREL_ITEMS_IMPL_ATQNAMEORDERIVEDIMPL_HPP

#include "items/ATQNameOrDerived.hpp"

class ATQNameOrDerivedImpl : public ATQNameOrDerived
{
public:
  // From a lexical QName: an unprefixed name takes the default element and
  // type namespace; an unbound prefix raises StaticErrorException
  // "No namespace for prefix [err:FONS0004]".
  ATQNameOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *qualifiedName,
                       const StaticContext *context);
  // From its parts, unchecked.
  ATQNameOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *uri, const XMLCh *prefix,
                       const XMLCh *name, const StaticContext *context);

  virtual void *getInterface(const XMLCh *name) const;
  virtual const XMLCh *getPrimitiveTypeName() const;
  static const XMLCh *getPrimitiveName();
  virtual const XMLCh *getTypeName() const;
  virtual const XMLCh *getTypeURI() const;
  virtual const XMLCh *asString(const DynamicContext *context) const;
  virtual bool equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const;
  virtual AtomicObjectType getPrimitiveTypeIndex() const;
  static AtomicObjectType getTypeIndex();

  virtual const XMLCh *getURI() const;
  virtual const XMLCh *getPrefix() const;
  virtual const XMLCh *getName() const;
  virtual int compare(const ATQNameOrDerived::Ptr &other, const DynamicContext *context) const;

  // Raises NamespaceLookupException when no such form exists: a name in no
  // namespace under a default namespace, or a namespace without a prefix.
  const XMLCh *asLexicalString(const DynamicContext *context) const;

protected:
  virtual AnyAtomicType::Ptr castAsInternal(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                            const XMLCh *targetType, const DynamicContext *context) const;

private:
  const XMLCh *uri_;
  const XMLCh *prefix_;
  const XMLCh *name_;
  const XMLCh *typeName_;
  const XMLCh *typeURI_;
};

#endif
