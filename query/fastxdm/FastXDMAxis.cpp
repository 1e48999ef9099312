// The FastXDM axis iterators: record walks over a finished document.
#include "fastxdm/FastXDMAxis.hpp"

#include <xercesc/util/XMLUni.hpp>

#include "context/DynamicContext.hpp"

// Walks a finished document as a flat run of records in document order, where a record's level
// gives its depth, so the axes work by pointer steps and level comparisons. The shared next()
// pulls candidates from a subclass's nextNode(), applies the node test and wraps a passing record
// in a node item. Position is kept in the iterator between calls, and a null position means the
// walk is over. The attribute and namespace iterators follow the same pull pattern over their own
// records, and the two ancestor-or-self iterators that start from such nodes share one climbing
// helper.
XERCES_CPP_NAMESPACE_USE

typedef FastXDMDocument::Node Record;

// The counter starts at 1, so the first candidate brings it to 0 and is checked. It is then reset
// to 256, which puts the later checks at candidates 257, 513 and so on.
FastXDMAxis::FastXDMAxis(const LocationInfo *location, const FastXDMDocument::Ptr &document, const Record *node,
                         const NodeTest *nodeTest)
  : ResultImpl(location), document_(document), node_(node), nodeTest_(nodeTest), filter_(nodeTest),
    untilInterruptTest_(1)
{
}

Item::Ptr FastXDMAxis::next(DynamicContext *context)
{
  // When the filter can decide from the record, failing candidates cost no item: only the record
  // that passes is wrapped.
  if(filter_.answersFromRecord()) {
    const Record *passed = nextPassing(context);
    return passed == 0 ? Item::Ptr() : Item::Ptr(new FastXDMNodeImpl(document_, passed));
  }
  for(;;) {
    const Record *candidate = nextNode();
    if(candidate == 0) return 0;
    if(--untilInterruptTest_ == 0) {
      untilInterruptTest_ = INTERRUPT_EVERY;
      context->testInterrupt();
    }
    // Here the test needs more than the record, so filterNodeRecord does the testing and hands
    // back a null item for a rejected candidate, which keeps the loop going.
    Item::Ptr item = filterNodeRecord(document_, candidate, nodeTest_, context);
    if(item.notNull()) return item;
  }
}

const Record *FastXDMAxis::nextPassing(DynamicContext *context)
{
  // The first candidate is checked, so that a walk of one record still
  // notices an interruption.
  const FastXDMDocument &document = *document_.get();
  for(;;) {
    const Record *candidate = nextNode();
    if(candidate == 0) return 0;
    if(--untilInterruptTest_ == 0) {
      untilInterruptTest_ = INTERRUPT_EVERY;
      context->testInterrupt();
    }
    if(filter_.passes(document, candidate)) return candidate;
  }
}

const Record *FastXDMChildAxis::nextNode()
{
  if(node_ == 0) return 0;
  if(firstCall_) {
    firstCall_ = false;
    const Record *first = node_ + 1;
    // Records are in document order, so a first child, if there is one, directly follows its
    // parent. With the node at level 2, a next record at level 3 is its child; one at level 2 or
    // less means there are no children.
    node_ = first->level > node_->level ? first : 0;
  }
  else
    node_ = document_->nextSibling(node_);
  return node_;
}

// The cursor starts one past the node because the start record is delivered separately, through
// self_.
FastXDMDescendantAxis::FastXDMDescendantAxis(const LocationInfo *location, const FastXDMDocument::Ptr &document,
                                             const Record *node, const NodeTest *nodeTest, bool self)
  : FastXDMAxis(location, document, node, nodeTest), startLevel_(node->level), self_(self), cursor_(node + 1)
{
}

