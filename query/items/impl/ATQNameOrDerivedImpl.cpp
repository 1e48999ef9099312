// xs:QName values: construction from a lexical form or from parts, the two
// text forms, order and equality by local name and namespace URI, casts.
#include "items/impl/ATQNameOrDerivedImpl.hpp"

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/DynamicContext.hpp"
#include "items/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2NSUtils.hpp"
#include "memory/XPath2Utils.hpp"

// Holds a qualified name as URI, prefix and local name, and turns it back into text in two ways.
// One constructor resolves a lexical form against the context; the other takes parts that are
// already resolved. Order and equality look at local name and URI and ignore the prefix. Casts to
// string types go through asLexicalString, which may have to find a prefix or raise, while a cast
// to another QName type hands over the parts.
XERCES_CPP_NAMESPACE_USE

namespace {

// Null stays null, so an absent URI or prefix remains absent instead of becoming a pooled empty
// string.
const XMLCh *intern(const XMLCh *text, XPath2MemoryManager *mm)
{
  return text != 0 ? mm->getPooledString(text) : 0;
}

bool isEmpty(const XMLCh *text)
{
  return text == 0 || *text == 0;
}

} // namespace

ATQNameOrDerivedImpl::ATQNameOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName,
                                           const XMLCh *qualifiedName, const StaticContext *context)
  : uri_(0), prefix_(0), name_(0), typeName_(typeName), typeURI_(typeURI)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  const XMLCh *prefix = XPath2NSUtils::getPrefix(qualifiedName, mm);
  const XMLCh *uri = 0;
  // An unprefixed name takes the default element namespace, which may be null and then leaves the
  // name in no namespace.
  if(isEmpty(prefix)) {
    uri = context->getDefaultElementAndTypeNS();
  }
  else {
    try {
      uri = context->getUriBoundToPrefix(prefix, 0);
    }
    catch(const NamespaceLookupException &) {
      VINTREL_RAISE(PrefixNotBoundForQName, 0);
    }
  }
  uri_ = intern(uri, mm);
  prefix_ = intern(prefix, mm);
  name_ = intern(XPath2NSUtils::getLocalName(qualifiedName), mm);
}

// Nothing is looked up here: the caller vouches that uri and prefix belong together.
ATQNameOrDerivedImpl::ATQNameOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *uri,
                                           const XMLCh *prefix, const XMLCh *name, const StaticContext *context)
  : uri_(intern(uri, context->getMemoryManager())), prefix_(intern(prefix, context->getMemoryManager())),
    name_(intern(name, context->getMemoryManager())), typeName_(typeName), typeURI_(typeURI)
{
}

void *ATQNameOrDerivedImpl::getInterface(const XMLCh *name) const
{
  return name == Item::gVintrel ? const_cast<ATQNameOrDerivedImpl *>(this) : 0;
}

const XMLCh *ATQNameOrDerivedImpl::getPrimitiveTypeName() const { return getPrimitiveName(); }
const XMLCh *ATQNameOrDerivedImpl::getPrimitiveName() { return SchemaSymbols::fgDT_QNAME; }
const XMLCh *ATQNameOrDerivedImpl::getTypeName() const { return typeName_; }
const XMLCh *ATQNameOrDerivedImpl::getTypeURI() const { return typeURI_; }
AnyAtomicType::AtomicObjectType ATQNameOrDerivedImpl::getPrimitiveTypeIndex() const { return getTypeIndex(); }
AnyAtomicType::AtomicObjectType ATQNameOrDerivedImpl::getTypeIndex() { return QNAME; }
const XMLCh *ATQNameOrDerivedImpl::getURI() const { return uri_; }
const XMLCh *ATQNameOrDerivedImpl::getPrefix() const { return prefix_; }
const XMLCh *ATQNameOrDerivedImpl::getName() const { return name_; }

