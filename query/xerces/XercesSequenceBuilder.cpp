// XercesSequenceBuilder: events to DOM nodes, one document per top-level
// item.
#include "xerces/XercesSequenceBuilder.hpp"

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMMemoryManager.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMText.hpp>
#include <xercesc/dom/impl/DOMAttrImpl.hpp>
#include <xercesc/dom/impl/DOMAttrMapImpl.hpp>
#include <xercesc/dom/impl/DOMAttrNSImpl.hpp>
#include <xercesc/dom/DOMComment.hpp>
#include <xercesc/dom/DOMProcessingInstruction.hpp>
#include <xercesc/dom/impl/DOMElementNSImpl.hpp>
#include <xercesc/dom/impl/DOMCommentImpl.hpp>
#include <xercesc/dom/impl/DOMParentNode.hpp>
#include <xercesc/dom/impl/DOMProcessingInstructionImpl.hpp>
#include <xercesc/dom/impl/DOMTextImpl.hpp>
#include <xercesc/dom/impl/DOMTypeInfoImpl.hpp>
#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/util/XMLUniDefs.hpp>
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

// A type name the annotation of `doc` can keep: the schema namespace and
// xs:anyType, the annotation of every element constructed under
// construction mode preserve, are constants that outlive any document;
// other names are copied into the document's pool.
const XMLCh *keptName(DOMDocumentImpl *doc, const XMLCh *name, const XMLCh *constant)
{
  return XPath2Utils::equals(name, constant) ? constant : doc->getPooledString(name);
}

DOMTypeInfoImpl *newTypeInfo(DOMDocument *doc, const XMLCh *typeURI, const XMLCh *typeName)
{
  DOMDocumentImpl *d = static_cast<DOMDocumentImpl *>(doc);
  DOMTypeInfoImpl *info = new(d) DOMTypeInfoImpl(keptName(d, typeURI, SchemaSymbols::fgURI_SCHEMAFORSCHEMA),
                                                 keptName(d, typeName, SchemaSymbols::fgATTVAL_ANYTYPE));
  info->setNumericProperty(DOMPSVITypeInfo::PSVI_Validity, 2);
  return info;
}

// Annotates an element of `doc`; an element annotated xs:anyType or
// xs:untyped is never nilled, so its xsi:nil attribute is not looked up.
void annotate(DOMElementNSImpl *element, DOMDocument *doc, const XMLCh *typeURI, const XMLCh *typeName)
{
  DOMTypeInfoImpl *info = newTypeInfo(doc, typeURI, typeName);
  const bool neverNilled =
    info->getTypeName() == SchemaSymbols::fgATTVAL_ANYTYPE && info->getTypeNamespace() == SchemaSymbols::fgURI_SCHEMAFORSCHEMA;
  if(!neverNilled &&
     DocumentCache::isNilled(typeURI, typeName, element->getAttributeNS(SchemaSymbols::fgURI_XSI, SchemaSymbols::fgATT_NILL)))
    info->setNumericProperty(DOMPSVITypeInfo::PSVI_Nil, 1);
  element->setSchemaTypeInfo(info);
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

// Whether a name with no prefix kept can be made by the DOM's constructors
// for parsed names, which pool the texts as given without checking them:
// a name the checks of createElementNS or createAttributeNS could refuse
// (a colon in the local name; an attribute named xmlns) is made through
// those instead.
bool plainName(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname)
{
  return !hasPrefix(prefix, uri) && localname != 0 && *localname != 0 && XMLString::indexOf(localname, chColon) < 0;
}

const XMLCh *uriOrNull(const XMLCh *uri) { return uri == 0 || *uri == 0 ? 0 : uri; }

// The common and the sibling part of a node this builder made, by its kind
// and static casts: every cast of the DOM's own is a cross-cast, a walk of
// the class's type information, and a few of them per node were most of
// the cost of a build.
struct NodeParts {
  DOMNodeImpl *node;
  DOMChildNode *child;
};

bool partsOf(DOMNode *n, NodeParts &parts)
{
  switch(n->getNodeType()) {
  case DOMNode::ELEMENT_NODE: {
    DOMElementImpl *e = static_cast<DOMElementImpl *>(static_cast<DOMElement *>(n));
    parts = NodeParts{&e->fNode, &e->fChild};
    return true;
  }
  case DOMNode::TEXT_NODE: {
    DOMTextImpl *t = static_cast<DOMTextImpl *>(static_cast<DOMText *>(n));
    parts = NodeParts{&t->fNode, &t->fChild};
    return true;
  }
  case DOMNode::COMMENT_NODE: {
    DOMCommentImpl *c = static_cast<DOMCommentImpl *>(static_cast<DOMComment *>(n));
    parts = NodeParts{&c->fNode, &c->fChild};
    return true;
  }
  case DOMNode::PROCESSING_INSTRUCTION_NODE: {
    DOMProcessingInstructionImpl *pi =
      static_cast<DOMProcessingInstructionImpl *>(static_cast<DOMProcessingInstruction *>(n));
    parts = NodeParts{pi->getNodeImpl(), pi->getChildNodeImpl()};
    return true;
  }
  default:
    return false;
  }
}

// Appends `child`, a fresh node of the parent's document, at the end of
// the child list of an element or attribute as the DOM's own append does:
// the child is owned by the parent, the first child marked as such, and
// the last child kept as the first one's previous sibling. The DOM's
// checks are left out (they walk from the parent to the root to refuse a
// cycle no build can make).
void appendChild(DOMParentNode &list, DOMNode *child)
{
  NodeParts c, first, last;
  DOMNode *lastChild = 0;
  if(!partsOf(child, c)) {
    list.appendChildFast(child);
    return;
  }
  if(list.fFirstChild != 0) {
    if(!partsOf(list.fFirstChild, first)) {
      list.appendChildFast(child);
      return;
    }
    lastChild = first.child->previousSibling;
    if(!partsOf(lastChild, last)) {
      list.appendChildFast(child);
      return;
    }
  }
  c.node->fOwnerNode = list.fContainingNode;
  c.node->isOwned(true);
  if(lastChild == 0) {
    list.fFirstChild = child;
    c.node->isFirstChild(true);
    c.child->previousSibling = child;
    return;
  }
  last.child->nextSibling = child;
  c.child->previousSibling = lastChild;
  first.child->previousSibling = child;
}

// The parent of a node this builder made.
DOMNode *parentOf(DOMNode *n)
{
  if(n->getNodeType() != DOMNode::ELEMENT_NODE) return n->getParentNode();
  const DOMNodeImpl &impl = static_cast<DOMElementImpl *>(static_cast<DOMElement *>(n))->fNode;
  return impl.isOwned() ? impl.fOwnerNode : 0;
}

} // namespace

