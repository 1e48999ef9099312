// QueryPathTreeFilter: passes on only the events that a path tree reaches.
//
// Invariants of stack_:
//  1. The bottom entry is always sent; it holds the root steps.
//  2. Every open document and element has exactly one entry above it, in
//     nesting order.
//  3. An entry that no step selected holds only descendant and
//     descendant-attr steps carried down from its parent.

#include "events/QueryPathTreeFilter.hpp"

#include <cassert>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "events/QueryPathNode.hpp"
#include "memory/XPath2Utils.hpp"

// Prunes an event stream by carrying the path steps that still apply down a stack of open nodes.
// Each start event builds a new entry from its parent's steps, and the entry's steps and flags
// then decide what passes inside it. An element that matches no step has its start held back in
// its entry, and a later event may still release it through sendStart. The sent flag ties the two
// ends together: an end event is passed on only if the start was. Start and end events must
// therefore nest properly.
XERCES_CPP_NAMESPACE_USE


// The first room for a held-back name; a longer name grows its buffer.
// Most entries are sent at once and never hold a name, so the room is kept
// small: every open element has an entry.
static const XMLSize_t gNameCapacity = 31;

// Undoes the storing of null as an empty string in startElementEvent: an unprefixed element is
// held with an empty prefix and sent with a null one.
static inline const XMLCh *nullIfEmpty(const xercesc::XMLBuffer &buf)
{
  return buf.isEmpty() ? 0 : buf.getRawBuffer();
}

// Whether `step` selects a node of this name (wildcards select any).
static bool acceptsName(const QueryPathNode *step, const XMLCh *uri, const XMLCh *localname)
{
  return (step->isWildcardName() || XPath2Utils::equals(step->getName(), localname)) &&
         (step->isWildcardURI() || XPath2Utils::equals(step->getURI(), uri));
}

QueryPathTreeFilter::StackEntry::StackEntry()
  : prefix(gNameCapacity, xercesc::XMLPlatformUtils::fgMemoryManager),
    uri(gNameCapacity, xercesc::XMLPlatformUtils::fgMemoryManager),
    localname(gNameCapacity, xercesc::XMLPlatformUtils::fgMemoryManager),
    sent(false),
    wantsContent(false),
    wantsAttributes(false)
{
}

// Steps must be added through here, not pushed directly, because the two flags are derived from
// them. The flags let attribute and content events be refused without a walk over the steps.
void QueryPathTreeFilter::StackEntry::addPath(const QueryPathNode *step)
{
  switch(step->getType()) {
  case QueryPathNode::ATTRIBUTE:
  case QueryPathNode::DESCENDANT_ATTR:
    wantsAttributes = true;
    break;
  case QueryPathNode::CHILD:
  case QueryPathNode::DESCENDANT:
    // Content is not told apart by kind: one such step lets text, comments and PIs all through.
    if(step->isWildcardNodeType())
      wantsContent = true;
    break;
  default:
    break;
  }
  steps.push_back(step);
}

void QueryPathTreeFilter::StackEntry::addChildren(const QueryPathNode *step)
{
  for(const QueryPathNode *c = step->getFirstChild(); c != 0; c = c->getNextSibling())
    addPath(c);
}

void QueryPathTreeFilter::StackEntry::sendStart(EventHandler *next)
{
  sent = true;
  next->startElementEvent(nullIfEmpty(prefix), nullIfEmpty(uri), localname.getRawBuffer());
}

QueryPathTreeFilter::QueryPathTreeFilter(const QueryPathNode *root, EventHandler *next)
  : EventFilter(next)
{
  StackEntry *bottom = new StackEntry();
  stack_.push_back(bottom);
  bottom->sent = true;
  if(root != 0)
    bottom->addPath(root);
}

QueryPathTreeFilter::QueryPathTreeFilter(const std::vector<const QueryPathNode *> &roots, EventHandler *next)
  : EventFilter(next)
{
  StackEntry *bottom = new StackEntry();
  stack_.push_back(bottom);
  bottom->sent = true;
  for(const QueryPathNode *root : roots)
    bottom->addPath(root);
}

