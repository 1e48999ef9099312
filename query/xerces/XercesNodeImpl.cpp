// XercesNodeImpl: the data-model accessors over the DOM and its PSVI types,
// the event walk, and document order.
#include "xerces/XercesNodeImpl.hpp"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>
#include <xercesc/dom/DOMPSVITypeInfo.hpp>
#include <xercesc/dom/DOMTypeInfo.hpp>
#include <xercesc/dom/impl/DOMTextImpl.hpp>
#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/XMLURL.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/util/XMLUri.hpp>
#include <xercesc/validators/datatype/DatatypeValidator.hpp>
#include <xercesc/validators/schema/ComplexTypeInfo.hpp>
#include <xercesc/validators/schema/SchemaElementDecl.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/XQStep.hpp"
#include "axis/NodeTest.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "dom-api/VintrelNSResolverImpl.hpp"
#include "dom-api/XPathNamespaceImpl.hpp"
#include "events/EventHandler.hpp"
#include "exceptions/ItemException.hpp"
#include "exceptions/XPath2TypeCastException.hpp"
#include "fastxdm/FastXDMAttributeNodeImpl.hpp"
#include "fastxdm/FastXDMNodeImpl.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "items/ATStringOrDerived.hpp"
#include "items/ATUntypedAtomic.hpp"
#include "items/NodeSteps.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "runtime/Result.hpp"
#include "schema/DocumentCache.hpp"
#include "memory/XPath2NSUtils.hpp"
#include "memory/XPath2Utils.hpp"
#include "xerces/XercesConfiguration.hpp"
#include "xerces/XercesNodeIndex.hpp"
#include "xerces/XercesReadAhead.hpp"
#include "xerces/XercesURIResolver.hpp"
#include "exceptions/ErrorTable.hpp"

XERCES_CPP_NAMESPACE_USE

namespace {

using xercesreadahead::askFor;

const XMLCh *const XS = SchemaSymbols::fgURI_SCHEMAFORSCHEMA;

bool isEmpty(const XMLCh *s) { return s == 0 || *s == 0; }
const XMLCh *nullable(const XMLCh *s) { return isEmpty(s) ? 0 : s; }
bool isType(const DOMNode *n, DOMNode::NodeType t) { return n != 0 && n->getNodeType() == t; }

// The PSVI type information of an element or attribute, or null.
const DOMPSVITypeInfo *psviOf(const DOMNode *node)
{
  if(!isType(node, DOMNode::ELEMENT_NODE) && !isType(node, DOMNode::ATTRIBUTE_NODE)) return 0;
  try {
    return static_cast<const DOMPSVITypeInfo *>(
      const_cast<DOMNode *>(node)->getFeature(XMLUni::fgXercescInterfacePSVITypeInfo, 0));
  }
  catch(const DOMException &) {
    return 0;
  }
}

bool validPSVI(const DOMPSVITypeInfo *info)
{
  return info != 0 && info->getNumericProperty(DOMPSVITypeInfo::PSVI_Validity) == 2;
}

// The text below `node`, gathered by a walk that keeps the open ancestors
// on a stack of its own: a deep tree must not run the call stack out.
void gatherText(const DOMNode *node, XMLBuffer &buf)
{
  std::vector<const DOMNode *> open(1, node);
  const DOMNode *c = node->getFirstChild();
  while(!open.empty()) {
    if(c == 0) {
      c = open.back();
      open.pop_back();
      if(open.empty()) return;
      c = c->getNextSibling();
      continue;
    }
    if(isType(c, DOMNode::TEXT_NODE) || isType(c, DOMNode::CDATA_SECTION_NODE))
      buf.append(c->getNodeValue());
    else if(const DOMNode *child = c->getFirstChild()) {
      open.push_back(c);
      c = child;
      continue;
    }
    c = c->getNextSibling();
  }
}

const XMLCh *textOf(const DOMNode *node, const DynamicContext *context)
{
  XMLBuffer buf(1023, context->getMemoryManager());
  gatherText(node, buf);
  return context->getMemoryManager()->getPooledString(buf.getRawBuffer());
}

bool isDateOrTime(const XMLCh *uri, const XMLCh *name)
{
  return XPath2Utils::equals(uri, XS) &&
         (XPath2Utils::equals(name, SchemaSymbols::fgDT_DATETIME) ||
          XPath2Utils::equals(name, SchemaSymbols::fgDT_DATE) || XPath2Utils::equals(name, SchemaSymbols::fgDT_TIME));
}

bool isTextLike(const XMLCh *uri, const XMLCh *name, const DynamicContext *context)
{
  return context->isTypeOrDerivedFromType(uri, name, XS, SchemaSymbols::fgDT_STRING) ||
         (XPath2Utils::equals(uri, XS) &&
          (XPath2Utils::equals(name, SchemaSymbols::fgDT_ANYURI) || XPath2Utils::equals(name, SchemaSymbols::fgDT_QNAME)));
}

const XMLCh *canonicalDateOrTime(const XMLCh *uri, const XMLCh *name, const DOMNode *node,
                                 const DynamicContext *context)
{
  return context->getItemFactory()
    ->createDerivedFromAtomicType(uri, name, node->getTextContent(), context)
    ->asString(context);
}

struct PrefixLess {
  bool operator()(const XMLCh *a, const XMLCh *b) const
  {
    return XPath2Utils::compare(a == 0 ? XMLUni::fgZeroLenString : a, b == 0 ? XMLUni::fgZeroLenString : b) < 0;
  }
};

bool isXmlnsAttr(const DOMNode *attr) { return XPath2Utils::equals(attr->getNamespaceURI(), XMLUni::fgXMLNSURIName); }

// The prefix a namespace declaration binds: null for the default one.
const XMLCh *declaredPrefix(const DOMNode *attr)
{
  return XPath2Utils::equals(attr->getNodeName(), XMLUni::fgXMLNSString) ? 0 : Axis::getLocalName(attr);
}

// The prefixes (null or empty: the default namespace) a walk up from an
// element has met, whose bindings further up are shadowed. The walk of
// each copied element meets a few, held in place; more go to a set.
class MetPrefixes
{
public:
  // Whether `prefix` is met for the first time; it is met from now on.
  bool insert(const XMLCh *prefix)
  {
    const XMLCh *p = prefix == 0 ? XMLUni::fgZeroLenString : prefix;
    for(size_t i = 0; i < held_; ++i)
      if(XPath2Utils::equals(inPlace_[i], p)) return false;
    if(more_.count(p) != 0) return false;
    if(held_ < IN_PLACE) {
      inPlace_[held_++] = p;
      return true;
    }
    more_.insert(p);
    return true;
  }

private:
  static constexpr size_t IN_PLACE = 8;
  const XMLCh *inPlace_[IN_PLACE];
  size_t held_ = 0;
  std::set<const XMLCh *, PrefixLess> more_;
};

void outputInScopeNamespaces(const DOMNode *element, EventHandler *events)
{
  MetPrefixes met;
  for(const DOMNode *e = element; isType(e, DOMNode::ELEMENT_NODE); e = XPath2NSUtils::getParent(e)) {
    const XMLCh *prefix = nullable(e->getPrefix());
    if(met.insert(prefix) && !isEmpty(e->getNamespaceURI())) events->namespaceEvent(prefix, e->getNamespaceURI());
    DOMNamedNodeMap *attrs = e->getAttributes();
    for(XMLSize_t i = 0; attrs != 0 && i < attrs->getLength(); ++i) {
      const DOMNode *a = attrs->item(i);
      if(isXmlnsAttr(a)) {
        const XMLCh *p = declaredPrefix(a);
        if(met.insert(p) && !isEmpty(a->getNodeValue())) events->namespaceEvent(p, a->getNodeValue());
      }
      else if(!isEmpty(a->getNamespaceURI())) {
        const XMLCh *p = nullable(a->getPrefix());
        if(met.insert(p)) events->namespaceEvent(p, a->getNamespaceURI());
      }
    }
  }
}

// Where a node stands in document order: its tree (the topmost node), the
// node of the tree that stands for it (the owner element of attributes and
// namespace nodes), then 0 for the node itself, 1 for an attribute, 2 for a
// namespace node, then the attribute's position or the namespace prefix.
struct OrderKey {
  const DOMNode *tree;
  const DOMNode *ref;
  // The number of parents above `ref`.
  size_t depth;
  int sub;
  XMLSize_t position;
  const XMLCh *prefix;
};

// The key of `node` but for its tree and depth.
OrderKey localKey(const DOMNode *node)
{
  OrderKey key = {node, node, 0, 0, 0, 0};
  const bool attribute = isType(node, DOMNode::ATTRIBUTE_NODE);
  if(!attribute && !isType(node, XPathNamespaceImpl::NODE_TYPE)) return key;
  const DOMNode *owner = XPath2NSUtils::getParent(node);
  if(attribute && owner != 0) {
    key.ref = owner;
    key.sub = 1;
    DOMNamedNodeMap *attrs = owner->getAttributes();
    for(XMLSize_t i = 0; i < attrs->getLength(); ++i)
      if(attrs->item(i) == node) key.position = i;
  }
  else if(!attribute && owner != 0) {
    key.ref = owner;
    key.sub = 2;
    key.prefix = node->getPrefix();
  }
  return key;
}

OrderKey orderKey(const DOMNode *node)
{
  OrderKey key = localKey(node);
  for(const DOMNode *n = XPath2NSUtils::getParent(key.ref); n != 0; n = XPath2NSUtils::getParent(n)) {
    key.tree = n;
    ++key.depth;
  }
  if(key.depth == 0) key.tree = key.ref;
  return key;
}

// Whether `a` comes before `b`, two different nodes of one tree at the
// given depths: the ancestors of both at one depth are lifted until they
// are siblings, and the nearer sibling is looked for in both directions at
// once, so that a comparison costs the depth and the distance between the
// two siblings, never a walk to the end of a long list of children.
bool refBefore(const DOMNode *a, size_t depthA, const DOMNode *b, size_t depthB)
{
  for(; depthA > depthB; --depthA) {
    a = XPath2NSUtils::getParent(a);
    if(a == b) return false;
  }
  for(; depthB > depthA; --depthB) {
    b = XPath2NSUtils::getParent(b);
    if(b == a) return true;
  }
  for(;;) {
    const DOMNode *pa = XPath2NSUtils::getParent(a), *pb = XPath2NSUtils::getParent(b);
    if(pa == pb) break;
    a = pa;
    b = pb;
  }
  for(const DOMNode *forward = a, *backward = a; forward != 0 || backward != 0;) {
    if(forward != 0 && (forward = forward->getNextSibling()) == b) return true;
    if(backward != 0 && (backward = backward->getPreviousSibling()) == b) return false;
  }
  return false;
}

// The order of two keys of one node of the tree: the node itself, its
// attributes by position, then its namespace nodes by prefix.
bool subLess(const OrderKey &a, const OrderKey &b)
{
  if(a.sub != b.sub) return a.sub < b.sub;
  if(a.position != b.position) return a.position < b.position;
  return PrefixLess()(a.prefix, b.prefix);
}

bool keyLess(const OrderKey &a, const OrderKey &b)
{
  if(a.tree != b.tree) return std::less<const DOMNode *>()(a.tree, b.tree);
  if(a.ref != b.ref) return refBefore(a.ref, a.depth, b.ref, b.depth);
  return subLess(a, b);
}

const XercesNodeImpl *asXerces(const Node::Ptr &other)
{
  return static_cast<const XercesNodeImpl *>(other->getInterface(Item::gVintrel));
}

// Whether the DOM type of an element or attribute is one of `names`,
// in the XML Schema namespace or the one Xerces-C gives DTD types.
bool domTypeIs(const DOMNode *node, std::initializer_list<const XMLCh *> names)
{
  const DOMTypeInfo *info = 0;
  if(isType(node, DOMNode::ELEMENT_NODE)) info = static_cast<const DOMElement *>(node)->getSchemaTypeInfo();
  else if(isType(node, DOMNode::ATTRIBUTE_NODE)) info = static_cast<const DOMAttr *>(node)->getSchemaTypeInfo();
  if(info == 0) return false;
  const XMLCh *ns = info->getTypeNamespace();
  if(!XPath2Utils::equals(ns, XS) && !XPath2Utils::equals(ns, XMLUni::fgInfosetURIName)) return false;
  for(const XMLCh *n : names)
    if(XPath2Utils::equals(info->getTypeName(), n)) return true;
  return false;
}

} // namespace