XercesSequenceBuilder::XercesSequenceBuilder(const DynamicContext *context)
  : context_(context), resolver_(defaultResolverOf(context)), document_(0), currentParent_(0), currentNode_(0),
    seq_(context->getMemoryManager())
{
}

XercesSequenceBuilder::~XercesSequenceBuilder()
{
  if(document_ != 0) document_->release();
}

void XercesSequenceBuilder::setTypeInfo(DOMElement *element, const XMLCh *typeURI, const XMLCh *typeName)
{
  DOMElementNSImpl *impl = dynamic_cast<DOMElementNSImpl *>(element);
  if(impl != 0) annotate(impl, element->getOwnerDocument(), typeURI, typeName);
}

void XercesSequenceBuilder::setTypeInfo(DOMAttr *attr, const XMLCh *typeURI, const XMLCh *typeName)
{
  DOMAttrImpl *impl = dynamic_cast<DOMAttrImpl *>(attr);
  if(impl != 0) impl->setSchemaTypeInfo(newTypeInfo(attr->getOwnerDocument(), typeURI, typeName));
}

void XercesSequenceBuilder::ensureDocument()
{
  if(document_ == 0)
    document_ = new(resolver_->documentMemory())
      XPathDocumentImpl(VintrelImplementation::getDOMImplementationImpl()->getDOMImplementation(),
                        resolver_->documentMemory());
}

void XercesSequenceBuilder::attach(DOMNode *node)
{
  if(currentParent_ == 0) {
    if(index_ != 0) index_->giveUp();
    currentNode_ = node;
    return;
  }
  if(index_ != 0) {
    if(node->getNodeType() == DOMNode::ELEMENT_NODE)
      index_->open(node);
    else
      index_->leaf(node);
  }
  // An open element is one this builder made.
  if(currentParent_->getNodeType() == DOMNode::ELEMENT_NODE)
    appendChild(static_cast<DOMElementImpl *>(static_cast<DOMElement *>(currentParent_))->fParent, node);
  else
    currentParent_->appendChild(node);
  currentNode_ = node;
}

void XercesSequenceBuilder::handOverIfTopLevel()
{
  if(currentParent_ != 0) return;
  // The wrapper counts the document from now on.
  XPathDocumentImpl *doc = document_;
  document_ = 0;
  try {
    seq_.addItem(new XercesNodeImpl(currentNode_, resolver_));
  }
  catch(...) {
    doc->release();
    throw;
  }
  currentNode_ = 0;
}

void XercesSequenceBuilder::startDocumentEvent(const XMLCh *documentURI, const XMLCh *encoding)
{
  // A document at the top gets its index with its nodes; one inside other
  // content is indexed by a walk when it ends, if at all.
  const bool fresh = currentParent_ == 0 && document_ == 0;
  ensureDocument();
  if(fresh && resolver_->nodeIndexing())
    index_.reset(new XercesNodeIndex::Builder(document_));
  else if(index_ != 0)
    index_->giveUp();
  currentParent_ = currentNode_ = document_;
  document_->setDocumentURI(documentURI);
  document_->setInputEncoding(encoding);
}

