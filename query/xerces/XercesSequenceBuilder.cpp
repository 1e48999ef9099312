// XercesSequenceBuilder: events to DOM nodes, one document per top-level
// item.
#include "xerces/XercesSequenceBuilder.hpp"

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMText.hpp>
#include <xercesc/dom/impl/DOMAttrImpl.hpp>
#include <xercesc/dom/DOMComment.hpp>
#include <xercesc/dom/DOMProcessingInstruction.hpp>
#include <xercesc/dom/impl/DOMElementNSImpl.hpp>
#include <xercesc/dom/impl/DOMTypeInfoImpl.hpp>
#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "dom-api/VintrelImplementation.hpp"
#include "dom-api/XPathDocumentImpl.hpp"
#include "dom-api/XPathNamespaceImpl.hpp"
#include "items/ATUntypedAtomic.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "schema/DocumentCache.hpp"
#include "memory/XPath2Utils.hpp"
#include "xerces/XercesNodeImpl.hpp"
#include "xerces/XercesURIResolver.hpp"
#include "exceptions/ErrorTable.hpp"

XERCES_CPP_NAMESPACE_USE

namespace {

XercesURIResolver *defaultResolverOf(const DynamicContext *context)
{
  XercesURIResolver *resolver = dynamic_cast<XercesURIResolver *>(context->getDefaultURIResolver());
  if(resolver == 0)
    VINTREL_RAISE(XercesResolverRequired, 0);
  return resolver;
}

DOMTypeInfoImpl *newTypeInfo(DOMDocument *doc, const XMLCh *typeURI, const XMLCh *typeName)
{
  DOMDocumentImpl *d = static_cast<DOMDocumentImpl *>(doc);
  DOMTypeInfoImpl *info =
    new(d) DOMTypeInfoImpl(d->getPooledString(typeURI), d->getPooledString(typeName));
  info->setNumericProperty(DOMPSVITypeInfo::PSVI_Validity, 2);
  return info;
}

// Nodes without type information read as untyped (elements) and
// untypedAtomic (attributes), so those annotations need none.
bool isDefaultAnnotation(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *untyped)
{
  return typeName == 0 ||
         (XPath2Utils::equals(typeURI, SchemaSymbols::fgURI_SCHEMAFORSCHEMA) && XPath2Utils::equals(typeName, untyped));
}

// A name without a namespace has no prefix (a parser may let one through
// an undeclaration, `xmlns:p=""`); the DOM refuses to hold one.
bool hasPrefix(const XMLCh *prefix, const XMLCh *uri)
{
  return prefix != 0 && *prefix != 0 && uri != 0 && *uri != 0;
}

} // namespace

XercesSequenceBuilder::XercesSequenceBuilder(const DynamicContext *context)
  : context_(context), document_(0), currentParent_(0), currentNode_(0), seq_(context->getMemoryManager())
{
  defaultResolverOf(context);
}

XercesSequenceBuilder::~XercesSequenceBuilder()
{
  if(document_ != 0) document_->release();
}

void XercesSequenceBuilder::setTypeInfo(DOMElement *element, const XMLCh *typeURI, const XMLCh *typeName)
{
  DOMElementNSImpl *impl = dynamic_cast<DOMElementNSImpl *>(element);
  if(impl == 0) return;
  DOMTypeInfoImpl *info = newTypeInfo(element->getOwnerDocument(), typeURI, typeName);
  if(DocumentCache::isNilled(typeURI, typeName,
                             element->getAttributeNS(SchemaSymbols::fgURI_XSI, SchemaSymbols::fgATT_NILL)))
    info->setNumericProperty(DOMPSVITypeInfo::PSVI_Nil, 1);
  impl->setSchemaTypeInfo(info);
}

void XercesSequenceBuilder::setTypeInfo(DOMAttr *attr, const XMLCh *typeURI, const XMLCh *typeName)
{
  DOMAttrImpl *impl = dynamic_cast<DOMAttrImpl *>(attr);
  if(impl != 0) impl->setSchemaTypeInfo(newTypeInfo(attr->getOwnerDocument(), typeURI, typeName));
}

void XercesSequenceBuilder::ensureDocument()
{
  if(document_ == 0)
    document_ = new(context_->getMemoryManager())
      XPathDocumentImpl(VintrelImplementation::getDOMImplementationImpl()->getDOMImplementation(),
                        context_->getMemoryManager());
}

void XercesSequenceBuilder::attach(DOMNode *node)
{
  if(currentParent_ != 0) currentParent_->appendChild(node);
  currentNode_ = node;
}