bool QueryPathTreeFilter::passesWholeElement(const QueryPathNode *tree)
{
  if(tree == 0 || tree->getType() != QueryPathNode::CHILD || !tree->isWildcardName() || !tree->isWildcardURI())
    return false;
  bool subtree = false, attributes = false;
  for(const QueryPathNode *c = tree->getFirstChild(); c != 0; c = c->getNextSibling()) {
    // Only a null test counts as taking everything. A step with a test is passed over however wide
    // it is, so the answer leans towards false.
    if(c->getNodeTest() != 0) continue;
    if(c->getType() == QueryPathNode::DESCENDANT) subtree = true;
    if(c->getType() == QueryPathNode::DESCENDANT_ATTR) attributes = true;
  }
  return subtree && attributes;
}

QueryPathTreeFilter::~QueryPathTreeFilter()
{
  // Frees the bottom entry, and any others left open when the stream stopped early.
  for(StackEntry *e : stack_)
    delete e;
}

// Dropping an element lifts what is below it to the nearest sent ancestor, where a child step of
// that ancestor could wrongly match it. This compares the ancestor's child steps with the steps
// still active at the entry, and sends the start of the element between them if they can meet.
void QueryPathTreeFilter::checkAncestors(Stack::reverse_iterator s)
{
  StackEntry *entry = *s;

  // The nearest ancestor (or the entry itself) that has been sent.
  while(s != stack_.rend() && !(*s)->sent)
    ++s;
  assert(s != stack_.rend());
  if(s == stack_.rend()) return;

  while(*s != entry) {
    StackEntry *ancestor = *s;

    bool restore = false;
    for(const QueryPathNode *a : ancestor->steps) {
      // Only child steps depend on the level; a descendant step finds the node with or without the
      // dropped elements.
      if(a->getType() != QueryPathNode::CHILD) continue;
      for(const QueryPathNode *e : entry->steps) {
        QueryPathNode::Type et = e->getType();
        // Such a step can keep an element of any name for its attributes, so there is no name to
        // compare.
        if(et == QueryPathNode::DESCENDANT_ATTR) {
          restore = true;
        }
        else if(et == QueryPathNode::CHILD || et == QueryPathNode::DESCENDANT) {
          bool names = a->isWildcardName() || e->isWildcardName() ||
                       XPath2Utils::equals(a->getName(), e->getName());
          bool uris = a->isWildcardURI() || e->isWildcardURI() ||
                      XPath2Utils::equals(a->getURI(), e->getURI());
          // Take r/x/b, with r holding child b and descendant b, and x held back. The names agree,
          // so x is sent and b does not pass for a child of r. Had r held child a instead, x would
          // stay out and b would be sent directly inside r.
          restore = names && uris;
        }
        if(restore) break;
      }
      if(restore) break;
    }
    // A restored entry matched no step and so holds no child steps, which ends the loop on its
    // next round. In r/x/y/b only x is restored; y stays dropped.
    if(!restore) break;

    // The entry just above the ancestor, towards `entry`.
    --s;
    (*s)->sendStart(next_);
  }
}

void QueryPathTreeFilter::startDocumentEvent(const XMLCh *documentURI, const XMLCh *encoding)
{
  StackEntry *parent = stack_.back();
  StackEntry *entry = new StackEntry();
  stack_.push_back(entry);

  for(const QueryPathNode *step : parent->steps) {
    switch(step->getType()) {
    case QueryPathNode::ROOT:
      entry->addChildren(step);
      break;
    // A document met below the root is treated as a child node without a name, so only the node
    // type of the step is tested.
    case QueryPathNode::CHILD:
      if(step->isWildcardNodeType())
        entry->addChildren(step);
      break;
    case QueryPathNode::DESCENDANT:
      entry->addPath(step);
      if(step->isWildcardNodeType())
        entry->addChildren(step);
      break;
    case QueryPathNode::DESCENDANT_ATTR:
      entry->addPath(step);
      break;
    default:
      break;
    }
  }

  // Set whatever the steps say: a document is never held back.
  entry->sent = true;
  next_->startDocumentEvent(documentURI, encoding);
}

void QueryPathTreeFilter::endDocumentEvent()
{
  // An end without a start is the producer's error; the bottom entry stays.
  if(stack_.size() < 2) {
    next_->endDocumentEvent();
    return;
  }
  StackEntry *entry = stack_.back();
  if(entry->sent)
    next_->endDocumentEvent();
  stack_.pop_back();
  delete entry;
}

