// FastXDMDocument: building the record arrays from events, finishing them
// into pointer links, and replaying stored nodes as events.
#include "fastxdm/FastXDMDocument.hpp"

#include <cassert>
#include <cstring>
#include <set>
#include <vector>

#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "memory/XPath2MemoryManager.hpp"
#include "utils/XPath2Utils.hpp"

XERCES_CPP_NAMESPACE_USE

namespace {

const XMLCh untypedAtomic[] = u"untypedAtomic";
const XMLCh untyped[] = u"untyped";

// All ones: the largest capacity, kept one below the "none" index.
const unsigned int MAX_RECORDS = ~0u - 1;

template <class T>
T *allocateRecords(XPath2MemoryManager *mm, unsigned int n)
{
  return n == 0 ? 0 : static_cast<T *>(mm->allocate(sizeof(T) * static_cast<size_t>(n)));
}

} // namespace

FastXDMDocument::FastXDMDocument(XPath2MemoryManager *memMgr)
  : FastXDMDocument(1000, 500, 5, memMgr)
{
}

FastXDMDocument::FastXDMDocument(unsigned int numNodes, unsigned int numAttributes, unsigned int numNamespaces,
                                 XPath2MemoryManager *memMgr)
  : elementStack_(21, memMgr),
    prevSibling_(NO_INDEX),
    textBuffer_(1023, memMgr),
    textPending_(false),
    nodes_(0), numNodes_(0), maxNodes_(0),
    attributes_(0), numAttributes_(0), maxAttributes_(0),
    namespaces_(0), numNamespaces_(0), maxNamespaces_(0),
    memMgr_(memMgr)
{
  nodes_ = allocateRecords<Node>(memMgr, numNodes);
  maxNodes_ = numNodes;
  try {
    attributes_ = allocateRecords<Attribute>(memMgr, numAttributes);
    maxAttributes_ = numAttributes;
    namespaces_ = allocateRecords<Namespace>(memMgr, numNamespaces);
    maxNamespaces_ = numNamespaces;
  }
  catch(...) {
    if(nodes_ != 0) memMgr_->deallocate(nodes_);
    if(attributes_ != 0) memMgr_->deallocate(attributes_);
    throw;
  }
}

FastXDMDocument::~FastXDMDocument()
{
  if(nodes_ != 0) memMgr_->deallocate(nodes_);
  if(attributes_ != 0) memMgr_->deallocate(attributes_);
  if(namespaces_ != 0) memMgr_->deallocate(namespaces_);
}

template <class T>
void FastXDMDocument::grow(T *&array, unsigned int &max, unsigned int num)
{
  if(max >= MAX_RECORDS) throw OutOfMemoryException();
  // 64-bit arithmetic, so that doubling a large capacity cannot wrap.
  unsigned long long wanted = max == 0 ? 1ull : 2ull * max;
  if(wanted > MAX_RECORDS) wanted = MAX_RECORDS;
  unsigned int newMax = static_cast<unsigned int>(wanted);
  T *bigger = allocateRecords<T>(memMgr_, newMax);
  if(num != 0) memcpy(bigger, array, sizeof(T) * static_cast<size_t>(num));
  if(array != 0) memMgr_->deallocate(array);
  array = bigger;
  max = newMax;
}

template <class T>
void FastXDMDocument::trim(T *&array, unsigned int &max, unsigned int num)
{
  if(num == max) return;
  T *exact = allocateRecords<T>(memMgr_, num);
  if(num != 0) memcpy(exact, array, sizeof(T) * static_cast<size_t>(num));
  if(array != 0) memMgr_->deallocate(array);
  array = exact;
  max = num;
}

void FastXDMDocument::resizeNodes() { grow(nodes_, maxNodes_, numNodes_); }
void FastXDMDocument::resizeAttributes() { grow(attributes_, maxAttributes_, numAttributes_); }
void FastXDMDocument::resizeNamespaces() { grow(namespaces_, maxNamespaces_, numNamespaces_); }

FastXDMDocument::Node *FastXDMDocument::appendNode(unsigned int kind)
{
  if(numNodes_ == maxNodes_) resizeNodes();
  Node *node = nodes_ + numNodes_;
  memset(node, 0, sizeof(Node));
  node->kind = kind;
  node->level = depth();
  node->nextSibling.index = NO_INDEX;
  if(prevSibling_ != NO_INDEX) nodes_[prevSibling_].nextSibling.index = numNodes_;
  ++numNodes_;
  return node;
}

