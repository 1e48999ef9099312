// xs:boolean values: the four lexical forms, order (false before true) and
// the casts to the numeric types through the digits 1 and 0.
#include "items/impl/ATBooleanOrDerivedImpl.hpp"

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/DynamicContext.hpp"
#include "items/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/ATDoubleOrDerived.hpp"
#include "items/ATFloatOrDerived.hpp"
#include "memory/XPath2Utils.hpp"

// Reduces each value to one bool and remembers the type name and URI it was created with. The text
// constructor is the only place here that reads a lexical form; after it, text, order and equality
// all derive from the bool. Casts to the numeric types pass a one-digit text to the item factory,
// and other casts go to the base class.
XERCES_CPP_NAMESPACE_USE

ATBooleanOrDerivedImpl::ATBooleanOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                               const StaticContext *)
  : value_(false), typeName_(typeName), typeURI_(typeURI)
{
  // The text is matched as it stands, with no trimming or case folding here, so "TRUE" or " 1"
  // ends in the error branch.
  if(XPath2Utils::equals(value, u"0") || XPath2Utils::equals(value, SchemaSymbols::fgATTVAL_FALSE))
    value_ = false;
  else if(XPath2Utils::equals(value, u"1") || XPath2Utils::equals(value, SchemaSymbols::fgATTVAL_TRUE))
    value_ = true;
  else
    VINTREL_RAISE(InvalidBoolean, 0);
}

// For callers that already have the truth value: nothing is parsed, so no InvalidBoolean can be
// raised.
ATBooleanOrDerivedImpl::ATBooleanOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, bool value,
                                               const StaticContext *)
  : value_(value), typeName_(typeName), typeURI_(typeURI)
{
}

void *ATBooleanOrDerivedImpl::getInterface(const XMLCh *name) const
{
  // Only the pointer Item::gVintrel itself is recognised; a copy of its text yields null.
  return name == Item::gVintrel ? const_cast<ATBooleanOrDerivedImpl *>(this) : 0;
}

const XMLCh *ATBooleanOrDerivedImpl::getPrimitiveTypeName() const { return getPrimitiveName(); }
const XMLCh *ATBooleanOrDerivedImpl::getPrimitiveName() { return SchemaSymbols::fgDT_BOOLEAN; }
const XMLCh *ATBooleanOrDerivedImpl::getTypeName() const { return typeName_; }
const XMLCh *ATBooleanOrDerivedImpl::getTypeURI() const { return typeURI_; }
const XMLCh *ATBooleanOrDerivedImpl::asString(const DynamicContext *) const { return asString(); }
AnyAtomicType::AtomicObjectType ATBooleanOrDerivedImpl::getPrimitiveTypeIndex() const { return getTypeIndex(); }
AnyAtomicType::AtomicObjectType ATBooleanOrDerivedImpl::getTypeIndex() { return BOOLEAN; }

const XMLCh *ATBooleanOrDerivedImpl::asString() const
{
  // Both results are constants owned by Xerces-C, so nothing is allocated and the caller must not
  // free them.
  return value_ ? SchemaSymbols::fgATTVAL_TRUE : SchemaSymbols::fgATTVAL_FALSE;
}

bool ATBooleanOrDerivedImpl::isTrue() const { return value_; }
bool ATBooleanOrDerivedImpl::isFalse() const { return !isTrue(); }

int ATBooleanOrDerivedImpl::compare(const ATBooleanOrDerived::Ptr &other, const DynamicContext *) const
{
  // Gives -1, 0 or 1: false against true is 0 - 1 = -1, and two equal values give 0.
  return (isTrue() ? 1 : 0) - (other->isTrue() ? 1 : 0);
}

bool ATBooleanOrDerivedImpl::equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const
{
  // This check must come before the static_cast below, which is valid only for a target that
  // really is a boolean.
  if(target->getPrimitiveTypeIndex() != BOOLEAN)
    VINTREL_RAISE(EqualityNotSupported, 0);
  return compare(ATBooleanOrDerived::Ptr(static_cast<const ATBooleanOrDerived *>(target.get())), context) == 0;
}

AnyAtomicType::Ptr ATBooleanOrDerivedImpl::castAsInternal(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                                          const XMLCh *targetType,
                                                          const DynamicContext *context) const
{
  // "1" and "0" are lexical forms of all three numeric types below, whereas "true" and "false" are
  // not, so asString would not serve here.
  const XMLCh *digit = value_ ? u"1" : u"0";
  ItemFactory *factory = context->getItemFactory();
  switch(targetIndex) {
  // The target's URI and name are passed on, so a cast to a derived numeric type is made as that
  // type.
  case DECIMAL: return factory->createDecimalOrDerived(targetURI, targetType, digit, context);
  case DOUBLE: return factory->createDoubleOrDerived(targetURI, targetType, digit, context);
  case FLOAT: return factory->createFloatOrDerived(targetURI, targetType, digit, context);
  // Targets without a case here, the string types among them, get the base class's general cast.
  default: return AnyAtomicType::castAsInternal(targetIndex, targetURI, targetType, context);
  }
}