XercesNodeImpl::XercesNodeImpl(const DOMNode *node, XercesURIResolver *resolver)
  : XercesNodeImpl(node, resolver != 0 ? XPath2Utils::getOwnerDoc(node) : 0, resolver)
{
}

XercesNodeImpl::XercesNodeImpl(const DOMNode *node, const DOMDocument *document, XercesURIResolver *resolver)
  : node_(node), document_(document), resolver_(resolver)
{
  if(resolver_ != 0) resolver_->incrementDocumentRefCount(document_);
}

XercesNodeImpl::~XercesNodeImpl()
{
  if(resolver_ != 0) resolver_->decrementDocumentRefCount(document_);
}

// A node an axis reaches is of the same document: the wrapper takes the
// document over instead of asking the DOM for it again.
Node::Ptr XercesNodeImpl::createNode(const DOMNode *node, const DynamicContext *) const
{
  return new XercesNodeImpl(node, document_, resolver_);
}

// A node the index gave knows its place from the start.
Node::Ptr XercesNodeImpl::createIndexedNode(const DOMNode *node, uint64_t serial, uint32_t position,
                                            const DynamicContext *) const
{
  XercesNodeImpl *item = new XercesNodeImpl(node, document_, resolver_);
  item->placedIn_ = serial;
  item->place_ = position;
  return item;
}

Node::Ptr XercesNodeImpl::createIndexedAttribute(const DOMNode *node, uint64_t serial, uint32_t owner,
                                                 uint32_t attribute, const DynamicContext *) const
{
  XercesNodeImpl *item = new XercesNodeImpl(node, document_, resolver_);
  item->placedIn_ = serial;
  item->place_ = owner;
  item->plain_ = false;
  item->attribute_ = attribute;
  return item;
}

const XercesNodeIndex::Attribute *XercesNodeImpl::indexedAttribute(const XercesNodeIndex *&index) const
{
  index = 0;
  if(attribute_ == XercesNodeIndex::NONE || resolver_ == 0) return 0;
  index = resolver_->nodeIndex(document_);
  if(index == 0 || index->serial() != placedIn_) return 0;
  return &index->attribute(attribute_);
}

void XercesNodeImpl::place(const XercesNodeIndex *index) const
{
  if(placedIn_ == index->serial()) return;
  plain_ = !isType(node_, DOMNode::ATTRIBUTE_NODE) && !isType(node_, XPathNamespaceImpl::NODE_TYPE);
  const DOMNode *ref = plain_ ? node_ : XPath2NSUtils::getParent(node_);
  place_ = ref != 0 ? index->position(ref) : XercesNodeIndex::NONE;
  placedIn_ = index->serial();
}

void XercesNodeImpl::getTypeUriAndName(const DOMNode *node, const XMLCh *&uri, const XMLCh *&name)
{
  switch(node->getNodeType()) {
  case DOMNode::ELEMENT_NODE:
  case DOMNode::ATTRIBUTE_NODE: {
    const DOMPSVITypeInfo *info = psviOf(node);
    if(validPSVI(info)) {
      uri = info->getStringProperty(DOMPSVITypeInfo::PSVI_Type_Definition_Namespace);
      name = info->getStringProperty(DOMPSVITypeInfo::PSVI_Type_Definition_Name);
      return;
    }
    uri = XS;
    if(node->getNodeType() == DOMNode::ELEMENT_NODE) {
      name = DocumentCache::g_szUntyped;
      return;
    }
    name = ATUntypedAtomic::fgDT_UNTYPEDATOMIC;
    const DOMTypeInfo *dtd = static_cast<const DOMAttr *>(node)->getSchemaTypeInfo();
    if(dtd != 0 && isEmpty(dtd->getTypeNamespace())) {
      for(const XMLCh *t : {XMLUni::fgIDString, XMLUni::fgIDRefString, XMLUni::fgIDRefsString, XMLUni::fgEntityString,
                            XMLUni::fgEntitiesString, XMLUni::fgNmTokenString, XMLUni::fgNmTokensString})
        if(XPath2Utils::equals(dtd->getTypeName(), t)) name = t;
    }
    return;
  }
  case DOMNode::TEXT_NODE:
  case DOMNode::CDATA_SECTION_NODE:
    uri = XS;
    name = ATUntypedAtomic::fgDT_UNTYPEDATOMIC;
    return;
  default:
    VINTREL_RAISE(XercesNodeHasNoType, 0);
  }
}

