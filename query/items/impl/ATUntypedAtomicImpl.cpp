// xs:untypedAtomic values: a text that keeps no derived type.
#include "items/impl/ATUntypedAtomicImpl.hpp"

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATStringOrDerived.hpp"
#include "items/impl/TextCasts.hpp"
#include "memory/XPath2MemoryManager.hpp"

XERCES_CPP_NAMESPACE_USE

ATUntypedAtomicImpl::ATUntypedAtomicImpl(const XMLCh *, const XMLCh *, const XMLCh *value,
                                         const StaticContext *context)
  : value_(internText(value, context))
{
}

ATUntypedAtomicImpl::ATUntypedAtomicImpl(const XMLCh *value, const ReferenceCounted *owner)
  : value_(value), owner_(owner)
{
}

void *ATUntypedAtomicImpl::getInterface(const XMLCh *name) const
{
  return name == Item::gVintrel ? const_cast<ATUntypedAtomicImpl *>(this) : 0;
}

const XMLCh *ATUntypedAtomicImpl::getPrimitiveTypeName() const { return getPrimitiveName(); }
const XMLCh *ATUntypedAtomicImpl::getPrimitiveName() { return ATUntypedAtomic::fgDT_UNTYPEDATOMIC; }
const XMLCh *ATUntypedAtomicImpl::getTypeName() const { return getPrimitiveTypeName(); }
const XMLCh *ATUntypedAtomicImpl::getTypeURI() const { return getPrimitiveTypeURI(); }
const XMLCh *ATUntypedAtomicImpl::asString(const DynamicContext *) const { return value_; }
AnyAtomicType::AtomicObjectType ATUntypedAtomicImpl::getPrimitiveTypeIndex() const { return getTypeIndex(); }
AnyAtomicType::AtomicObjectType ATUntypedAtomicImpl::getTypeIndex() { return UNTYPED_ATOMIC; }

bool ATUntypedAtomicImpl::equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const
{
  if(target->getPrimitiveTypeIndex() != UNTYPED_ATOMIC)
    VINTREL_RAISE(EqualityNotSupported, 0);
  return XPath2Utils::equals(target->asString(context), value_);
}

AnyAtomicType::Ptr ATUntypedAtomicImpl::castAsInternal(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                                       const XMLCh *targetType, const DynamicContext *context) const
{
  AnyAtomicType::Ptr result = castTextToFloatingPoint(value_, targetIndex, targetURI, targetType, context);
  if(result.notNull()) return result;
  // xs:string takes any text as it is: over a document's text, the string
  // reads it in place and keeps the document, as this value does, so the
  // text is neither validated nor interned.
  if(targetIndex == STRING && owner_.notNull() &&
     (targetType == 0 || (XPath2Utils::equals(targetType, SchemaSymbols::fgDT_STRING) &&
                          XPath2Utils::equals(targetURI, SchemaSymbols::fgURI_SCHEMAFORSCHEMA))))
    return context->getItemFactory()->createString(value_, owner_.get(), context);
  return AnyAtomicType::castAsInternal(targetIndex, targetURI, targetType, context);
}

// The engine's own copy of the XML Schema namespace, in which the data
// model places xs:untypedAtomic.
static const XMLCh XPath2DatatypesURI[] = u"http://www.w3.org/2001/XMLSchema";

const XMLCh *ATUntypedAtomicImpl::getPrimitiveTypeURI() const
{
  return XPath2DatatypesURI;
}
