// xs:NOTATION values: construction with prefix resolution, order by local
// name and namespace URI, equality through that order.
#include "items/impl/ATNotationOrDerivedImpl.hpp"

#include <xercesc/util/XMLUni.hpp>

#include "items/DynamicContext.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/impl/TextCasts.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2NSUtils.hpp"

// Keeps a notation name both as written and as local name plus namespace URI. The constructor
// resolves the prefix once, and comparison uses only the resolved parts, so p:a and q:a are equal
// when both prefixes were bound to the same URI. The text form still shows the prefix that was
// written.
XERCES_CPP_NAMESPACE_USE

ATNotationOrDerivedImpl::ATNotationOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                                 const StaticContext *context)
  : notation_(internText(value, context)), uri_(0), name_(0), typeName_(typeName), typeURI_(typeURI)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  const XMLCh *prefix = XPath2NSUtils::getPrefix(notation_, mm);
  // An unprefixed name leaves uri_ null; the default element namespace is not consulted, unlike
  // for xs:QName.
  if(prefix != 0 && *prefix != 0) {
    const XMLCh *uri = 0;
    // A failed lookup is turned into the error for an unbound prefix, so callers see that one and
    // not the lookup exception.
    try {
      uri = context->getUriBoundToPrefix(prefix, 0);
    }
    catch(const NamespaceLookupException &) {
      VINTREL_RAISE(PrefixNotBound, 0);
    }
    if(uri != 0) uri_ = mm->getPooledString(uri);
  }
  name_ = mm->getPooledString(XPath2NSUtils::getLocalName(notation_));
}

void *ATNotationOrDerivedImpl::getInterface(const XMLCh *name) const
{
  // The name is matched by address, not by characters, so callers must pass Item::gVintrel itself.
  return name == Item::gVintrel ? const_cast<ATNotationOrDerivedImpl *>(this) : 0;
}

const XMLCh *ATNotationOrDerivedImpl::getPrimitiveTypeName() const { return getPrimitiveName(); }
const XMLCh *ATNotationOrDerivedImpl::getPrimitiveName() { return XMLUni::fgNotationString; }
const XMLCh *ATNotationOrDerivedImpl::getTypeName() const { return typeName_; }
const XMLCh *ATNotationOrDerivedImpl::getTypeURI() const { return typeURI_; }
const XMLCh *ATNotationOrDerivedImpl::asString(const DynamicContext *) const { return notation_; }
AnyAtomicType::AtomicObjectType ATNotationOrDerivedImpl::getPrimitiveTypeIndex() const { return getTypeIndex(); }
AnyAtomicType::AtomicObjectType ATNotationOrDerivedImpl::getTypeIndex() { return NOTATION; }

int ATNotationOrDerivedImpl::compare(const AnyAtomicType::Ptr &other, const DynamicContext *) const
{
  // The cast is unchecked: other must be a notation value. The local name decides first and the
  // URI only breaks ties; either URI may be null, so the helper has to accept null.
  const ATNotationOrDerivedImpl *o = static_cast<const ATNotationOrDerivedImpl *>(other.get());
  int c = XPath2Utils::compare(name_, o->name_);
  if(c != 0) return c;
  return XPath2Utils::compare(uri_, o->uri_);
}

bool ATNotationOrDerivedImpl::equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const
{
  // This test must come before compare, whose cast depends on it.
  if(target->getPrimitiveTypeIndex() != NOTATION)
    VINTREL_RAISE(EqualityNotSupported, 0);
  return compare(target, context) == 0;
}