bool XercesNodeImpl::isUntypedAttribute(const DOMNode *node)
{
  const DOMPSVITypeInfo *info = psviOf(node);
  if(info != 0 && info->getStringProperty(DOMPSVITypeInfo::PSVI_Member_Type_Definition_Name) != 0) return false;
  const XMLCh *uri, *name;
  getTypeUriAndName(node, uri, name);
  return uri == XS && name == ATUntypedAtomic::fgDT_UNTYPEDATOMIC;
}

void XercesNodeImpl::getMemberTypeUriAndName(const XMLCh *&uri, const XMLCh *&name) const
{
  const DOMPSVITypeInfo *info = psviOf(node_);
  if(info != 0 && info->getStringProperty(DOMPSVITypeInfo::PSVI_Member_Type_Definition_Name) != 0) {
    uri = info->getStringProperty(DOMPSVITypeInfo::PSVI_Member_Type_Definition_Namespace);
    name = info->getStringProperty(DOMPSVITypeInfo::PSVI_Member_Type_Definition_Name);
    return;
  }
  getTypeUriAndName(uri, name);
}

const XMLCh *XercesNodeImpl::getTypeURI() const
{
  return NodeSteps::typeURI([this](const XMLCh *&uri, const XMLCh *&name) { getTypeUriAndName(uri, name); });
}

const XMLCh *XercesNodeImpl::getTypeName() const
{
  return NodeSteps::typeName([this](const XMLCh *&uri, const XMLCh *&name) { getTypeUriAndName(uri, name); });
}

namespace {

// The events of a node without children of its own to send: an
// attribute, text, a processing instruction or a comment (nothing for
// other kinds).
void leafEvents(const DOMNode *node, EventHandler *events, bool preserveNS, bool preserveType, bool inScopeNamespaces)
{
  const XMLCh *typeURI = XS, *typeName;
  switch(node->getNodeType()) {
  case DOMNode::ATTRIBUTE_NODE:
    if(isXmlnsAttr(node)) {
      if(preserveNS && !inScopeNamespaces) events->namespaceEvent(declaredPrefix(node), nullable(node->getNodeValue()));
      return;
    }
    typeName = ATUntypedAtomic::fgDT_UNTYPEDATOMIC;
    if(preserveType) XercesNodeImpl::getTypeUriAndName(node, typeURI, typeName);
    events->attributeEvent(nullable(node->getPrefix()), nullable(node->getNamespaceURI()), Axis::getLocalName(node),
                           node->getNodeValue(), typeURI, typeName);
    return;
  case DOMNode::TEXT_NODE:
  case DOMNode::CDATA_SECTION_NODE:
    events->textEvent(node->getNodeValue());
    return;
  case DOMNode::PROCESSING_INSTRUCTION_NODE:
    events->piEvent(node->getNodeName(), node->getNodeValue());
    return;
  case DOMNode::COMMENT_NODE:
    events->commentEvent(node->getNodeValue());
    return;
  default:
    return;
  }
}

// The start of an element (with its attributes, and with
// `inScopeNamespaces` every binding in scope) or of a document.
void startEvents(const DOMNode *node, EventHandler *events, bool preserveNS, bool preserveType, bool inScopeNamespaces)
{
  if(node->getNodeType() == DOMNode::DOCUMENT_NODE) {
    const DOMDocument *doc = static_cast<const DOMDocument *>(node);
    events->startDocumentEvent(doc->getDocumentURI(), doc->getInputEncoding());
    return;
  }
  events->startElementEvent(nullable(node->getPrefix()), nullable(node->getNamespaceURI()), Axis::getLocalName(node));
  DOMNamedNodeMap *attrs = node->getAttributes();
  for(XMLSize_t i = 0; attrs != 0 && i < attrs->getLength(); ++i)
    leafEvents(attrs->item(i), events, preserveNS, preserveType, inScopeNamespaces);
  if(inScopeNamespaces) outputInScopeNamespaces(node, events);
}

void endEvents(const DOMNode *node, EventHandler *events, bool preserveType)
{
  if(node->getNodeType() == DOMNode::DOCUMENT_NODE) {
    events->endDocumentEvent();
    return;
  }
  const XMLCh *typeURI = XS, *typeName = DocumentCache::g_szUntyped;
  if(preserveType) XercesNodeImpl::getTypeUriAndName(node, typeURI, typeName);
  events->endElementEvent(nullable(node->getPrefix()), nullable(node->getNamespaceURI()), Axis::getLocalName(node),
                          typeURI, typeName);
}

} // namespace

// The walk keeps the open elements on a stack of its own, so that a deep
// tree does not run the call stack out. Entity references and document
// types send nothing.
void XercesNodeImpl::generateEvents(const DOMNode *node, EventHandler *events, bool preserveNS, bool preserveType,
                                    bool inScopeNamespaces)
{
  if(!isType(node, DOMNode::ELEMENT_NODE) && !isType(node, DOMNode::DOCUMENT_NODE)) {
    leafEvents(node, events, preserveNS, preserveType, inScopeNamespaces);
    return;
  }
  startEvents(node, events, preserveNS, preserveType, inScopeNamespaces && isType(node, DOMNode::ELEMENT_NODE));
  std::vector<const DOMNode *> open(1, node);
  const DOMNode *c = node->getFirstChild();
  while(!open.empty()) {
    if(c == 0) {
      c = open.back();
      open.pop_back();
      endEvents(c, events, preserveType);
      if(open.empty()) return;
      c = c->getNextSibling();
      continue;
    }
    if(isType(c, DOMNode::ELEMENT_NODE)) {
      startEvents(c, events, preserveNS, preserveType, false);
      open.push_back(c);
      c = c->getFirstChild();
      continue;
    }
    leafEvents(c, events, preserveNS, preserveType, false);
    c = c->getNextSibling();
  }
}

void XercesNodeImpl::generateEvents(EventHandler *events, const DynamicContext *, bool preserveNS,
                                    bool preserveType) const
{
  if(const XercesNodeIndex *index = plainTree(preserveType)) {
    if(index->kind(place_) == DOMNode::ELEMENT_NODE) {
      indexedEvents(*index, place_, events, preserveType);
      return;
    }
  }
  // An element of a tree without namespaces has none in scope to send:
  // the walk up its ancestors is saved.
  generateEvents(node_, events, preserveNS, preserveType, preserveNS && !namespaceFree());
}

const XercesNodeIndex *XercesNodeImpl::plainTree(bool preserveType) const
{
  const XercesNodeIndex *index = resolver_ != 0 ? resolver_->nodeIndex(document_) : 0;
  if(index == 0 || index->namespaced() || index->entityReferences() || (preserveType && !index->untypedElements()))
    return 0;
  return placeIn(index) != XercesNodeIndex::NONE ? index : 0;
}

// The elements' names and attributes come from the index, so that the DOM
// is read for the texts, comments and processing instructions alone: in a
// tree without namespaces no element or attribute has a prefix or a
// namespace, and none of a tree the builder made without annotations has a
// type. An attribute of a type, or without a text of its value in the
// index, is sent from its node.
void XercesNodeImpl::indexedEvents(const XercesNodeIndex &index, XercesNodeIndex::Position p, EventHandler *events,
                                   bool preserveType)
{
  std::vector<XercesNodeIndex::Position> open;
  const auto close = [&]() {
    const XercesNodeIndex::Position name = index.nameAt(open.back());
    events->endElementEvent(0, 0, index.localName(name), XS, DocumentCache::g_szUntyped);
    open.pop_back();
  };
  // The DOM's text nodes ahead are asked for, and half as far ahead
  // their buffers, whose nodes came meanwhile.
  const XercesNodeIndex::Position AHEAD = 16;
  const auto textAt = [&index](XercesNodeIndex::Position t) {
    return index.kind(t) == DOMNode::TEXT_NODE
             ? static_cast<const DOMTextImpl *>(static_cast<const DOMText *>(index.node(t)))
             : nullptr;
  };
  for(XercesNodeIndex::Position c = p, end = index.end(p); c < end; ++c) {
    if(end - c > AHEAD) {
      if(const DOMTextImpl *text = textAt(c + AHEAD)) askFor(text);
      if(const DOMTextImpl *text = textAt(c + AHEAD / 2)) askFor(text->fCharacterData.fDataBuf);
    }
    while(!open.empty() && index.end(open.back()) <= c) close();
    if(index.kind(c) != DOMNode::ELEMENT_NODE) {
      leafEvents(index.node(c), events, false, preserveType, false);
      continue;
    }
    events->startElementEvent(0, 0, index.localName(index.nameAt(c)));
    for(XercesNodeIndex::Position a = index.attributeBegin(c), last = index.attributeEnd(c); a < last; ++a) {
      const XercesNodeIndex::Attribute &attr = index.attribute(a);
      if(attr.value == 0 || (preserveType && !attr.untyped))
        leafEvents(attr.node, events, false, preserveType, false);
      else
        events->attributeEvent(0, 0, attr.localName, attr.value, XS, ATUntypedAtomic::fgDT_UNTYPEDATOMIC);
    }
    open.push_back(c);
  }
  while(!open.empty()) close();
}

