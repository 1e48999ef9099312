// XercesNodeIndex: one walk of a document's tree into the lists of nodes in
// document order, their subtree ends, and the elements by name.
#include "xerces/XercesNodeIndex.hpp"

#include <algorithm>
#include <atomic>

#include <xercesc/dom/DOMNamedNodeMap.hpp>
#include <xercesc/dom/impl/DOMDocumentImpl.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/util/XMLUniDefs.hpp>

#include "xerces/XercesAxis.hpp"
#include "xerces/XercesNodeImpl.hpp"

XERCES_CPP_NAMESPACE_USE

namespace {

// Null and empty are the same text.
const XMLCh *textOf(const XMLCh *s) { return s == 0 ? u"" : s; }

} // namespace

size_t XercesNodeIndex::NameTextHash::operator()(const NameText &n) const
{
  // FNV-1a over both texts, a separator between them.
  uint64_t h = 0xcbf29ce484222325ull;
  for(const XMLCh *c = textOf(n.uri); *c != 0; ++c) h = (h ^ *c) * 0x100000001b3ull;
  h = (h ^ 0xffffu) * 0x100000001b3ull;
  for(const XMLCh *c = textOf(n.localName); *c != 0; ++c) h = (h ^ *c) * 0x100000001b3ull;
  return static_cast<size_t>(h);
}

bool XercesNodeIndex::NameTextEqual::operator()(const NameText &a, const NameText &b) const
{
  // Null and empty are equal here too.
  return XMLString::equals(a.localName, b.localName) && XMLString::equals(a.uri, b.uri);
}

constexpr XercesNodeIndex::Position XercesNodeIndex::NONE;

XercesNodeIndex::XercesNodeIndex(const DOMDocumentImpl *document)
  : document_(document), changes_(document->changes()), mask_(0)
{
  static std::atomic<uint64_t> serials(0);
  serial_ = ++serials;
}

XercesNodeIndex *XercesNodeIndex::make(const DOMDocument *document)
{
  const DOMDocumentImpl *impl = dynamic_cast<const DOMDocumentImpl *>(document);
  if(impl == 0) return 0;
  XercesNodeIndex *index = new XercesNodeIndex(impl);
  // A pre-order walk with the open ancestors on a stack of its own, in the
  // flattened tree the axes give: entity references are entered but hold
  // no place, document types are passed over.
  struct Open {
    const DOMNode *node;
    Position p;
  };
  std::vector<Open> open;
  const DOMNode *n = document;
  for(;;) {
    if(index->nodes_.size() >= NONE - 1 || index->attributes_.size() >= NONE - 1) {
      delete index;
      return 0;
    }
    const DOMNode::NodeType type = n->getNodeType();
    Position p = NONE;
    if(type != DOMNode::ENTITY_REFERENCE_NODE && type != DOMNode::DOCUMENT_TYPE_NODE) {
      p = index->size();
      index->add(n);
    }
    const DOMNode *child = type == DOMNode::DOCUMENT_TYPE_NODE ? 0 : n->getFirstChild();
    if(child != 0) {
      open.push_back({n, p});
      n = child;
      continue;
    }
    if(p != NONE) index->ends_[p] = index->size();
    for(;;) {
      if(open.empty()) {
        index->buildPositions();
        index->keepAttributeTexts();
        return index;
      }
      if(const DOMNode *sibling = n->getNextSibling()) {
        n = sibling;
        break;
      }
      const Open closed = open.back();
      open.pop_back();
      if(closed.p != NONE) index->ends_[closed.p] = index->size();
      n = closed.node;
    }
  }
}

void XercesNodeIndex::add(const DOMNode *node)
{
  const Position p = size();
  const DOMNode::NodeType type = node->getNodeType();
  nodes_.push_back(node);
  ends_.push_back(p + 1);
  kinds_.push_back(static_cast<uint8_t>(type));
  names_.push_back(NONE);
  attributeFirst_.push_back(static_cast<Position>(attributes_.size()));
  if(type == DOMNode::ELEMENT_NODE) {
    addElement(node, p);
    addAttributes(node);
  }
}

namespace {

bool isNamespaceDeclaration(const XMLCh *name)
{
  return XMLString::equals(name, XMLUni::fgXMLNSString) ||
         (XMLString::startsWith(name, XMLUni::fgXMLNSString) && name[5] == chColon);
}

} // namespace