void QueryPathTreeFilter::startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname)
{
  // Points to the entry, not into the vector, so it stays valid when the push below makes the
  // vector grow.
  StackEntry *parent = stack_.back();
  StackEntry *entry = new StackEntry();
  stack_.push_back(entry);

  for(const QueryPathNode *step : parent->steps) {
    switch(step->getType()) {
    case QueryPathNode::CHILD:
      if(acceptsName(step, uri, localname)) {
        entry->sent = true;
        entry->addChildren(step);
      }
      break;
    case QueryPathNode::DESCENDANT:
      // Carried down whether or not this element matches, since deeper ones may. For descendant b
      // with a child step c, a b element gets both: the first finds nested b elements, the second
      // its c children.
      entry->addPath(step);
      if(acceptsName(step, uri, localname)) {
        entry->sent = true;
        entry->addChildren(step);
      }
      break;
    case QueryPathNode::DESCENDANT_ATTR:
      entry->addPath(step);
      break;
    default:
      break;
    }
  }

  if(entry->sent) {
    Stack::reverse_iterator s = stack_.rbegin();
    // The check has to start at the parent. The new entry is already marked as sent, so a search
    // from it would stop there and restore nothing.
    ++s;
    assert(*s == parent);
    checkAncestors(s);
    next_->startElementEvent(prefix, uri, localname);
  }
  else {
    // The start may be sent long after this call has returned, so the names are copied.
    entry->prefix.set(prefix == 0 ? u"" : prefix);
    entry->uri.set(uri == 0 ? u"" : uri);
    entry->localname.set(localname == 0 ? u"" : localname);
  }
}

void QueryPathTreeFilter::endElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                                          const XMLCh *typeURI, const XMLCh *typeName)
{
  if(stack_.size() < 2) {
    next_->endElementEvent(prefix, uri, localname, typeURI, typeName);
    return;
  }
  StackEntry *entry = stack_.back();
  if(entry->sent)
    next_->endElementEvent(prefix, uri, localname, typeURI, typeName);
  stack_.pop_back();
  delete entry;
}

bool QueryPathTreeFilter::contentPasses()
{
  // The entry itself need not have been sent. With only a descendant step for text, the text in
  // r/x passes while x stays out, and so lands directly in r.
  if(!stack_.back()->wantsContent) return false;
  checkAncestors(stack_.rbegin());
  return true;
}

void QueryPathTreeFilter::piEvent(const XMLCh *target, const XMLCh *value)
{
  if(contentPasses())
    next_->piEvent(target, value);
}

void QueryPathTreeFilter::textEvent(const XMLCh *value, unsigned int length)
{
  if(contentPasses())
    next_->textEvent(value, length);
}

void QueryPathTreeFilter::textEvent(const XMLCh *value)
{
  if(contentPasses())
    next_->textEvent(value);
}

void QueryPathTreeFilter::commentEvent(const XMLCh *value)
{
  if(contentPasses())
    next_->commentEvent(value);
}

void QueryPathTreeFilter::attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                                         const XMLCh *value, const XMLCh *typeURI, const XMLCh *typeName)
{
  StackEntry *entry = stack_.back();
  // A kept element keeps its xsi:nil: whether the element is nilled, and
  // so its typed value, rests on it.
  if(entry->sent && XPath2Utils::equals(localname, SchemaSymbols::fgATT_NILL) &&
     XPath2Utils::equals(uri, SchemaSymbols::fgURI_XSI)) {
    next_->attributeEvent(prefix, uri, localname, value, typeURI, typeName);
    return;
  }
  // The xsi:nil of a held-back element gets this far and is treated like any other attribute: it
  // does not bring its element back by itself.
  if(!entry->wantsAttributes) return;

  bool wanted = false;
  for(const QueryPathNode *step : entry->steps) {
    QueryPathNode::Type t = step->getType();
    // Child and descendant steps share this list, so the type is tested first; otherwise a child
    // step b would let an attribute b through.
    if((t == QueryPathNode::ATTRIBUTE || t == QueryPathNode::DESCENDANT_ATTR) &&
       acceptsName(step, uri, localname)) {
      wanted = true;
      break;
    }
  }
  if(!wanted) return;

  // The start has to go out first, or the attribute would land on the nearest element already
  // sent.
  if(!entry->sent)
    entry->sendStart(next_);
  next_->attributeEvent(prefix, uri, localname, value, typeURI, typeName);
}

void QueryPathTreeFilter::namespaceEvent(const XMLCh *prefix, const XMLCh *uri)
{
  StackEntry *entry = stack_.back();
  // No step is consulted: a declaration passes and brings its element with it, even where the
  // paths select nothing.
  if(!entry->sent)
    entry->sendStart(next_);
  next_->namespaceEvent(prefix, uri);
}
