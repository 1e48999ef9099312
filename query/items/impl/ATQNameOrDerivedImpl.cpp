// xs:QName values: construction from a lexical form or from parts, the two
// text forms, order and equality by local name and namespace URI, casts.
#include "items/impl/ATQNameOrDerivedImpl.hpp"

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "utils/XPath2NSUtils.hpp"
#include "utils/XPath2Utils.hpp"

XERCES_CPP_NAMESPACE_USE

namespace {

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
  : _uri(0), _prefix(0), _name(0), _typeName(typeName), _typeURI(typeURI)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  const XMLCh *prefix = XPath2NSUtils::getPrefix(qualifiedName, mm);
  const XMLCh *uri = 0;
  if(isEmpty(prefix)) {
    uri = context->getDefaultElementAndTypeNS();
  }
  else {
    try {
      uri = context->getUriBoundToPrefix(prefix, 0);
    }
    catch(const NamespaceLookupException &) {
      throw StaticErrorException(u"ATQNameOrDerivedImpl::ATQNameOrDerivedImpl",
                                 u"No namespace for prefix [err:FONS0004]", 0, __FILE__, __LINE__);
    }
  }
  _uri = intern(uri, mm);
  _prefix = intern(prefix, mm);
  _name = intern(XPath2NSUtils::getLocalName(qualifiedName), mm);
}

ATQNameOrDerivedImpl::ATQNameOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *uri,
                                           const XMLCh *prefix, const XMLCh *name, const StaticContext *context)
  : _uri(intern(uri, context->getMemoryManager())), _prefix(intern(prefix, context->getMemoryManager())),
    _name(intern(name, context->getMemoryManager())), _typeName(typeName), _typeURI(typeURI)
{
}

void *ATQNameOrDerivedImpl::getInterface(const XMLCh *name) const
{
  return name == Item::gVintrel ? const_cast<ATQNameOrDerivedImpl *>(this) : 0;
}

const XMLCh *ATQNameOrDerivedImpl::getPrimitiveTypeName() const { return getPrimitiveName(); }
const XMLCh *ATQNameOrDerivedImpl::getPrimitiveName() { return SchemaSymbols::fgDT_QNAME; }
const XMLCh *ATQNameOrDerivedImpl::getTypeName() const { return _typeName; }
const XMLCh *ATQNameOrDerivedImpl::getTypeURI() const { return _typeURI; }
AnyAtomicType::AtomicObjectType ATQNameOrDerivedImpl::getPrimitiveTypeIndex() const { return getTypeIndex(); }
AnyAtomicType::AtomicObjectType ATQNameOrDerivedImpl::getTypeIndex() { return QNAME; }
const XMLCh *ATQNameOrDerivedImpl::getURI() const { return _uri; }
const XMLCh *ATQNameOrDerivedImpl::getPrefix() const { return _prefix; }
const XMLCh *ATQNameOrDerivedImpl::getName() const { return _name; }

const XMLCh *ATQNameOrDerivedImpl::asString(const DynamicContext *context) const
{
  XMLBuffer buf(1023, context->getMemoryManager());
  if(!isEmpty(_prefix)) {
    buf.append(_prefix);
    buf.append(u':');
  }
  buf.append(_name);
  return context->getMemoryManager()->getPooledString(buf.getRawBuffer());
}

const XMLCh *ATQNameOrDerivedImpl::asLexicalString(const DynamicContext *context) const
{
  const XMLCh *prefix = 0;
  if(isEmpty(_uri)) {
    if(context->getDefaultElementAndTypeNS() != 0)
      throw NamespaceLookupException(u"ATQNameOrDerivedImpl::asLexicalString",
                                     u"Default namespace is defined: casting a QName that has no namespace is "
                                     u"ambiguous",
                                     0, __FILE__, __LINE__);
  }
  else if(!isEmpty(_prefix)) {
    prefix = _prefix;
  }
  else if(!XPath2Utils::equals(_uri, context->getDefaultElementAndTypeNS())) {
    prefix = context->getPrefixBoundToUri(_uri);
    if(prefix == 0) {
      XMLBuffer msg(1023, context->getMemoryManager());
      msg.append(u"No prefix defined for namespace '");
      msg.append(_uri);
      msg.append(u"'");
      throw NamespaceLookupException(u"ATQNameOrDerivedImpl::asLexicalString", msg.getRawBuffer(), 0, __FILE__,
                                     __LINE__);
    }
  }

  XMLBuffer buf(1023, context->getMemoryManager());
  if(!isEmpty(prefix)) {
    buf.append(prefix);
    buf.append(u':');
  }
  buf.append(_name);
  return context->getMemoryManager()->getPooledString(buf.getRawBuffer());
}

int ATQNameOrDerivedImpl::compare(const ATQNameOrDerived::Ptr &other, const DynamicContext *) const
{
  int c = XPath2Utils::compare(_name, other->getName());
  if(c != 0) return c;
  return XPath2Utils::compare(_uri, other->getURI());
}

bool ATQNameOrDerivedImpl::equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const
{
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
    return factory->createDerivedFromAtomicType(targetIndex, targetURI, targetType, asLexicalString(context),
                                                context);
  case QNAME:
    if(targetType == 0) {
      targetURI = SchemaSymbols::fgURI_SCHEMAFORSCHEMA;
      targetType = SchemaSymbols::fgDT_QNAME;
    }
    return factory->createQNameOrDerived(targetURI, targetType, _uri, _prefix, _name, context);
  default:
    return AnyAtomicType::castAsInternal(targetIndex, targetURI, targetType, context);
  }
}