void FastXDMDocument::flushText()
{
  if(!textPending_) return;
  // An empty text makes no node, unless it is all the document holds.
  if(numNodes_ == 0 || textBuffer_.getLen() != 0) {
    Node *node = appendNode(KIND_TEXT);
    node->data.leaf.target = 0;
    node->data.leaf.value =
      memMgr_->getPooledString(textBuffer_.getRawBuffer(), static_cast<unsigned int>(textBuffer_.getLen()));
    prevSibling_ = numNodes_ - 1;
  }
  textBuffer_.reset();
  textPending_ = false;
}

void FastXDMDocument::startDocumentEvent(const XMLCh *documentURI, const XMLCh *encoding)
{
  elementStack_.removeAllElements();
  textBuffer_.reset();
  textPending_ = false;
  prevSibling_ = NO_INDEX;

  Node *node = appendNode(KIND_DOCUMENT);
  node->data.doc.documentURI = memMgr_->getPooledString(documentURI);
  node->data.doc.encoding = memMgr_->getPooledString(encoding);
  elementStack_.push(numNodes_ - 1);
}

void FastXDMDocument::endNesting()
{
  // Pops even when the names of the end event differ: the stream is
  // balanced by contract. An empty stack throws EmptyStackException.
  prevSibling_ = elementStack_.pop();
}

void FastXDMDocument::endDocumentEvent()
{
  flushText();
  endNesting();
}

void FastXDMDocument::startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname)
{
  flushText();
  Node *node = appendNode(KIND_ELEMENT);
  node->data.elem.firstAttribute.index = NO_INDEX;
  node->data.elem.firstNamespace.index = NO_INDEX;
  node->data.elem.localName = memMgr_->getPooledString(localname);
  node->data.elem.uri = memMgr_->getPooledString(uri);
  node->data.elem.prefix = memMgr_->getPooledString(prefix);
  elementStack_.push(numNodes_ - 1);
  prevSibling_ = NO_INDEX;
}

void FastXDMDocument::endElementEvent(const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *typeURI,
                                      const XMLCh *typeName)
{
  flushText();
  endNesting();
  Node &node = nodes_[prevSibling_];
  node.data.elem.typeURI = typeURI;
  node.data.elem.typeName = typeName;
}

void FastXDMDocument::piEvent(const XMLCh *target, const XMLCh *value)
{
  flushText();
  Node *node = appendNode(KIND_PI);
  node->data.leaf.target = memMgr_->getPooledString(target);
  node->data.leaf.value = memMgr_->getPooledString(value);
  prevSibling_ = numNodes_ - 1;
}

void FastXDMDocument::commentEvent(const XMLCh *value)
{
  flushText();
  Node *node = appendNode(KIND_COMMENT);
  node->data.leaf.target = 0;
  node->data.leaf.value = memMgr_->getPooledString(value);
  prevSibling_ = numNodes_ - 1;
}

void FastXDMDocument::textEvent(const XMLCh *value)
{
  if(value != 0) textBuffer_.append(value);
  textPending_ = true;
}

void FastXDMDocument::textEvent(const XMLCh *value, unsigned int length)
{
  if(value != 0) textBuffer_.append(value, length);
  textPending_ = true;
}

void FastXDMDocument::attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                                     const XMLCh *value, const XMLCh *typeURI, const XMLCh *typeName)
{
  size_t owner = elementStack_.empty() ? NO_INDEX : elementStack_.peek();
  // Only elements own attributes; a document record's content has no
  // attribute link to fill.
  if(owner != NO_INDEX && nodes_[owner].kind != KIND_ELEMENT) owner = NO_INDEX;
  if(numAttributes_ == maxAttributes_) resizeAttributes();
  Attribute &attr = attributes_[numAttributes_];
  attr.owner.index = owner;
  attr.prefix = memMgr_->getPooledString(prefix);
  attr.uri = memMgr_->getPooledString(uri);
  attr.localName = memMgr_->getPooledString(localname);
  attr.value = memMgr_->getPooledString(value);
  attr.typeURI = memMgr_->getPooledString(typeURI);
  attr.typeName = memMgr_->getPooledString(typeName);
  if(owner != NO_INDEX && nodes_[owner].data.elem.firstAttribute.index == NO_INDEX)
    nodes_[owner].data.elem.firstAttribute.index = numAttributes_;
  ++numAttributes_;
}