void XercesSequenceBuilder::endDocumentEvent()
{
  currentNode_ = currentParent_;
  currentParent_ = parentOf(currentParent_);
  const DOMDocument *finished = currentParent_ == 0 ? document_ : 0;
  std::unique_ptr<XercesNodeIndex::Builder> index(std::move(index_));
  handOverIfTopLevel();
  // A whole document gets its node index with it, made once while its
  // nodes are fresh from the build, not in the first query that asks:
  // the one made with the nodes, or else by a walk of the tree.
  if(finished == 0) return;
  XercesNodeIndex *made = index != 0 ? index->finish() : 0;
  if(made != 0)
    resolver_->keepNodeIndex(finished, made);
  else
    resolver_->nodeIndex(finished);
}

void XercesSequenceBuilder::startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname)
{
  ensureDocument();
  DOMElement *element;
  if(plainName(prefix, uri, localname)) {
    element = new(static_cast<DOMDocumentImpl *>(document_), DOMMemoryManager::ELEMENT_NS_OBJECT)
      DOMElementNSImpl(document_, uriOrNull(uri), 0, localname, localname);
  }
  else {
    element = document_->createElementNS(uri, localname);
    if(hasPrefix(prefix, uri)) element->setPrefix(prefix);
  }
  attach(element);
  currentParent_ = element;
}

void XercesSequenceBuilder::endElementEvent(const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *typeURI,
                                            const XMLCh *typeName)
{
  if(index_ != 0) index_->close();
  currentNode_ = currentParent_;
  currentParent_ = parentOf(currentParent_);
  // Every element this builder makes is a DOMElementNSImpl of its document.
  if(!isDefaultAnnotation(typeURI, typeName, DocumentCache::g_szUntyped)) {
    annotate(static_cast<DOMElementNSImpl *>(static_cast<DOMElement *>(currentNode_)), document_, typeURI, typeName);
    if(index_ != 0) index_->typedElement();
  }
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

// The text is made of the counted units, with no copy of its own first:
// a text node made here is one this builder made, so its own counted
// append serves.
void XercesSequenceBuilder::text(const XMLCh *value, XMLSize_t length)
{
  ensureDocument();
  if(currentNode_ != 0 && currentNode_->getNodeType() == DOMNode::TEXT_NODE && currentParent_ != 0)
    static_cast<DOMTextImpl *>(static_cast<DOMText *>(currentNode_))->appendData(value, length);
  else if(currentParent_ == 0 || length != 0)
    attach(new(static_cast<DOMDocumentImpl *>(document_), DOMMemoryManager::TEXT_OBJECT)
             DOMTextImpl(document_, value, length));
  handOverIfTopLevel();
}

void XercesSequenceBuilder::textEvent(const XMLCh *value)
{
  if(value == 0) value = XMLUni::fgZeroLenString;
  text(value, XMLString::stringLen(value));
}

void XercesSequenceBuilder::textEvent(const XMLCh *value, unsigned int length)
{
  text(value == 0 ? XMLUni::fgZeroLenString : value, value == 0 ? 0 : length);
}

void XercesSequenceBuilder::attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                                           const XMLCh *value, const XMLCh *typeURI, const XMLCh *typeName)
{
  ensureDocument();
  if(index_ != 0 && !index_->takesAttributes(currentParent_)) index_->giveUp();
  DOMAttr *attr;
  if(plainName(prefix, uri, localname) && !XMLString::equals(localname, XMLUni::fgXMLNSString)) {
    attr = new(static_cast<DOMDocumentImpl *>(document_), DOMMemoryManager::ATTR_NS_OBJECT)
      DOMAttrNSImpl(document_, uriOrNull(uri), 0, localname, localname);
  }
  else {
    attr = document_->createAttributeNS(uri, localname);
    if(hasPrefix(prefix, uri)) attr->setPrefix(prefix);
  }
  // The value is the fresh attribute's one text child.
  if(value != 0) appendChild(static_cast<DOMAttrImpl *>(attr)->fParent, document_->createTextNode(value));
  if(!isDefaultAnnotation(typeURI, typeName, ATUntypedAtomic::fgDT_UNTYPEDATOMIC)) setTypeInfo(attr, typeURI, typeName);
  if(currentParent_ != 0 && currentParent_->getNodeType() == DOMNode::ELEMENT_NODE) {
    // The element's map takes a name it lacks without the DOM's checks;
    // a name it holds is replaced as the DOM replaces it.
    DOMAttrMapImpl *map = static_cast<DOMElementImpl *>(static_cast<DOMElement *>(currentParent_))->fAttributes;
    if(map->getLength() == 0) map->reserve(4);
    if(map->getNamedItemNS(uri, localname) == 0)
      map->setNamedItemNSFast(attr);
    else
      map->setNamedItemNS(attr);
  }
  else if(currentParent_ != 0)
    currentParent_->getAttributes()->setNamedItemNS(attr);
  currentNode_ = attr;
  handOverIfTopLevel();
}

void XercesSequenceBuilder::namespaceEvent(const XMLCh *prefix, const XMLCh *uri)
{
  ensureDocument();
  if(index_ != 0 && !index_->takesAttributes(currentParent_)) index_->giveUp();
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