bool XercesNodeImpl::namespaceFree() const
{
  const XercesNodeIndex *index = resolver_ != 0 ? resolver_->nodeIndex(document_) : 0;
  return index != 0 && !index->namespaced() && placeIn(index) != XercesNodeIndex::NONE;
}

const XMLCh *XercesNodeImpl::asString(const DynamicContext *context) const
{
  return NodeSteps::serialize(this, context);
}

void *XercesNodeImpl::getInterface(const XMLCh *name) const
{
  if(XPath2Utils::equals(name, Item::gVintrel)) return const_cast<XercesNodeImpl *>(this);
  if(XPath2Utils::equals(name, XercesConfiguration::gXerces)) return const_cast<DOMNode *>(node_);
  return 0;
}

bool XercesNodeImpl::hasInstanceOfType(const XMLCh *typeURI, const XMLCh *typeName,
                                       const DynamicContext *context) const
{
  auto annotate = [this](const XMLCh *&uri, const XMLCh *&name) { getTypeUriAndName(uri, name); };
  return NodeSteps::hasInstanceOfType(annotate, typeURI, typeName, context);
}

Sequence XercesNodeImpl::dmBaseURI(const DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  const XMLCh *base = 0;
  switch(node_->getNodeType()) {
  case DOMNode::DOCUMENT_NODE:
    base = static_cast<const DOMDocument *>(node_)->getDocumentURI();
    if(isEmpty(base)) base = context->getBaseURI();
    break;
  case DOMNode::ELEMENT_NODE: {
    // Each element inherits the base of its parent (or the context's base)
    // and resolves its xml:base against it: the elements up to the top are
    // taken first, then resolved from the top down, so that a deep tree
    // needs no call per level.
    std::vector<const DOMNode *> elements;
    const DOMNode *above = node_;
    for(; isType(above, DOMNode::ELEMENT_NODE); above = Axis::getParent(above)) elements.push_back(above);
    const XMLCh *inherited = 0;
    if(isType(above, DOMNode::DOCUMENT_NODE)) {
      inherited = static_cast<const DOMDocument *>(above)->getDocumentURI();
      if(isEmpty(inherited)) inherited = context->getBaseURI();
    }
    for(size_t i = elements.size(); i-- > 0; inherited = base) {
      base = isEmpty(inherited) ? context->getBaseURI() : inherited;
      const XMLCh *xmlBase = static_cast<const DOMElement *>(elements[i])->getAttributeNS(XMLUni::fgXMLURIName, u"base");
      if(isEmpty(xmlBase)) continue;
      if(isEmpty(base)) {
        base = xmlBase;
        continue;
      }
      try {
        XMLUri baseUri(base, mm);
        XMLUri resolved(&baseUri, xmlBase, mm);
        base = mm->getPooledString(resolved.getUriText());
      }
      catch(const MalformedURLException &) {
        base = xmlBase;
      }
    }
    break;
  }
  case DOMNode::ATTRIBUTE_NODE:
  case DOMNode::TEXT_NODE:
  case DOMNode::PROCESSING_INSTRUCTION_NODE:
  case DOMNode::COMMENT_NODE:
    return NodeSteps::parentBaseURI(this, context);
  default:
    break;
  }
  return NodeSteps::baseURISequence(base, context);
}

const XMLCh *XercesNodeImpl::dmNodeKind() const
{
  switch(node_->getNodeType()) {
  case DOMNode::DOCUMENT_NODE: return document_string;
  case DOMNode::ELEMENT_NODE: return element_string;
  case DOMNode::ATTRIBUTE_NODE: return attribute_string;
  case DOMNode::TEXT_NODE:
  case DOMNode::CDATA_SECTION_NODE: return text_string;
  case DOMNode::PROCESSING_INSTRUCTION_NODE: return processing_instruction_string;
  case DOMNode::COMMENT_NODE: return comment_string;
  case XPathNamespaceImpl::NODE_TYPE: return namespace_string;
  default:
    VINTREL_RAISE(UnknownNodeType, 0);
  }
}

RefCountPointer<const ATQNameOrDerived> XercesNodeImpl::dmNodeName(const DynamicContext *context) const
{
  ItemFactory *factory = context->getItemFactory();
  switch(node_->getNodeType()) {
  case DOMNode::ELEMENT_NODE:
  case DOMNode::ATTRIBUTE_NODE:
    return factory->createQName(node_->getNamespaceURI(), node_->getPrefix(), Axis::getLocalName(node_), context);
  case DOMNode::PROCESSING_INSTRUCTION_NODE:
    return factory->createQName(XMLUni::fgZeroLenString, XMLUni::fgZeroLenString, node_->getNodeName(), context);
  case XPathNamespaceImpl::NODE_TYPE:
    if(isEmpty(node_->getPrefix())) return 0;
    return factory->createQName(XMLUni::fgZeroLenString, XMLUni::fgZeroLenString, node_->getPrefix(), context);
  default:
    return 0;
  }
}

void XercesNodeImpl::askForChildren() const
{
  // Only a place already found is read: finding one is a look-up of its
  // own.
  if(placedIn_ == 0 || !plain_ || resolver_ == 0) return;
  const XercesNodeIndex *index = resolver_->nodeIndex(document_);
  if(index == 0 || index->serial() != placedIn_ || place_ >= index->size()) return;
  index->askForEntries(place_, false);
}

uint32_t XercesNodeImpl::indexedPlace(const XercesNodeIndex *&index) const
{
  index = resolver_ != 0 ? resolver_->nodeIndex(document_) : 0;
  return index != 0 ? placeIn(index) : XercesNodeIndex::NONE;
}

uint32_t XercesNodeImpl::placeIn(const XercesNodeIndex *index) const
{
  place(index);
  return plain_ ? place_ : XercesNodeIndex::NONE;
}

// With the node index the text nodes of the subtree are read in their
// places, the other nodes passed over without a look at the DOM.
const XMLCh *XercesNodeImpl::text(const DynamicContext *context) const
{
  const XercesNodeIndex *index;
  const XercesNodeIndex::Position p = indexedPlace(index);
  if(p == XercesNodeIndex::NONE) return textOf(node_, context);
  XMLBuffer buf(1023, context->getMemoryManager());
  for(XercesNodeIndex::Position i = p + 1, end = index->end(p); i < end; ++i)
    if(index->kind(i) == DOMNode::TEXT_NODE || index->kind(i) == DOMNode::CDATA_SECTION_NODE)
      buf.append(index->node(i)->getNodeValue());
  return context->getMemoryManager()->getPooledString(buf.getRawBuffer());
}

namespace {

// The descendants an element may have for untypedText to look for its one
// text among them; past them its typed value is asked for.
const XercesNodeIndex::Position SOLE_TEXT_SPAN = 8;

bool isText(int kind) { return kind == DOMNode::TEXT_NODE || kind == DOMNode::CDATA_SECTION_NODE; }

// Whether the typed value of `element` is its string value as one
// xs:untypedAtomic, as dmTypedValue finds it: no valid PSVI type (so not
// nilled either) and no member type.
bool isUntypedElement(const DOMNode *element)
{
  const DOMPSVITypeInfo *info = psviOf(element);
  return !validPSVI(info) &&
         (info == 0 || info->getStringProperty(DOMPSVITypeInfo::PSVI_Member_Type_Definition_Name) == 0);
}

// The DOM's text of a text node; never null.
const XMLCh *valueOf(const DOMNode *text)
{
  const XMLCh *value = text->getNodeValue();
  return value == 0 ? XMLUni::fgZeroLenString : value;
}

} // namespace

bool XercesNodeImpl::untypedElement(const XercesNodeIndex *index, uint32_t place) const
{
  // The index of a tree without annotations answers without a look at the
  // element's node, which is mostly not in the cache.
  if(place != XercesNodeIndex::NONE && index->untypedElements()) return true;
  return isUntypedElement(node_);
}