void FastXDMDocument::namespaceEvent(const XMLCh *prefix, const XMLCh *uri)
{
  assert(!elementStack_.empty());
  size_t owner = elementStack_.peek();
  // A binding outside any element binds nothing.
  if(nodes_[owner].kind != KIND_ELEMENT) return;
  if(numNamespaces_ == maxNamespaces_) resizeNamespaces();
  Namespace &ns = namespaces_[numNamespaces_];
  ns.owner.index = owner;
  ns.prefix = memMgr_->getPooledString(prefix);
  ns.uri = memMgr_->getPooledString(uri);
  if(nodes_[owner].data.elem.firstNamespace.index == NO_INDEX)
    nodes_[owner].data.elem.firstNamespace.index = numNamespaces_;
  ++numNamespaces_;
}

void FastXDMDocument::endEvent()
{
  flushText();
  elementStack_.removeAllElements();

  if(numNodes_ > 0) {
    prevSibling_ = NO_INDEX;
    appendNode(KIND_END)->level = 0;
  }
  if(numAttributes_ > 0) {
    if(numAttributes_ == maxAttributes_) resizeAttributes();
    memset(attributes_ + numAttributes_, 0, sizeof(Attribute));
    attributes_[numAttributes_].owner.index = NO_INDEX;
    ++numAttributes_;
  }
  if(numNamespaces_ > 0) {
    if(numNamespaces_ == maxNamespaces_) resizeNamespaces();
    memset(namespaces_ + numNamespaces_, 0, sizeof(Namespace));
    namespaces_[numNamespaces_].owner.index = NO_INDEX;
    ++numNamespaces_;
  }

  // A finished document keeps no spare capacity: up to half of each array
  // would otherwise stay unused after the last doubling.
  trim(nodes_, maxNodes_, numNodes_);
  trim(attributes_, maxAttributes_, numAttributes_);
  trim(namespaces_, maxNamespaces_, numNamespaces_);

  // Indices become pointers in place.
  for(unsigned int i = 0; i < numNodes_; ++i) {
    Node &node = nodes_[i];
    size_t next = node.nextSibling.index;
    node.nextSibling.ptr = next == NO_INDEX ? 0 : nodes_ + next;
    if(node.kind == KIND_ELEMENT) {
      size_t attr = node.data.elem.firstAttribute.index;
      node.data.elem.firstAttribute.ptr = attr == NO_INDEX ? 0 : attributes_ + attr;
      size_t ns = node.data.elem.firstNamespace.index;
      node.data.elem.firstNamespace.ptr = ns == NO_INDEX ? 0 : namespaces_ + ns;
    }
  }
  for(unsigned int i = 0; i < numAttributes_; ++i) {
    size_t owner = attributes_[i].owner.index;
    attributes_[i].owner.ptr = owner == NO_INDEX ? 0 : nodes_ + owner;
  }
  for(unsigned int i = 0; i < numNamespaces_; ++i) {
    size_t owner = namespaces_[i].owner.index;
    namespaces_[i].owner.ptr = owner == NO_INDEX ? 0 : nodes_ + owner;
  }
}

const FastXDMDocument::Node *FastXDMDocument::getNode(unsigned int i) const
{
  assert(i < numNodes_);
  return nodes_ + i;
}

FastXDMDocument::Node *FastXDMDocument::getNode(unsigned int i)
{
  assert(i < numNodes_);
  return nodes_ + i;
}

const FastXDMDocument::Attribute *FastXDMDocument::getAttribute(unsigned int i) const
{
  assert(i < numAttributes_);
  return attributes_ + i;
}

FastXDMDocument::Attribute *FastXDMDocument::getAttribute(unsigned int i)
{
  assert(i < numAttributes_);
  return attributes_ + i;
}

const FastXDMDocument::Namespace *FastXDMDocument::getNamespace(unsigned int i) const
{
  assert(i < numNamespaces_);
  return namespaces_ + i;
}

const FastXDMDocument::Node *FastXDMDocument::getParent(const Node *node)
{
  if(node->level == 0) return 0;
  const Node *parent = node - 1;
  while(parent->level >= node->level) --parent;
  return parent;
}

// Replay.