// Writes the stored prefix, if there is one, and the local name, without regard to namespaces. A
// name with a URI but no prefix therefore comes out bare; asLexicalString handles that case.
const XMLCh *ATQNameOrDerivedImpl::asString(const DynamicContext *context) const
{
  XMLBuffer buf(1023, context->getMemoryManager());
  if(!isEmpty(prefix_)) {
    buf.append(prefix_);
    buf.append(u':');
  }
  buf.append(name_);
  // The buffer dies on return, so its text is pooled to give the caller a pointer that outlives
  // it.
  return context->getMemoryManager()->getPooledString(buf.getRawBuffer());
}

// Chooses a prefix so that the text keeps its namespace. A stored prefix is used first; failing
// that, a URI equal to the default namespace needs none, and otherwise the context is asked for
// one. For a name a in namespace u without a prefix, where u is bound to p and is not the default,
// the result is p:a.
const XMLCh *ATQNameOrDerivedImpl::asLexicalString(const DynamicContext *context) const
{
  const XMLCh *prefix = 0;
  if(isEmpty(uri_)) {
    // A name in no namespace can only be written bare, and a default namespace would then claim
    // it, so the cast raises.
    if(context->getDefaultElementAndTypeNS() != 0)
      VINTREL_RAISE(QNameCastAmbiguous, 0);
  }
  else if(!isEmpty(prefix_)) {
    prefix = prefix_;
  }
  else if(!XPath2Utils::equals(uri_, context->getDefaultElementAndTypeNS())) {
    prefix = context->getPrefixBoundToUri(uri_);
    if(prefix == 0) {
      XMLBuffer msg(1023, context->getMemoryManager());
      msg.append(u"No prefix defined for namespace '");
      msg.append(uri_);
      VINTREL_RAISE_TEXT(QNamePrefixNotBound, msg.getRawBuffer(), 0);
    }
  }

  XMLBuffer buf(1023, context->getMemoryManager());
  if(!isEmpty(prefix)) {
    buf.append(prefix);
    buf.append(u':');
  }
  buf.append(name_);
  return context->getMemoryManager()->getPooledString(buf.getRawBuffer());
}

int ATQNameOrDerivedImpl::compare(const ATQNameOrDerived::Ptr &other, const DynamicContext *) const
{
  // The local name decides first, and the URI is compared only when the names match.
  int c = XPath2Utils::compare(name_, other->getName());
  if(c != 0) return c;
  return XPath2Utils::compare(uri_, other->getURI());
}

bool ATQNameOrDerivedImpl::equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const
{
  // The type test guards the unchecked cast below.
  if(target->getPrimitiveTypeIndex() != QNAME)
    VINTREL_RAISE(EqualityNotSupported, 0);
  return compare(ATQNameOrDerived::Ptr(static_cast<const ATQNameOrDerived *>(target.get())), context) == 0;
}

AnyAtomicType::Ptr ATQNameOrDerivedImpl::castAsInternal(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                                        const XMLCh *targetType, const DynamicContext *context) const
{
  ItemFactory *factory = context->getItemFactory();
  switch(targetIndex) {
  case ANY_SIMPLE_TYPE:
  case STRING:
  case UNTYPED_ATOMIC:
    // The text is made here, before the factory call, so a missing prefix raises before any target
    // item is created.
    return factory->createDerivedFromAtomicType(targetIndex, targetURI, targetType, asLexicalString(context),
                                                context);
  case QNAME:
    // A null target type means xs:QName itself.
    if(targetType == 0) {
      targetURI = SchemaSymbols::fgURI_SCHEMAFORSCHEMA;
      targetType = SchemaSymbols::fgDT_QNAME;
    }
    // The parts are passed as they are, so the name keeps its URI whatever the current context
    // binds its prefix to.
    return factory->createQNameOrDerived(targetURI, targetType, uri_, prefix_, name_, context);
  default:
    return AnyAtomicType::castAsInternal(targetIndex, targetURI, targetType, context);
  }
}