// The typed value of the element at `p` of `index`, of the DOM node
// `element`, when it is one xs:untypedAtomic that one text node below
// holds (the empty text for none): an untyped element of a few
// descendants, one of them text. Null otherwise.
const XMLCh *XercesNodeImpl::soleUntypedText(const XercesNodeIndex &index, XercesNodeIndex::Position p,
                                             const DOMNode *element)
{
  const XercesNodeIndex::Position end = index.end(p);
  if(end - p > SOLE_TEXT_SPAN || !(index.untypedElements() || isUntypedElement(element))) return 0;
  // The string value is the text of every text node below: one of them is
  // all of it.
  XercesNodeIndex::Position sole = XercesNodeIndex::NONE;
  for(XercesNodeIndex::Position i = p + 1; i < end; ++i) {
    if(!isText(index.kind(i))) continue;
    if(sole != XercesNodeIndex::NONE) return 0;
    sole = i;
  }
  return sole == XercesNodeIndex::NONE ? XMLUni::fgZeroLenString : valueOf(index.node(sole));
}

const XMLCh *XercesNodeImpl::untypedText() const
{
  if(attribute_ != XercesNodeIndex::NONE)
    if(const XercesNodeIndex::Attribute *attr = indexedAttribute()) return attr->untyped ? attr->value : 0;
  const XercesNodeIndex *index;
  const XercesNodeIndex::Position p = indexedPlace(index);
  const int kind = p != XercesNodeIndex::NONE ? index->kind(p) : node_->getNodeType();
  if(isText(kind)) return valueOf(node_);
  if(kind != DOMNode::ELEMENT_NODE) return 0;
  if(p != XercesNodeIndex::NONE) return soleUntypedText(*index, p, node_);
  if(!isUntypedElement(node_)) return 0;
  const DOMNode *child = node_->getFirstChild();
  if(child == 0) return XMLUni::fgZeroLenString;
  if(child->getNextSibling() != 0 || !isText(child->getNodeType())) return 0;
  return valueOf(child);
}

const XMLCh *XercesNodeImpl::dmStringValue(const DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // An untyped attribute from the index: its text there, the DOM's node
  // left alone.
  if(const XercesNodeIndex::Attribute *attr = indexedAttribute())
    if(attr->untyped) return mm->getPooledString(attr->value);
  switch(node_->getNodeType()) {
  case DOMNode::ELEMENT_NODE: {
    const XMLCh *uri, *name;
    getTypeUriAndName(uri, name);
    if((XPath2Utils::equals(uri, XS) && XPath2Utils::equals(name, DocumentCache::g_szUntyped)) ||
       context->getDocumentCache()->getComplexTypeInfo(uri, name) != 0)
      return text(context);
    if(isTextLike(uri, name, context)) return mm->getPooledString(node_->getTextContent());
    if(isDateOrTime(uri, name)) return canonicalDateOrTime(uri, name, node_, context);
    return text(context);
  }
  case DOMNode::ATTRIBUTE_NODE: {
    const XMLCh *uri, *name;
    getTypeUriAndName(uri, name);
    if(isDateOrTime(uri, name)) return canonicalDateOrTime(uri, name, node_, context);
    return mm->getPooledString(node_->getNodeValue());
  }
  case DOMNode::TEXT_NODE:
  case DOMNode::CDATA_SECTION_NODE:
  case DOMNode::PROCESSING_INSTRUCTION_NODE:
  case DOMNode::COMMENT_NODE:
    return mm->getPooledString(node_->getNodeValue());
  case DOMNode::DOCUMENT_NODE:
    return text(context);
  case XPathNamespaceImpl::NODE_TYPE:
    return mm->getPooledString(node_->getTextContent());
  default:
    return XMLUni::fgZeroLenString;
  }
}

Sequence XercesNodeImpl::dmTypedValue(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  ItemFactory *factory = context->getItemFactory();

  // An untyped attribute of the index: its text in the index, which the
  // value keeps instead of a copy.
  const XercesNodeIndex *index;
  if(const XercesNodeIndex::Attribute *attr = indexedAttribute(index))
    if(attr->untyped)
      return Sequence(factory->createUntypedAtomic(attr->value, index->attributeTexts(), context), mm);
  // A text node or an untyped element of one text: its text, read once.
  if(const XMLCh *text = untypedText()) return Sequence(factory->createUntypedAtomic(text, context), mm);

  switch(node_->getNodeType()) {
  case DOMNode::ELEMENT_NODE:
  case DOMNode::ATTRIBUTE_NODE:
    break;
  case DOMNode::TEXT_NODE:
  case DOMNode::CDATA_SECTION_NODE:
  case DOMNode::DOCUMENT_NODE:
    return Sequence(factory->createUntypedAtomic(dmStringValue(context), context), mm);
  case DOMNode::PROCESSING_INSTRUCTION_NODE:
  case DOMNode::COMMENT_NODE:
  case XPathNamespaceImpl::NODE_TYPE:
    return Sequence(factory->createString(dmStringValue(context), context), mm);
  default:
    return Sequence(mm);
  }

  bool element = node_->getNodeType() == DOMNode::ELEMENT_NODE;
  if(element && dmNilled(context)->isTrue()) return Sequence(mm);
  const XMLCh *uri, *name;
  getMemberTypeUriAndName(uri, name);
  // An untyped attribute's value is its text, read once (the new value
  // pools it).
  if(!element && name == ATUntypedAtomic::fgDT_UNTYPEDATOMIC && uri == XS)
    return Sequence(factory->createUntypedAtomic(node_->getNodeValue(), context), mm);
  const XMLCh *value = dmStringValue(context);
  if(XPath2Utils::equals(uri, XS) &&
     (XPath2Utils::equals(name, element ? DocumentCache::g_szUntyped : ATUntypedAtomic::fgDT_UNTYPEDATOMIC) ||
      (element && XPath2Utils::equals(name, SchemaSymbols::fgATTVAL_ANYTYPE))))
    return Sequence(factory->createUntypedAtomic(value, context), mm);

  // QName values resolve their prefixes against the node's bindings.
  VintrelNSResolverImpl resolver(mm, const_cast<DOMNode *>(node_), context->getNSResolver());
  AutoNsScopeReset scope(context, &resolver);
  const DocumentCache *cache = context->getDocumentCache();
  const DatatypeValidator *dtv = cache->getDatatypeValidator(uri, name);
  if(dtv != 0) return fastxdmSimpleTypedValue(uri, name, value, dtv, context);
  if(!element) {
    XMLBuffer msg(1023, mm);
    msg.set(u"The datatype {");
    msg.append(uri);
    msg.append(u"}");
    msg.append(name);
    VINTREL_RAISE_TEXT(CastTargetUnknown, msg.getRawBuffer(), 0);
  }
  ComplexTypeInfo *cti = cache->getComplexTypeInfo(uri, name);
  if(cti == 0) return Sequence(mm);
  switch(cti->getContentType()) {
  case SchemaElementDecl::Simple: {
    const DatatypeValidator *content = cti->getDatatypeValidator();
    return fastxdmSimpleTypedValue(content->getTypeUri(), content->getTypeLocalName(), value, content, context);
  }
  case SchemaElementDecl::Mixed_Simple:
  case SchemaElementDecl::Mixed_Complex:
    return Sequence(factory->createUntypedAtomic(value, context), mm);
  case SchemaElementDecl::Children:
    VINTREL_RAISE(TypedValueOfElementOnlyContent, 0);
  default:
    return Sequence(mm);
  }
}

Sequence XercesNodeImpl::dmDocumentURI(const DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  if(!isType(node_, DOMNode::DOCUMENT_NODE)) return Sequence(mm);
  const XMLCh *uri = static_cast<const DOMDocument *>(node_)->getDocumentURI();
  if(isEmpty(uri)) return Sequence(mm);
  return Sequence(context->getItemFactory()->createAnyURI(uri, context), mm);
}

RefCountPointer<const ATQNameOrDerived> XercesNodeImpl::dmTypeName(const DynamicContext *context) const
{
  switch(node_->getNodeType()) {
  case DOMNode::ELEMENT_NODE:
  case DOMNode::ATTRIBUTE_NODE:
  case DOMNode::TEXT_NODE:
  case DOMNode::CDATA_SECTION_NODE: {
    const XMLCh *uri, *name;
    getTypeUriAndName(uri, name);
    return NodeSteps::typeQName(uri, name, context);
  }
  default:
    return 0;
  }
}

RefCountPointer<const ATBooleanOrDerived> XercesNodeImpl::dmNilled(const DynamicContext *context) const
{
  if(!isType(node_, DOMNode::ELEMENT_NODE)) return 0;
  const DOMPSVITypeInfo *info = psviOf(node_);
  bool nilled = validPSVI(info) && info->getNumericProperty(DOMPSVITypeInfo::PSVI_Nil) != 0;
  return context->getItemFactory()->createBoolean(nilled, context);
}

