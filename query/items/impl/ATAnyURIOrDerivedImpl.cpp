// xs:anyURI values. An anyURI equals a string of the same text; casts to
// the string types keep the text, every other target is built from it.
#include "items/impl/ATAnyURIOrDerivedImpl.hpp"

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/impl/TextCasts.hpp"
#include "memory/XPath2MemoryManager.hpp"

// Keeps an interned text beside the type name and URI it was created with, so a derived type is
// still known by its own name while the primitive index stays ANY_URI. Equality works on the text
// and admits two primitive types. Casts hand the same text to the item factory or leave the work
// to the base class.
XERCES_CPP_NAMESPACE_USE

ATAnyURIOrDerivedImpl::ATAnyURIOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                             const StaticContext *context)
  : value_(internText(value, context)), typeName_(typeName), typeURI_(typeURI)
{
}

void *ATAnyURIOrDerivedImpl::getInterface(const XMLCh *name) const
{
  // This is a test of pointer identity, so only Item::gVintrel itself gets the object.
  return name == Item::gVintrel ? const_cast<ATAnyURIOrDerivedImpl *>(this) : 0;
}

const XMLCh *ATAnyURIOrDerivedImpl::getPrimitiveTypeName() const { return getPrimitiveName(); }
const XMLCh *ATAnyURIOrDerivedImpl::getPrimitiveName() { return SchemaSymbols::fgDT_ANYURI; }
// The name and the URI are the pointers given to the constructor, not copies, so those strings
// must live as long as the value.
const XMLCh *ATAnyURIOrDerivedImpl::getTypeName() const { return typeName_; }
const XMLCh *ATAnyURIOrDerivedImpl::getTypeURI() const { return typeURI_; }
const XMLCh *ATAnyURIOrDerivedImpl::asString(const DynamicContext *) const { return value_; }
AnyAtomicType::AtomicObjectType ATAnyURIOrDerivedImpl::getPrimitiveTypeIndex() const { return getTypeIndex(); }
AnyAtomicType::AtomicObjectType ATAnyURIOrDerivedImpl::getTypeIndex() { return ANY_URI; }

bool ATAnyURIOrDerivedImpl::equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const
{
  // The primitive index is tested, so types derived from xs:string or xs:anyURI are accepted as
  // well; any other primitive type raises an error instead of giving false.
  AtomicObjectType other = target->getPrimitiveTypeIndex();
  if(other != ANY_URI && other != STRING)
    VINTREL_RAISE(EqualityNotSupported, 0);
  return XPath2Utils::equals(target->asString(context), value_);
}

AnyAtomicType::Ptr ATAnyURIOrDerivedImpl::castAsInternal(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                                         const XMLCh *targetType, const DynamicContext *context) const
{
  // The target type's URI and name go to the factory with the text, so the result carries the
  // requested type and not this value's own.
  if(targetIndex == ANY_SIMPLE_TYPE || targetIndex == STRING || targetIndex == UNTYPED_ATOMIC)
    return context->getItemFactory()->createDerivedFromAtomicType(targetIndex, targetURI, targetType, value_,
                                                                  context);
  return AnyAtomicType::castAsInternal(targetIndex, targetURI, targetType, context);
}