namespace {

typedef FastXDMDocument::Node Node;
typedef FastXDMDocument::Attribute Attribute;
typedef FastXDMDocument::Namespace Namespace;

void attributeToEvents(const Attribute *attr, EventHandler *events, bool preserveType)
{
  events->attributeEvent(attr->prefix, attr->uri, attr->localName, attr->value,
                         preserveType ? attr->typeURI : SchemaSymbols::fgURI_SCHEMAFORSCHEMA,
                         preserveType ? attr->typeName : untypedAtomic);
}

// Every binding in scope on `elem`, nearest first, each prefix once; a
// nearer undeclaration hides outer bindings without an event. The prefixes
// of the element's and its attributes' own names count as bindings.
void inScopeNamespacesToEvents(const Node *elem, EventHandler *events)
{
  std::set<const XMLCh *, XMLChSort> seen;
  for(const Node *e = elem; e != 0 && e->kind == FastXDMDocument::KIND_ELEMENT; e = FastXDMDocument::getParent(e)) {
    if(seen.insert(e->data.elem.prefix).second && e->data.elem.uri != 0)
      events->namespaceEvent(e->data.elem.prefix, e->data.elem.uri);
    for(const Attribute *a = e->data.elem.firstAttribute.ptr; a != 0 && a->owner.ptr == e; ++a) {
      if(a->uri != 0 && seen.insert(a->prefix).second) events->namespaceEvent(a->prefix, a->uri);
    }
    for(const Namespace *n = e->data.elem.firstNamespace.ptr; n != 0 && n->owner.ptr == e; ++n) {
      if(seen.insert(n->prefix).second && n->uri != 0) events->namespaceEvent(n->prefix, n->uri);
    }
  }
}

void endToEvents(const Node *node, EventHandler *events, bool preserveType)
{
  if(node->kind == FastXDMDocument::KIND_DOCUMENT) {
    events->endDocumentEvent();
    return;
  }
  const FastXDMDocument::ElementContent &e = node->data.elem;
  events->endElementEvent(e.prefix, e.uri, e.localName, preserveType ? e.typeURI : SchemaSymbols::fgURI_SCHEMAFORSCHEMA,
                          preserveType ? e.typeName : untyped);
}

// The start of one record; true when it opens a nesting that needs an end.
bool startToEvents(const Node *node, bool isStart, EventHandler *events, bool preserveNS, bool preserveType)
{
  switch(node->kind) {
  case FastXDMDocument::KIND_DOCUMENT:
    events->startDocumentEvent(node->data.doc.documentURI, node->data.doc.encoding);
    return true;
  case FastXDMDocument::KIND_ELEMENT: {
    const FastXDMDocument::ElementContent &e = node->data.elem;
    events->startElementEvent(e.prefix, e.uri, e.localName);
    for(const Attribute *a = e.firstAttribute.ptr; a != 0 && a->owner.ptr == node; ++a)
      attributeToEvents(a, events, preserveType);
    if(preserveNS) {
      if(isStart)
        inScopeNamespacesToEvents(node, events);
      else {
        for(const Namespace *n = e.firstNamespace.ptr; n != 0 && n->owner.ptr == node; ++n)
          events->namespaceEvent(n->prefix, n->uri);
      }
    }
    return true;
  }
  case FastXDMDocument::KIND_TEXT:
    events->textEvent(node->data.leaf.value);
    return false;
  case FastXDMDocument::KIND_COMMENT:
    events->commentEvent(node->data.leaf.value);
    return false;
  case FastXDMDocument::KIND_PI:
    events->piEvent(node->data.leaf.target, node->data.leaf.value);
    return false;
  default:
    return false;
  }
}

} // namespace

void FastXDMDocument::toEvents(const Node *node, EventHandler *events, bool preserveNS, bool preserveType)
{
  if(!startToEvents(node, true, events, preserveNS, preserveType)) return;

  // The subtree is the run of records of greater level; an explicit stack
  // of open nestings keeps deep documents off the call stack.
  std::vector<const Node *> open;
  open.push_back(node);
  for(const Node *r = node + 1; r->level > node->level; ++r) {
    while(open.back()->level >= r->level) {
      endToEvents(open.back(), events, preserveType);
      open.pop_back();
    }
    if(startToEvents(r, false, events, preserveNS, preserveType)) open.push_back(r);
  }
  while(!open.empty()) {
    endToEvents(open.back(), events, preserveType);
    open.pop_back();
  }
}

void FastXDMDocument::toEvents(const Attribute *attr, EventHandler *events, bool preserveType)
{
  attributeToEvents(attr, events, preserveType);
}

void FastXDMDocument::toEvents(const Namespace *ns, EventHandler *events)
{
  events->namespaceEvent(ns->prefix, ns->uri);
}