bool XercesNodeImpl::lessThan(const Node::Ptr &other, const DynamicContext *) const
{
  const XercesNodeImpl *o = asXerces(other);
  // Every FastXDM tree comes before every Xerces tree; trees of other
  // models after them.
  if(o == 0) return other->getInterface(FastXDMNodeImpl::fastxdm_string) == 0 &&
                    other->getInterface(FastXDMAttributeNodeImpl::fastxdm_attr_string) == 0 &&
                    other->getInterface(FastXDMNamespaceNodeImpl::fastxdm_ns_string) == 0;
  // Two nodes of the tree of one document stand where its node index puts
  // them (or their owner elements).
  if(const XercesNodeIndex *index = indexWith(o)) {
    place(index);
    o->place(index);
    if(place_ != XercesNodeIndex::NONE && o->place_ != XercesNodeIndex::NONE) {
      if(place_ != o->place_) return place_ < o->place_;
      if(plain_ && o->plain_) return false;
      return subLess(localKey(node_), localKey(o->node_));
    }
  }
  return keyLess(orderKey(node_), orderKey(o->node_));
}

bool XercesNodeImpl::uniqueLessThan(const Node::Ptr &other, const DynamicContext *context) const
{
  return lessThan(other, context);
}

bool XercesNodeImpl::hasDescendant(const Node *other, const DynamicContext *) const
{
  const XercesNodeImpl *o = static_cast<const XercesNodeImpl *>(other->getInterface(Item::gVintrel));
  if(o == 0 || isType(o->node_, DOMNode::ATTRIBUTE_NODE) || isType(o->node_, XPathNamespaceImpl::NODE_TYPE))
    return false;
  if(const XercesNodeIndex *index = indexWith(o)) {
    place(index);
    o->place(index);
    if(place_ != XercesNodeIndex::NONE && o->place_ != XercesNodeIndex::NONE)
      return plain_ && place_ < o->place_ && o->place_ < index->end(place_);
  }
  for(const DOMNode *n = Axis::getParent(o->node_); n != 0; n = Axis::getParent(n))
    if(n == node_) return true;
  return false;
}

const XercesNodeIndex *XercesNodeImpl::indexWith(const XercesNodeImpl *other) const
{
  if(resolver_ == 0 || other->resolver_ != resolver_ || other->document_ != document_) return 0;
  return resolver_->nodeIndex(document_);
}

bool XercesNodeImpl::equals(const Node::Ptr &other) const
{
  const XercesNodeImpl *o = asXerces(other);
  return o != 0 && node_->isSameNode(o->node_);
}

Node::Ptr XercesNodeImpl::root(const DynamicContext *) const
{
  const DOMNode *top = node_;
  for(const DOMNode *n = XPath2NSUtils::getParent(node_); n != 0; n = XPath2NSUtils::getParent(n)) top = n;
  return new XercesNodeImpl(top, document_, resolver_);
}

Node::Ptr XercesNodeImpl::dmParent(const DynamicContext *) const
{
  const DOMNode *parent = Axis::getParent(node_);
  return parent == 0 ? 0 : new XercesNodeImpl(parent, document_, resolver_);
}

Result XercesNodeImpl::dmAttributes(const DynamicContext *context, const LocationInfo *info) const
{
  return getAxisResult(XQStep::ATTRIBUTE, 0, context, info);
}

Result XercesNodeImpl::dmNamespaceNodes(const DynamicContext *context, const LocationInfo *info) const
{
  return getAxisResult(XQStep::NAMESPACE, 0, context, info);
}

Result XercesNodeImpl::dmChildren(const DynamicContext *context, const LocationInfo *info) const
{
  return getAxisResult(XQStep::CHILD, 0, context, info);
}

Axis *XercesNodeImpl::indexedAxis(int walk, const LocationInfo *info, const NodeTest *test, uint32_t place) const
{
  if(resolver_ == 0) return 0;
  return IndexedAxis::make(static_cast<IndexedAxis::Walk>(walk), info, node_, this, test, this,
                           resolver_->sharedNodeIndex(document_), place);
}

XercesNodeIndex::Position XercesNodeImpl::attributeNamed(const XercesNodeIndex &index, XercesNodeIndex::Position p,
                                                         const NodeTest *test)
{
  const XMLCh *localName = test->getNodeName(), *uri = test->getNodeUri();
  for(XercesNodeIndex::Position a = index.attributeBegin(p), end = index.attributeEnd(p); a < end; ++a) {
    const XercesNodeIndex::Attribute &attr = index.attribute(a);
    if(XPath2Utils::equals(attr.localName, localName) && XPath2Utils::equals(attr.uri, uri)) return a;
  }
  return XercesNodeIndex::NONE;
}

int XercesNodeImpl::untypedAttributeText(const NodeTest *test, const XMLCh *&text) const
{
  if(!IndexedAttributeAxis::namesOne(test)) return -1;
  const XercesNodeIndex *index;
  const uint32_t place = indexedPlace(index);
  if(place == XercesNodeIndex::NONE || index->kind(place) != DOMNode::ELEMENT_NODE) return -1;
  const XercesNodeIndex::Position a = attributeNamed(*index, place, test);
  if(a == XercesNodeIndex::NONE) return 0;
  const XercesNodeIndex::Attribute &attr = index->attribute(a);
  if(!attr.untyped) return -1;
  text = attr.value;
  return 1;
}

Result XercesNodeImpl::childrenWithAttributeValue(const NodeTest *test, const NodeTest *attribute,
                                                  const XMLCh *value, size_t length,
                                                  const LocationInfo *info) const
{
  const XercesNodeIndex *index;
  const uint32_t place = indexedPlace(index);
  if(place == XercesNodeIndex::NONE) return Result(0);
  const int kind = index->kind(place);
  if(kind != DOMNode::ELEMENT_NODE && kind != DOMNode::DOCUMENT_NODE) return Result(0);
  return IndexedAxis::makeByAttribute(info, node_, this, test, this, resolver_->sharedNodeIndex(document_), place,
                                      attribute, value, length);
}

namespace {

// A search for one string in texts by Horspool's rule: the window moves by
// the distance from the end of the wanted string to the last place before
// its end of the unit under the window's end, found by its low byte (units
// that share one take the smallest distance, which never passes a match).
// A text of descriptions is mostly searched in steps of the string's
// length instead of unit by unit.
class TextSearch
{
public:
  explicit TextSearch(std::u16string_view wanted) : wanted_(wanted)
  {
    const size_t m = wanted.size();
    const uint8_t most = static_cast<uint8_t>(m < 255 ? m : 255);
    std::fill(shift_, shift_ + 256, most);
    for(size_t i = 0; i + 1 < m; ++i) {
      const size_t d = m - 1 - i;
      uint8_t &s = shift_[wanted[i] & 0xff];
      if(d < s) s = static_cast<uint8_t>(d);
    }
  }

  // Whether `text` holds the wanted string (not empty).
  bool in(std::u16string_view text) const
  {
    const size_t m = wanted_.size(), n = text.size();
    if(m > n) return false;
    const char16_t last = wanted_[m - 1];
    for(size_t i = 0; i <= n - m;) {
      const char16_t c = text[i + m - 1];
      if(c == last && text.compare(i, m - 1, wanted_.data(), m - 1) == 0) return true;
      i += shift_[c & 0xff];
    }
    return false;
  }

private:
  std::u16string_view wanted_;
  uint8_t shift_[256];
};

} // namespace