// Namespace declarations stay out of the table: no axis gives them as
// attributes.
void XercesNodeIndex::addAttributes(const DOMNode *element)
{
  const DOMNamedNodeMap *map = element->getAttributes();
  if(map == 0) return;
  for(XMLSize_t i = 0, n = map->getLength(); i < n; ++i) {
    const DOMNode *attr = map->item(i);
    if(isNamespaceDeclaration(attr->getNodeName())) continue;
    const XMLCh *uri = attr->getNamespaceURI();
    attributes_.push_back(Attribute{attr, Axis::getLocalName(attr), uri != 0 && *uri == 0 ? 0 : uri,
                                    attr->getNodeValue(), XercesNodeImpl::isUntypedAttribute(attr)});
  }
}

void XercesNodeIndex::addElement(const DOMNode *node, Position p)
{
  const XMLCh *uri = node->getNamespaceURI(), *name = Axis::getLocalName(node);
  RecentName &recent =
    recentNames_[((reinterpret_cast<uintptr_t>(name) >> 4) ^ (reinterpret_cast<uintptr_t>(uri) >> 4)) % RECENT_NAMES];
  if(recent.localName == name && recent.uri == uri && name != 0) {
    lists_[recent.list].push_back(p);
    listNodes_[recent.list].push_back(node);
    names_[p] = static_cast<Position>(recent.list);
    return;
  }
  std::unordered_map<const XMLCh *, size_t> &byUri = listByPointers_[name];
  auto found = byUri.find(uri);
  if(found == byUri.end()) {
    // Names the DOM did not pool come here once per element, and still
    // meet the list of their text.
    auto named = listByName_.insert(std::make_pair(NameText{uri, name}, lists_.size()));
    if(named.second) {
      lists_.emplace_back();
      listNodes_.emplace_back();
      listNames_.push_back(NameText{uri, name});
    }
    found = byUri.insert(std::make_pair(uri, named.first->second)).first;
  }
  recent = RecentName{name, uri, found->second};
  lists_[found->second].push_back(p);
  listNodes_[found->second].push_back(node);
  names_[p] = static_cast<Position>(found->second);
}

namespace {

size_t slotOf(const DOMNode *node, size_t mask)
{
  uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node)) * 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(h >> 32) & mask;
}

} // namespace

void XercesNodeIndex::buildPositions()
{
  size_t capacity = 16;
  while(capacity < 2 * nodes_.size()) capacity *= 2;
  mask_ = capacity - 1;
  attributeFirst_.push_back(static_cast<Position>(attributes_.size()));
  slots_.assign(capacity, NONE);
  for(Position p = 0; p < size(); ++p) {
    size_t s = slotOf(nodes_[p], mask_);
    while(slots_[s] != NONE) s = (s + 1) & mask_;
    slots_[s] = p;
  }
}

void XercesNodeIndex::keepAttributeTexts()
{
  size_t units = 0;
  for(const Attribute &a : attributes_)
    if(a.value != 0) units += XMLString::stringLen(a.value) + 1;
  texts_ = new Texts;
  texts_->units.resize(units);
  XMLCh *next = texts_->units.data();
  for(Attribute &a : attributes_) {
    if(a.value == 0) continue;
    const XMLSize_t length = XMLString::stringLen(a.value);
    std::copy(a.value, a.value + length + 1, next);
    a.value = next;
    next += length + 1;
  }
}

bool XercesNodeIndex::stale() const { return document_->changes() != changes_; }

XercesNodeIndex::Position XercesNodeIndex::position(const DOMNode *node) const
{
  for(size_t s = slotOf(node, mask_);; s = (s + 1) & mask_) {
    const Position p = slots_[s];
    if(p == NONE) return NONE;
    if(nodes_[p] == node) return p;
  }
}

XercesNodeIndex::Position XercesNodeIndex::name(const XMLCh *uri, const XMLCh *localName) const
{
  RecentLookUp &recent =
    recentLookUps_[((reinterpret_cast<uintptr_t>(localName) >> 4) ^ (reinterpret_cast<uintptr_t>(uri) >> 4)) %
                   RECENT_LOOK_UPS];
  if(recent.localName == localName && recent.uri == uri && recent.name < listNames_.size() &&
     NameTextEqual()(NameText{uri, localName}, listNames_[recent.name]))
    return recent.name;
  auto found = listByName_.find(NameText{uri, localName});
  const Position name = found == listByName_.end() ? NONE : static_cast<Position>(found->second);
  recent = RecentLookUp{uri, localName, name};
  return name;
}