void XercesSequenceBuilder::handOverIfTopLevel()
{
  if(currentParent_ != 0) return;
  // The wrapper counts the document from now on.
  XPathDocumentImpl *doc = document_;
  document_ = 0;
  try {
    seq_.addItem(new XercesNodeImpl(currentNode_, defaultResolverOf(context_)));
  }
  catch(...) {
    doc->release();
    throw;
  }
  currentNode_ = 0;
}

void XercesSequenceBuilder::startDocumentEvent(const XMLCh *documentURI, const XMLCh *encoding)
{
  ensureDocument();
  currentParent_ = currentNode_ = document_;
  document_->setDocumentURI(documentURI);
  document_->setInputEncoding(encoding);
}

void XercesSequenceBuilder::endDocumentEvent()
{
  currentNode_ = currentParent_;
  currentParent_ = currentParent_->getParentNode();
  const DOMDocument *finished = currentParent_ == 0 ? document_ : 0;
  handOverIfTopLevel();
  // A whole document gets its node index with it, made once while its
  // nodes are fresh from the build, not in the first query that asks.
  if(finished != 0) defaultResolverOf(context_)->nodeIndex(finished);
}

void XercesSequenceBuilder::startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname)
{
  ensureDocument();
  DOMElement *element = document_->createElementNS(uri, localname);
  if(hasPrefix(prefix, uri)) element->setPrefix(prefix);
  attach(element);
  currentParent_ = element;
}

void XercesSequenceBuilder::endElementEvent(const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *typeURI,
                                            const XMLCh *typeName)
{
  currentNode_ = currentParent_;
  currentParent_ = currentParent_->getParentNode();
  if(!isDefaultAnnotation(typeURI, typeName, DocumentCache::g_szUntyped))
    setTypeInfo(static_cast<DOMElement *>(currentNode_), typeURI, typeName);
  handOverIfTopLevel();
}

void XercesSequenceBuilder::piEvent(const XMLCh *target, const XMLCh *value)
{
  ensureDocument();
  attach(document_->createProcessingInstruction(target, value));
  handOverIfTopLevel();
}

void XercesSequenceBuilder::commentEvent(const XMLCh *value)
{
  ensureDocument();
  attach(document_->createComment(value));
  handOverIfTopLevel();
}

void XercesSequenceBuilder::text(const XMLCh *value, bool empty)
{
  ensureDocument();
  if(currentNode_ != 0 && currentNode_->getNodeType() == DOMNode::TEXT_NODE && currentParent_ != 0)
    static_cast<DOMText *>(currentNode_)->appendData(value);
  else if(currentParent_ == 0 || !empty)
    attach(document_->createTextNode(value));
  handOverIfTopLevel();
}

void XercesSequenceBuilder::textEvent(const XMLCh *value) { text(value, value == 0 || *value == 0); }

void XercesSequenceBuilder::textEvent(const XMLCh *value, unsigned int length)
{
  XMLBuffer buf(1023);
  buf.append(value, length);
  text(buf.getRawBuffer(), length == 0);
}

void XercesSequenceBuilder::attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                                           const XMLCh *value, const XMLCh *typeURI, const XMLCh *typeName)
{
  ensureDocument();
  DOMAttr *attr = document_->createAttributeNS(uri, localname);
  if(hasPrefix(prefix, uri)) attr->setPrefix(prefix);
  attr->setValue(value);
  if(!isDefaultAnnotation(typeURI, typeName, ATUntypedAtomic::fgDT_UNTYPEDATOMIC)) setTypeInfo(attr, typeURI, typeName);
  if(currentParent_ != 0) currentParent_->getAttributes()->setNamedItemNS(attr);
  currentNode_ = attr;
  handOverIfTopLevel();
}

void XercesSequenceBuilder::namespaceEvent(const XMLCh *prefix, const XMLCh *uri)
{
  ensureDocument();
  if(currentParent_ != 0) {
    DOMAttr *attr = document_->createAttributeNS(XMLUni::fgXMLNSURIName, prefix == 0 ? XMLUni::fgXMLNSString : prefix);
    if(prefix != 0) attr->setPrefix(XMLUni::fgXMLNSString);
    attr->setValue(uri);
    currentParent_->getAttributes()->setNamedItemNS(attr);
    currentNode_ = attr;
    return;
  }
  currentNode_ = XPathNamespaceImpl::create(prefix, uri, 0, document_);
  handOverIfTopLevel();
}

void XercesSequenceBuilder::atomicItemEvent(AnyAtomicType::AtomicObjectType type, const XMLCh *value,
                                            const XMLCh *typeURI, const XMLCh *typeName)
{
  seq_.addItem(context_->getItemFactory()->createDerivedFromAtomicType(type, typeURI, typeName, value, context_));
}