const Record *FastXDMDescendantAxis::nextNode()
{
  if(self_) {
    self_ = false;
    return node_;
  }
  if(cursor_ == 0) return 0;
  // The terminator's level 0 ends every walk.
  if(cursor_->level <= startLevel_) return cursor_ = 0;
  // The cursor moves on before the record is tested, so the next call resumes after it. Since the
  // subtree is contiguous, this visits descendants in document order without any stack.
  return cursor_++;
}

const Record *FastXDMDescendantAxis::nextPassing(DynamicContext *context)
{
  const FastXDMDocument &document = *document_.get();
  // The start record lies outside the range scanned below, so it is tested here. If it fails,
  // control falls through to the descendants.
  if(self_) {
    self_ = false;
    context->testInterrupt();
    if(filter_.passes(document, node_)) return node_;
  }
  while(cursor_ != 0) {
    // The scan is bounded by 256 * 16 = 4096. A null result with the cursor still set means only
    // that this stretch ended without a match, so the loop checks for an interruption and scans
    // on; a null cursor ends the walk.
    const Record *found = filter_.scanDeeper(document, cursor_, startLevel_, INTERRUPT_EVERY * 16);
    if(found != 0) return found;
    if(cursor_ != 0) context->testInterrupt();
  }
  return 0;
}

const Record *FastXDMAncestorAxis::nextNode()
{
  // Moving up before returning keeps the start node out of the result. Once null, the position
  // stays null on further calls.
  if(node_ != 0) node_ = document_->getParent(node_);
  return node_;
}

const Record *FastXDMAncestorOrSelfAxis::nextNode()
{
  if(firstCall_)
    firstCall_ = false;
  else if(node_ != 0)
    node_ = document_->getParent(node_);
  return node_;
}

const Record *FastXDMParentAxis::nextNode()
{
  if(node_ == 0) return 0;
  const Record *parent = document_->getParent(node_);
  // Clearing the position limits the axis to one candidate: if the test rejects the parent, the
  // next request ends the walk.
  node_ = 0;
  return parent;
}

const Record *FastXDMFollowingSiblingAxis::nextNode()
{
  if(node_ != 0) node_ = document_->nextSibling(node_);
  return node_;
}

const Record *FastXDMPrecedingSiblingAxis::nextNode()
{
  // A root has no siblings; every other record has its parent before it.
  if(node_ == 0 || node_->level == 0) return node_ = 0;
  // Steps back over the subtrees of earlier siblings. From level 2, preceding records at levels 3
  // and 4 are skipped; a level 2 record is the nearest preceding sibling, while level 1 is the
  // parent and ends the walk.
  const Record *r = node_ - 1;
  while(r->level > startLevel_) --r;
  node_ = r->level < startLevel_ ? 0 : r;
  return node_;
}

FastXDMFollowingAxis::FastXDMFollowingAxis(const LocationInfo *location, const FastXDMDocument::Ptr &document,
                                           const Record *node, const NodeTest *nodeTest)
  : FastXDMAxis(location, document, node, nodeTest), firstCall_(true)
{
}

// With firstCall_ false the walk does not skip the owner's subtree: the owner's children come
// after its attributes in document order, so they belong to the following axis.
FastXDMFollowingAxis::FastXDMFollowingAxis(const LocationInfo *location, const FastXDMDocument::Ptr &document,
                                           const FastXDMDocument::Attribute *attribute, const NodeTest *nodeTest)
  : FastXDMAxis(location, document, document->owner(attribute), nodeTest), firstCall_(false)
{
}

// A parentless namespace node gives a null start record, which makes nextNode() end at once.
FastXDMFollowingAxis::FastXDMFollowingAxis(const LocationInfo *location, const FastXDMDocument::Ptr &document,
                                           const FastXDMNamespaceNodeImpl *ns, const NodeTest *nodeTest)
  : FastXDMAxis(location, document, ns->getOwner().isNull() ? 0 : ns->getOwner()->getNode(), nodeTest),
    firstCall_(false)
{
}