namespace {

// The text of the text node at `i` of `index`: of the DOM's own text node
// read from its buffer with its length, without the virtual getter and a
// count of its units; of a CDATA section from its getter.
std::u16string_view indexedText(const XercesNodeIndex &index, XercesNodeIndex::Position i)
{
  const DOMNode *node = index.node(i);
  if(index.kind(i) == DOMNode::TEXT_NODE)
    if(const DOMBuffer *buffer = xercesreadahead::bufferOf(node))
      return std::u16string_view(buffer->getRawBuffer(), buffer->getLen());
  return valueOf(node);
}

// The texts searchStringValue reads in one turn: their DOM nodes are asked
// for together, then their buffers, then their first units, so that the
// turn waits for three rounds of cache misses instead of three per text.
const size_t SEARCHED_TEXTS = 16;
// The bytes of a text's units asked for ahead.
const size_t SEARCHED_BYTES = 256;

// The places of the first texts below the element at `q` (at most
// SEARCHED_TEXTS, among its first SEARCHED_SPAN descendants), into `texts`;
// answers how many.
const XercesNodeIndex::Position SEARCHED_SPAN = 64;
size_t textsBelow(const XercesNodeIndex &index, XercesNodeIndex::Position q, XercesNodeIndex::Position *texts)
{
  size_t n = 0;
  for(XercesNodeIndex::Position i = q + 1, end = std::min(index.end(q), q + SEARCHED_SPAN);
      i < end && n < SEARCHED_TEXTS; ++i)
    if(index.kind(i) == DOMNode::TEXT_NODE) texts[n++] = i;
  return n;
}

// A search below the element at `p` of the list `list` of its name, at
// place `at` there, that follows the search of the element before it:
// what the searches of the next elements of the list read is asked for
// in stages, each reading only what an earlier one asked for: the index's
// entries of the element eight ahead and of its first descendants, the
// DOM text nodes below the one four ahead, their buffers two ahead, and
// the next element's units.
void askAheadOfSearches(const XercesNodeIndex &index, const std::vector<XercesNodeIndex::Position> &list, size_t at)
{
  const size_t size = list.size();
  XercesNodeIndex::Position texts[SEARCHED_TEXTS];
  if(at + 8 < size) {
    const XercesNodeIndex::Position q = list[at + 8];
    askFor(&index.ends()[q]);
    askFor(&index.kinds()[q]);
    for(size_t k = 0; k < 32; k += 8) askFor(&index.nodes()[q] + k);
  }
  if(at + 4 < size)
    for(size_t k = 0, n = textsBelow(index, list[at + 4], texts); k < n; ++k) askFor(index.node(texts[k]));
  if(at + 2 < size)
    for(size_t k = 0, n = textsBelow(index, list[at + 2], texts); k < n; ++k)
      if(const DOMBuffer *buffer = xercesreadahead::bufferOf(index.node(texts[k]))) askFor(buffer);
  if(at + 1 < size)
    for(size_t k = 0, n = textsBelow(index, list[at + 1], texts); k < n; ++k)
      if(const DOMBuffer *buffer = xercesreadahead::bufferOf(index.node(texts[k]))) askFor(buffer->getRawBuffer());
}

// Notes the search below the element at `p` in the slot of its name, and
// asks ahead for the next elements' when it follows the search of the
// element before it in the name's list. A search elsewhere finds its
// element's place in the list, so that the next one can follow it: by
// steps of 1, 2, 4... from the place noted last when it lies after that,
// as searches that pass over a few elements of the list mostly do.
void noteSearch(const XercesNodeIndex &index, XercesNodeIndex::Position p)
{
  const XercesNodeIndex::Position name = index.nameAt(p);
  if(name == XercesNodeIndex::NONE) return;
  const std::vector<XercesNodeIndex::Position> &list = index.elements(name);
  const uint64_t last = index.lastSearch(name);
  const bool noted = last != XercesNodeIndex::NO_SEARCH && (last >> 32) == name;
  const size_t next = static_cast<size_t>(last & 0xffffffffu) + 1;
  if(noted && next < list.size() && list[next] == p) {
    index.setLastSearch(name, (uint64_t(name) << 32) | next);
    askAheadOfSearches(index, list, next);
    return;
  }
  const XercesNodeIndex::Position *from = list.data(), *stop = from + list.size();
  if(noted && next < list.size() && list[next] < p) {
    from += next;
    const XercesNodeIndex::Position *to = from;
    for(size_t step = 1; to < stop && *to < p; step *= 2) {
      from = to + 1;
      to = static_cast<size_t>(stop - to) > step ? to + step : stop;
    }
    stop = to;
  }
  const XercesNodeIndex::Position *found = std::lower_bound(from, stop, p);
  if(found != list.data() + list.size() && *found == p)
    index.setLastSearch(name, (uint64_t(name) << 32) | static_cast<uint64_t>(found - list.data()));
}

} // namespace

int XercesNodeImpl::searchStringValue(const XMLCh *search, size_t length, bool) const
{
  const XercesNodeIndex *index;
  const XercesNodeIndex::Position p = indexedPlace(index);
  if(p == XercesNodeIndex::NONE || length == 0) return -1;
  const std::u16string_view wanted(search, length);
  const TextSearch searched(wanted);
  const int kind = index->kind(p);
  if(isText(kind)) return searched.in(indexedText(*index, p));
  // The string value of an untyped element, also its typed value, and of
  // the document is the text of the text nodes below.
  if(kind == DOMNode::ELEMENT_NODE ? !untypedElement(index, p) : kind != DOMNode::DOCUMENT_NODE) return -1;
  if(kind == DOMNode::ELEMENT_NODE) noteSearch(*index, p);
  const XercesNodeIndex::Position end = index->end(p);
  // Each text is searched where it is. A match that runs across texts
  // ends in a text within its first length - 1 units and begins within
  // the last length - 1 units of the texts before it: those units, kept
  // as they pass, are searched with the start of each text.
  const size_t carried = length - 1;
  std::u16string before, edge;
  XercesNodeIndex::Position turn[SEARCHED_TEXTS];
  for(XercesNodeIndex::Position i = p + 1; i < end;) {
    size_t n = 0;
    for(; i < end && n < SEARCHED_TEXTS; ++i)
      if(isText(index->kind(i))) {
        turn[n++] = i;
        askFor(index->node(i));
      }
    for(size_t k = 0; k < n; ++k)
      if(index->kind(turn[k]) == DOMNode::TEXT_NODE)
        if(const DOMBuffer *buffer = xercesreadahead::bufferOf(index->node(turn[k]))) askFor(buffer);
    for(size_t k = 0; k < n; ++k)
      if(index->kind(turn[k]) == DOMNode::TEXT_NODE)
        if(const DOMBuffer *buffer = xercesreadahead::bufferOf(index->node(turn[k]))) {
          const char *units = reinterpret_cast<const char *>(buffer->getRawBuffer());
          const size_t bytes = std::min(buffer->getLen() * sizeof(XMLCh), SEARCHED_BYTES);
          for(size_t b = 0; b < bytes; b += 64) askFor(units + b);
        }
    for(size_t k = 0; k < n; ++k) {
      const std::u16string_view text(indexedText(*index, turn[k]));
      if(searched.in(text)) return 1;
      if(carried == 0) continue;
      if(!before.empty()) {
        edge.assign(before).append(text.substr(0, carried));
        if(searched.in(edge)) return 1;
      }
      if(text.size() >= carried)
        before.assign(text.substr(text.size() - carried));
      else {
        before.append(text);
        if(before.size() > carried) before.erase(0, before.size() - carried);
      }
    }
  }
  return 0;
}

Result XercesNodeImpl::stepsResult(const PlainStep *steps, size_t count, const LocationInfo *info,
                                   const PlainStep *ahead, size_t aheadCount) const
{
  const XercesNodeIndex *index;
  const uint32_t place = indexedPlace(index);
  if(place == XercesNodeIndex::NONE) return Result(0);
  return IndexedStepsResult::make(steps, count, info, this, this, resolver_->sharedNodeIndex(document_), place, ahead,
                                  aheadCount);
}

namespace {

typedef IndexedAxis::ChildStep WalkedStep;

// The nodes visitSteps hands over as it reaches them before it reads
// ahead: most walks from one node reach one or two.
const size_t DIRECT_NODES = 4;

// The places a walk reached and has not handed over yet, oldest first;
// each one's DOM nodes are asked for as it comes, and its text's buffer
// half the way to its turn, when the text node has come in.
class ReadAhead
{
public:
  static const size_t AHEAD = 16;

  explicit ReadAhead(const XercesNodeIndex &index) : index_(index) {}

  // Keeps `p`; answers the place whose turn it is (NONE: none yet).
  XercesNodeIndex::Position put(XercesNodeIndex::Position p)
  {
    places_[put_++ % AHEAD] = p;
    askNodes(p);
    if(put_ - taken_ > AHEAD / 2) askBuffer(places_[(put_ - AHEAD / 2 - 1) % AHEAD]);
    return put_ - taken_ == AHEAD ? take() : XercesNodeIndex::NONE;
  }
  // The oldest place kept, or NONE.
  XercesNodeIndex::Position take() { return taken_ == put_ ? XercesNodeIndex::NONE : places_[taken_++ % AHEAD]; }

private:
  // The text node whose text is the value of the node at `p`, where it
  // is the usual one: the node itself, or an element's first child.
  const DOMNode *textOf(XercesNodeIndex::Position p) const
  {
    if(index_.kind(p) == DOMNode::TEXT_NODE) return index_.node(p);
    if(index_.kind(p) == DOMNode::ELEMENT_NODE && p + 1 < index_.end(p) && index_.kind(p + 1) == DOMNode::TEXT_NODE)
      return index_.node(p + 1);
    return 0;
  }
  void askNodes(XercesNodeIndex::Position p) const
  {
    askFor(index_.node(p));
    if(index_.kind(p) == DOMNode::ELEMENT_NODE)
      if(const DOMNode *text = textOf(p)) askFor(text);
  }
  // A text node of the index is the DOM's own text node.
  void askBuffer(XercesNodeIndex::Position p) const
  {
    if(const DOMNode *text = textOf(p))
      askFor(xercesreadahead::bufferOf(text));
  }

