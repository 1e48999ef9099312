// xs:NOTATION values: construction with prefix resolution, order by local
// name and namespace URI, equality through that order.
#include "items/impl/ATNotationOrDerivedImpl.hpp"

#include <xercesc/util/XMLUni.hpp>

#include "context/DynamicContext.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/impl/TextCasts.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "utils/XPath2NSUtils.hpp"

XERCES_CPP_NAMESPACE_USE

ATNotationOrDerivedImpl::ATNotationOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                                 const StaticContext *context)
  : _notation(internText(value, context)), _uri(0), _name(0), _typeName(typeName), _typeURI(typeURI)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  const XMLCh *prefix = XPath2NSUtils::getPrefix(_notation, mm);
  if(prefix != 0 && *prefix != 0) {
    const XMLCh *uri = 0;
    try {
      uri = context->getUriBoundToPrefix(prefix, 0);
    }
    catch(const NamespaceLookupException &) {
      throw StaticErrorException(u"ATNotationOrDerivedImpl::ATNotationOrDerivedImpl",
                                 u"No namespace for prefix [err:XPST0081]", 0, __FILE__, __LINE__);
    }
    if(uri != 0) _uri = mm->getPooledString(uri);
  }
  _name = mm->getPooledString(XPath2NSUtils::getLocalName(_notation));
}

void *ATNotationOrDerivedImpl::getInterface(const XMLCh *name) const
{
  return name == Item::gVintrel ? const_cast<ATNotationOrDerivedImpl *>(this) : 0;
}

const XMLCh *ATNotationOrDerivedImpl::getPrimitiveTypeName() const { return getPrimitiveName(); }
const XMLCh *ATNotationOrDerivedImpl::getPrimitiveName() { return XMLUni::fgNotationString; }
const XMLCh *ATNotationOrDerivedImpl::getTypeName() const { return _typeName; }
const XMLCh *ATNotationOrDerivedImpl::getTypeURI() const { return _typeURI; }
const XMLCh *ATNotationOrDerivedImpl::asString(const DynamicContext *) const { return _notation; }
AnyAtomicType::AtomicObjectType ATNotationOrDerivedImpl::getPrimitiveTypeIndex() const { return getTypeIndex(); }
AnyAtomicType::AtomicObjectType ATNotationOrDerivedImpl::getTypeIndex() { return NOTATION; }

int ATNotationOrDerivedImpl::compare(const AnyAtomicType::Ptr &other, const DynamicContext *) const
{
  const ATNotationOrDerivedImpl *o = static_cast<const ATNotationOrDerivedImpl *>(other.get());
  int c = XPath2Utils::compare(_name, o->_name);
  if(c != 0) return c;
  return XPath2Utils::compare(_uri, o->_uri);
}

bool ATNotationOrDerivedImpl::equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const
{
  if(target->getPrimitiveTypeIndex() != NOTATION)
    VINTREL_RAISE(EqualityNotSupported, 0);
  return compare(target, context) == 0;
}