const Record *FastXDMFollowingAxis::nextNode()
{
  if(node_ == 0) return 0;
  const Record *next;
  if(firstCall_) {
    // Past the start node's subtree.
    firstCall_ = false;
    next = document_->nextSibling(node_);
    // A last sibling has nothing to jump to, so the rest of its subtree is passed record by record
    // until the level is no deeper than the start. The terminator has level 0, so this loop stops
    // there at the latest.
    if(next == 0) {
      next = node_ + 1;
      while(next->level > node_->level) ++next;
    }
  }
  else
    next = node_ + 1;
  node_ = next->kind == FastXDMDocument::KIND_END ? 0 : next;
  return node_;
}

const Record *FastXDMPrecedingAxis::nextNode()
{
  while(node_ != 0 && node_->level != 0) {
    node_ = node_ - 1;
    // From level 3, ancestorLevel_ is 2. Going backwards, records at level 3 or deeper are
    // delivered; the first at level 2 is the parent, so it is skipped and the mark drops to 1. A
    // later record at level 2 is then a preceding sibling of the parent and is delivered.
    if(node_->level != ancestorLevel_) return node_;
    // An ancestor: never part of the axis.
    ancestorLevel_ = node_->level - 1;
  }
  return node_ = 0;
}

const Record *FastXDMSelfAxis::nextNode()
{
  const Record *result = node_;
  node_ = 0;
  return result;
}

FastXDMAttributeAxis::FastXDMAttributeAxis(const LocationInfo *location, const FastXDMDocument::Ptr &document,
                                           const Record *element, const NodeTest *nodeTest)
  : ResultImpl(location), document_(document), element_(element),
    nextAttribute_(document->firstAttribute(element)), nodeTest_(nodeTest)
{
}

Item::Ptr FastXDMAttributeAxis::next(DynamicContext *context)
{
  // The sentinel's null owner ends the last run.
  while(nextAttribute_ != 0 && document_->owns(element_, nextAttribute_)) {
    context->testInterrupt();
    // An element's attributes form one contiguous run, so stepping the pointer is enough until
    // owns() reports another owner.
    const FastXDMDocument::Attribute *attr = nextAttribute_++;
    Item::Ptr item = filterAttributeRecord(document_, attr, nodeTest_, context);
    if(item.notNull()) return item;
  }
  nextAttribute_ = 0;
  return 0;
}

// parent_ stays on the starting element, which owns the nodes made, while element_ climbs through
// the ancestors to collect their bindings.
FastXDMNamespaceAxis::FastXDMNamespaceAxis(const LocationInfo *location, const FastXDMNodeImpl::Ptr &node,
                                           const NodeTest *nodeTest)
  : ResultImpl(location), parent_(node), document_(node->getDocument()), element_(node->getNode()), nextAttribute_(0), nextNamespace_(0),
    order_(0), nodeTest_(nodeTest), state_(0)
{
}

// The prefix is recorded before the URI is looked at, so even a null URI hides an outer binding of
// that prefix. order_ grows for each node made, also when the node test later rejects it, so a
// binding keeps the same position whatever test is used.
Node::Ptr FastXDMNamespaceAxis::makeIfNew(const XMLCh *prefix, const XMLCh *uri, const DynamicContext *)
{
  // The xml binding is always in scope and comes last, once, whether or
  // not a document declares it.
  if(!seenPrefixes_.insert(prefix).second || uri == 0 || XPath2Utils::equals(prefix, XMLUni::fgXMLString)) return 0;
  return new FastXDMNamespaceNodeImpl(parent_, prefix, uri, order_++);
}

