// xs:anySimpleType values: a text that keeps no derived type.
#include "items/impl/ATAnySimpleTypeImpl.hpp"

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/impl/TextCasts.hpp"
#include "memory/XPath2MemoryManager.hpp"

// Keeps one text, interned through the context, and answers each question about its type with the
// primitive name and index; the type URI and name passed to the constructor are dropped. Equality
// and casts both start from that text. A cast first offers it to the floating-point helper and
// goes to the base class only if the helper gives nothing back.
XERCES_CPP_NAMESPACE_USE

ATAnySimpleTypeImpl::ATAnySimpleTypeImpl(const XMLCh *, const XMLCh *, const XMLCh *value,
                                         const StaticContext *context)
  : value_(internText(value, context))
{
}

void *ATAnySimpleTypeImpl::getInterface(const XMLCh *name) const
{
  // Compares addresses, not characters: a caller must pass Item::gVintrel itself, and an equal
  // string stored elsewhere yields null.
  return name == Item::gVintrel ? const_cast<ATAnySimpleTypeImpl *>(this) : 0;
}

const XMLCh *ATAnySimpleTypeImpl::getPrimitiveTypeName() const { return getPrimitiveName(); }
const XMLCh *ATAnySimpleTypeImpl::getPrimitiveName() { return SchemaSymbols::fgDT_ANYSIMPLETYPE; }
const XMLCh *ATAnySimpleTypeImpl::getTypeName() const { return getPrimitiveTypeName(); }
const XMLCh *ATAnySimpleTypeImpl::getTypeURI() const { return getPrimitiveTypeURI(); }
const XMLCh *ATAnySimpleTypeImpl::asString(const DynamicContext *) const { return value_; }
AnyAtomicType::AtomicObjectType ATAnySimpleTypeImpl::getPrimitiveTypeIndex() const { return getTypeIndex(); }
AnyAtomicType::AtomicObjectType ATAnySimpleTypeImpl::getTypeIndex() { return ANY_SIMPLE_TYPE; }

bool ATAnySimpleTypeImpl::equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const
{
  // A target of another primitive type is an error here, not an unequal value.
  if(target->getPrimitiveTypeIndex() != ANY_SIMPLE_TYPE)
    VINTREL_RAISE(EqualityNotSupported, 0);
  return XPath2Utils::equals(target->asString(context), value_);
}

AnyAtomicType::Ptr ATAnySimpleTypeImpl::castAsInternal(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                                       const XMLCh *targetType, const DynamicContext *context) const
{
  // A null result means that the helper did not take this target, so the base class must still be
  // asked.
  AnyAtomicType::Ptr result = castTextToFloatingPoint(value_, targetIndex, targetURI, targetType, context);
  if(result.notNull()) return result;
  return AnyAtomicType::castAsInternal(targetIndex, targetURI, targetType, context);
}
