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
  : document_(document), changes_(document->changes()), typedElements_(true), texts_(new Texts), mask_(0)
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
    if(index->full()) {
      delete index;
      return 0;
    }
    const DOMNode::NodeType type = n->getNodeType();
    Position p = NONE;
    if(type == DOMNode::ENTITY_REFERENCE_NODE) index->entityReferences_ = true;
    if(type != DOMNode::ENTITY_REFERENCE_NODE && type != DOMNode::DOCUMENT_TYPE_NODE) {
      p = index->size();
      index->add(n, true);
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
        index->finishTables();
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

XercesNodeIndex::Builder::Builder(const DOMDocument *document) : index_(0), pending_(0)
{
  const DOMDocumentImpl *impl = dynamic_cast<const DOMDocumentImpl *>(document);
  if(impl == 0) return;
  index_ = new XercesNodeIndex(impl);
  // The builder says each annotation it gives.
  index_->typedElements_ = false;
  open(document);
}

XercesNodeIndex::Builder::~Builder() { delete index_; }

void XercesNodeIndex::Builder::giveUp()
{
  delete index_;
  index_ = 0;
  pending_ = 0;
  open_.clear();
}

void XercesNodeIndex::Builder::add(const DOMNode *node)
{
  if(pending_ != 0) {
    index_->addAttributes(pending_);
    pending_ = 0;
  }
  if(index_->full()) {
    giveUp();
    return;
  }
  index_->add(node, false);
  if(node->getNodeType() == DOMNode::ELEMENT_NODE) pending_ = node;
}

void XercesNodeIndex::Builder::open(const DOMNode *node)
{
  if(index_ == 0) return;
  const Position p = index_->size();
  add(node);
  if(index_ != 0) open_.push_back(p);
}

void XercesNodeIndex::Builder::leaf(const DOMNode *node)
{
  if(index_ != 0) add(node);
}

void XercesNodeIndex::Builder::close()
{
  if(index_ == 0) return;
  // The document closes with the finish only.
  if(open_.size() < 2) {
    giveUp();
    return;
  }
  index_->ends_[open_.back()] = index_->size();
  open_.pop_back();
}

XercesNodeIndex *XercesNodeIndex::Builder::finish()
{
  if(index_ == 0 || open_.size() != 1) {
    giveUp();
    return 0;
  }
  if(pending_ != 0) index_->addAttributes(pending_);
  if(index_->full()) {
    giveUp();
    return 0;
  }
  XercesNodeIndex *index = index_;
  index->ends_[0] = index->size();
  index->changes_ = index->document_->changes();
  index->finishTables();
  index_ = 0;
  pending_ = 0;
  open_.clear();
  return index;
}

void XercesNodeIndex::add(const DOMNode *node, bool withAttributes)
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
    if(withAttributes) addAttributes(node);
  }
}

namespace {

bool isNamespaceDeclaration(const XMLCh *name)
{
  return XMLString::equals(name, XMLUni::fgXMLNSString) ||
         (XMLString::startsWith(name, XMLUni::fgXMLNSString) && name[5] == chColon);
}

// The value of an attribute: its one text child's text, read from the
// child as the attribute's own getter reads it, but without the getter's
// cast (a walk of the class's type information, a good part of the cost of
// a table of many attributes); other contents through the getter.
const XMLCh *valueOf(const DOMNode *attr)
{
  const DOMNode *first = attr->getFirstChild();
  if(first != 0 && first->getNodeType() == DOMNode::TEXT_NODE && first->getNextSibling() == 0)
    return first->getNodeValue();
  return attr->getNodeValue();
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
    if(isNamespaceDeclaration(attr->getNodeName())) {
      namespaced_ = true;
      continue;
    }
    const XMLCh *uri = attr->getNamespaceURI();
    if(uri != 0 && *uri != 0) namespaced_ = true;
    const XMLCh *value = valueOf(attr);
    // The value is copied now, while the attribute is in the cache; its
    // pointer is set once the texts stop growing.
    attributes_.push_back(
      Attribute{attr, Axis::getLocalName(attr), uri != 0 && *uri == 0 ? 0 : uri, 0, XercesNodeImpl::isUntypedAttribute(attr)});
    if(value == 0) {
      valueAt_.push_back(NO_TEXT);
      continue;
    }
    std::vector<XMLCh> &units = texts_->units;
    valueAt_.push_back(units.size());
    units.insert(units.end(), value, value + XMLString::stringLen(value) + 1);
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
  // The slots are far apart in a large table: each is fetched a few nodes
  // ahead of its insertion, so that the misses overlap.
  const Position AHEAD = 16;
  const Position n = size();
  for(Position p = 0; p < n; ++p) {
    if(p + AHEAD < n) __builtin_prefetch(&slots_[slotOf(nodes_[p + AHEAD], mask_)], 1);
    size_t s = slotOf(nodes_[p], mask_);
    while(slots_[s] != NONE) s = (s + 1) & mask_;
    slots_[s] = p;
  }
}

void XercesNodeIndex::finishTables()
{
  buildPositions();
  for(const NameText &name : listNames_)
    if(name.uri != 0 && *name.uri != 0) namespaced_ = true;
  texts_->units.shrink_to_fit();
  const XMLCh *units = texts_->units.data();
  for(size_t a = 0; a < attributes_.size(); ++a)
    if(valueAt_[a] != NO_TEXT) attributes_[a].value = units + valueAt_[a];
  std::vector<size_t>().swap(valueAt_);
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