Item::Ptr FastXDMNamespaceAxis::next(DynamicContext *context)
{
  for(;;) {
    Node::Ptr made;
    // For each element the states run through its own name (0), its attribute names (1) and its
    // namespace records (2), then return to 0 for a parent element. Otherwise state 3 makes the
    // xml binding and state 4 ends the walk. A step may make nothing, in which case the loop
    // simply goes on.
    switch(state_) {
    case 0:
      made = makeIfNew(document().name(element_).prefix, document().name(element_).uri, context);
      nextAttribute_ = document().firstAttribute(element_);
      state_ = 1;
      break;
    case 1:
      if(nextAttribute_ != 0 && document().owns(element_, nextAttribute_)) {
        const FastXDMDocument::Name &attr = document().name(nextAttribute_++);
        // Only a namespaced name implies a binding of its prefix.
        if(attr.uri != 0) made = makeIfNew(attr.prefix, attr.uri, context);
      }
      else {
        nextNamespace_ = document().firstNamespace(element_);
        state_ = 2;
      }
      break;
    case 2:
      if(nextNamespace_ != 0 && document().owns(element_, nextNamespace_)) {
        const FastXDMDocument::Name &ns = document().name(nextNamespace_++);
        // An undeclaration records its prefix, hiding outer bindings.
        made = makeIfNew(ns.prefix, ns.uri, context);
      }
      else {
        element_ = document().getParent(element_);
        state_ = element_ != 0 && element_->kind == FastXDMDocument::KIND_ELEMENT ? 0 : 3;
      }
      break;
    case 3:
      made = new FastXDMNamespaceNodeImpl(parent_, XMLUni::fgXMLString, XMLUni::fgXMLURIName, order_++);
      parent_ = 0;
      state_ = 4;
      break;
    default:
      return 0;
    }
    if(made.notNull() && filterNamespaceNode(made, nodeTest_, context)) return made;
  }
}

Item::Ptr fastxdmNextAncestor(const FastXDMDocument::Ptr &document, const Record *&node, const NodeTest *test,
                              DynamicContext *context)
{
  while(node != 0) {
    const Record *candidate = node;
    // node is the caller's own cursor and moves up before the test, so the next call resumes at
    // the parent of the item returned.
    node = document->getParent(node);
    Item::Ptr item = filterNodeRecord(document, candidate, test, context);
    if(item.notNull()) return item;
  }
  return 0;
}

FastXDMAttributeAncestorOrSelfAxis::FastXDMAttributeAncestorOrSelfAxis(const LocationInfo *location,
                                                                       const FastXDMDocument::Ptr &document,
                                                                       const FastXDMDocument::Attribute *attribute,
                                                                       const NodeTest *nodeTest)
  : ResultImpl(location), document_(document), attribute_(attribute), node_(document->owner(attribute)),
    nodeTest_(nodeTest)
{
}

Item::Ptr FastXDMAttributeAncestorOrSelfAxis::next(DynamicContext *context)
{
  if(attribute_ != 0) {
    const FastXDMDocument::Attribute *attr = attribute_;
    // Cleared before testing, so the attribute is tried once; if it is rejected, the same call
    // goes on to the owner element.
    attribute_ = 0;
    Item::Ptr item = filterAttributeRecord(document_, attr, nodeTest_, context);
    if(item.notNull()) return item;
  }
  return fastxdmNextAncestor(document_, node_, nodeTest_, context);
}

// The namespace node must have an owner, since the owner is dereferenced here for both the
// document and the first record to climb from.
FastXDMNamespaceAncestorOrSelfAxis::FastXDMNamespaceAncestorOrSelfAxis(const LocationInfo *location,
                                                                       const FastXDMNamespaceNodeImpl::Ptr &ns,
                                                                       const NodeTest *nodeTest)
  : ResultImpl(location), self_(ns), document_(ns->getOwner()->getDocument()), node_(ns->getOwner()->getNode()),
    nodeTest_(nodeTest)
{
}

Item::Ptr FastXDMNamespaceAncestorOrSelfAxis::next(DynamicContext *context)
{
  if(self_.notNull()) {
    Node::Ptr self = self_;
    self_ = 0;
    if(filterNamespaceNode(self, nodeTest_, context)) return self;
  }
  return fastxdmNextAncestor(document_, node_, nodeTest_, context);
}