  const XercesNodeIndex &index_;
  XercesNodeIndex::Position places_[AHEAD];
  size_t put_ = 0, taken_ = 0;
};

} // namespace

// The steps are walked depth first with one cursor per step: child steps
// from context nodes in document order give their nodes in document order,
// once each, as the steps evaluated one after the other do. Every step's
// test is worked out before the first node is visited, so that a step the
// index cannot answer leaves nothing visited.
int XercesNodeImpl::visitSteps(const PlainStep *steps, size_t count, StepsVisitor *visitor,
                               DynamicContext *context) const
{
  if(count == 0 || count > VISITED_STEPS) return -1;
  const XercesNodeIndex *index;
  const XercesNodeIndex::Position place = indexedPlace(index);
  if(place == XercesNodeIndex::NONE) return -1;
  // The last step may be an attribute step of one name.
  const bool attributes = steps[count - 1].axis == StepAxis::ATTRIBUTE;
  if(attributes && (steps[count - 1].position != 0 || !IndexedAttributeAxis::namesOne(steps[count - 1].test)))
    return -1;
  const size_t children = attributes ? count - 1 : count;
  WalkedStep walked[VISITED_STEPS];
  bool none = false;
  for(size_t k = 0; k < children; ++k) {
    if(steps[k].axis != StepAxis::CHILD) return -1;
    bool unnamed;
    if(!IndexedAxis::terms(steps[k].test, *index, walked[k].name, walked[k].kind, unnamed)) return -1;
    walked[k].position = steps[k].position;
    none = none || unnamed;
  }
  // No element of the tree has a step's name.
  if(none) return 0;
  const NodeTest *attribute = attributes ? steps[count - 1].test : 0;
  // Hands over the node at `p` (or its attribute), or with no visitor
  // ends the walk there: true to end the walk.
  const auto reach = [&](XercesNodeIndex::Position p) {
    context->testInterrupt();
    if(attribute != 0) {
      if(index->kind(p) != DOMNode::ELEMENT_NODE) return false;
      const XercesNodeIndex::Position a = attributeNamed(*index, p, attribute);
      if(a == XercesNodeIndex::NONE) return false;
      if(visitor == 0) return true;
      const XercesNodeIndex::Attribute &attr = index->attribute(a);
      return attr.untyped ? visitor->visitText(attr.value, context)
                          : visitor->visitNode(createIndexedAttribute(attr.node, index->serial(), p, a, context),
                                               context);
    }
    if(visitor == 0) return true;
    const int kind = index->kind(p);
    const DOMNode *node = index->node(p);
    const XMLCh *text = isText(kind) ? valueOf(node)
                        : kind == DOMNode::ELEMENT_NODE ? soleUntypedText(*index, p, node)
                                                        : 0;
    return text != 0 ? visitor->visitText(text, context)
                     : visitor->visitNode(createIndexedNode(node, index->serial(), p, context), context);
  };
  if(children == 0) return reach(place) ? 1 : 0;
  // Past the first few nodes, the nodes whose values are read are handed
  // over AHEAD places after the walk reached them, and their DOM nodes and
  // text buffers are asked for meanwhile, so that a walk over many nodes
  // waits for their cache misses together instead of one after the other.
  size_t direct = visitor != 0 && attribute == 0 ? DIRECT_NODES : ~size_t(0);
  ReadAhead ahead(*index);
  // Per step the next sibling to look at and the end of its parent.
  XercesNodeIndex::Position at[VISITED_STEPS], end[VISITED_STEPS];
  size_t k = 0;
  at[0] = place + 1;
  end[0] = index->end(place);
  for(;;) {
    XercesNodeIndex::Position p = XercesNodeIndex::NONE;
    if(at[k] < end[k]) {
      p = IndexedAxis::firstChild(*index, at[k], end[k], walked[k]);
      // A step of a position gives one child.
      at[k] = p == XercesNodeIndex::NONE || walked[k].position != 0 ? end[k] : index->end(p);
    }
    if(p == XercesNodeIndex::NONE) {
      if(k > 0) {
        --k;
        continue;
      }
      for(XercesNodeIndex::Position q = ahead.take(); q != XercesNodeIndex::NONE; q = ahead.take())
        if(reach(q)) return 1;
      return 0;
    }
    if(k + 1 < children) {
      ++k;
      at[k] = p + 1;
      end[k] = index->end(p);
    }
    else if(direct > 0) {
      --direct;
      if(reach(p)) return 1;
    }
    else if((p = ahead.put(p)) != XercesNodeIndex::NONE && reach(p))
      return 1;
  }
}

Result XercesNodeImpl::getAxisResult(XQStep::Axis axis, const NodeTest *test, const DynamicContext *,
                                     const LocationInfo *info) const
{
  // A node the index placed reads its kind there, and its steps start from
  // its place: a step from it does not touch the DOM node (a cache miss
  // per node of a path).
  uint32_t place = XercesNodeIndex::NONE;
  int kind = -1;
  if(placedIn_ != 0 && plain_ && place_ != XercesNodeIndex::NONE && resolver_ != 0) {
    const XercesNodeIndex *index = resolver_->nodeIndex(document_);
    if(index != 0 && index->serial() == placedIn_) {
      place = place_;
      kind = index->kind(place);
    }
  }
  if(kind < 0) kind = node_ == 0 ? -1 : node_->getNodeType();
  bool element = kind == DOMNode::ELEMENT_NODE;
  bool container = element || kind == DOMNode::DOCUMENT_NODE;
  switch(axis) {
  case XQStep::ANCESTOR: return new AncestorAxis(info, node_, this, test, this);
  case XQStep::ANCESTOR_OR_SELF: return new AncestorOrSelfAxis(info, node_, this, test, this);
  case XQStep::ATTRIBUTE:
    if(!element) return 0;
    if(place != XercesNodeIndex::NONE)
      if(std::shared_ptr<const XercesNodeIndex> index = resolver_->sharedNodeIndex(document_))
        return new IndexedAttributeAxis(info, node_, this, test, this, index, place);
    return new AttributeAxis(info, node_, this, test, this);
  case XQStep::CHILD:
    if(!container) return 0;
    if(Axis *indexed = indexedAxis(IndexedAxis::CHILDREN, info, test, place)) return indexed;
    return new ChildAxis(info, node_, this, test, this);
  case XQStep::DESCENDANT:
    if(!container) return 0;
    if(Axis *indexed = indexedAxis(IndexedAxis::DESCENDANTS, info, test, place)) return indexed;
    return new DescendantAxis(info, node_, this, test, this);
  case XQStep::DESCENDANT_OR_SELF:
    if(container)
      if(Axis *indexed = indexedAxis(IndexedAxis::DESCENDANTS_OR_SELF, info, test, place)) return indexed;
    return new DescendantOrSelfAxis(info, node_, this, test, this);
  case XQStep::FOLLOWING: return new FollowingAxis(info, node_, this, test, this);
  case XQStep::FOLLOWING_SIBLING: return new FollowingSiblingAxis(info, node_, this, test, this);
  case XQStep::NAMESPACE: return element ? new NamespaceAxis(info, node_, this, test, this) : 0;
  case XQStep::PARENT: return new ParentAxis(info, node_, this, test, this);
  case XQStep::PRECEDING: return new PrecedingAxis(info, node_, this, test, this);
  case XQStep::PRECEDING_SIBLING: return new PrecedingSiblingAxis(info, node_, this, test, this);
  case XQStep::SELF: return new XercesSelfAxis(info, node_, this, test, this);
  default: return 0;
  }
}

RefCountPointer<const ATBooleanOrDerived> XercesNodeImpl::dmIsId(const DynamicContext *context) const
{
  return context->getItemFactory()->createBoolean(domTypeIs(node_, {XMLUni::fgIDString}), context);
}

RefCountPointer<const ATBooleanOrDerived> XercesNodeImpl::dmIsIdRefs(const DynamicContext *context) const
{
  return context->getItemFactory()->createBoolean(domTypeIs(node_, {XMLUni::fgIDRefString, XMLUni::fgIDRefsString}),
                                                  context);
}
