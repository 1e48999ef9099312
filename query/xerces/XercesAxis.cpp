// The Xerces DOM axes: the shared node test, the flattened navigation and
// the walk of each axis.
#include "xerces/XercesAxis.hpp"

#include <algorithm>

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/util/XMLUniDefs.hpp>

#include "axis/NodeTest.hpp"
#include "context/DynamicContext.hpp"
#include "dom-api/XPathNamespaceImpl.hpp"
#include "schema/SequenceType.hpp"
#include "memory/XPath2NSUtils.hpp"
#include "memory/XPath2Utils.hpp"
#include "xerces/XercesNodeIndex.hpp"
#include "xerces/XercesReadAhead.hpp"

// Walks the DOM from a context node along one XPath axis and gives the nodes that pass the node
// test. The plain axes supply raw nodes through nextNode, and Axis::next filters them and makes
// the items; their sibling, child and parent helpers hide entity references and document types.
// The indexed classes replace that walk with ranges of positions in a XercesNodeIndex, where a
// node's subtree runs from its own position up to, but not including, its end. Their factories
// return null when the index cannot answer, and IndexedStepsResult carries out a whole chain of
// steps in this way.
XERCES_CPP_NAMESPACE_USE

namespace {

// Null gives false, so the result of a parent or sibling lookup can be tested directly.
bool isType(const DOMNode *n, DOMNode::NodeType t) { return n != 0 && n->getNodeType() == t; }

bool isAttrOrNs(const DOMNode *n)
{
  return isType(n, DOMNode::ATTRIBUTE_NODE) || isType(n, XPathNamespaceImpl::NODE_TYPE);
}

// The next sibling in the raw DOM, climbing out of entity references.
const DOMNode *rawNextSibling(const DOMNode *n)
{
  const DOMNode *next = n->getNextSibling();
  // Only an entity reference is climbed out of. For `<a>&e;<b/></a>`, the last node inside the
  // reference has no sibling, so the search goes on from the reference and finds b. At an element
  // or a missing parent it stops.
  while(next == 0) {
    n = XPath2NSUtils::getParent(n);
    if(!isType(n, DOMNode::ENTITY_REFERENCE_NODE)) return 0;
    next = n->getNextSibling();
  }
  return next;
}

const DOMNode *rawPreviousSibling(const DOMNode *n)
{
  const DOMNode *prev = n->getPreviousSibling();
  while(prev == 0) {
    n = XPath2NSUtils::getParent(n);
    if(!isType(n, DOMNode::ENTITY_REFERENCE_NODE)) return 0;
    prev = n->getPreviousSibling();
  }
  return prev;
}

// Settles a candidate child: enters entity references that have content,
// passes over empty ones and document types, in the given direction.
const DOMNode *settle(const DOMNode *n, bool forward)
{
  // Each turn moves on in the one direction, into a reference or past a node, so the loop ends.
  // Passing over an empty reference may itself climb out of an enclosing one.
  while(n != 0) {
    if(isType(n, DOMNode::ENTITY_REFERENCE_NODE) && n->hasChildNodes())
      n = forward ? n->getFirstChild() : n->getLastChild();
    else if(isType(n, DOMNode::ENTITY_REFERENCE_NODE) || isType(n, DOMNode::DOCUMENT_TYPE_NODE))
      n = forward ? rawNextSibling(n) : rawPreviousSibling(n);
    else
      return n;
  }
  return 0;
}

// The two halves are independent: `p:*` checks only the namespace and `*:n` only the local name.
bool nameTest(const XMLCh *name, const XMLCh *uri, const NodeTest *test)
{
  return (test->getNameWildcard() || XPath2Utils::equals(name, test->getNodeName())) &&
         (test->getNamespaceWildcard() || XPath2Utils::equals(uri, test->getNodeUri()));
}

// The kind is compared by address, not by text, so a test must hold the very constants of Node.
// Under a type wildcard a leaf passes unless the test asks for nodes that can have children.
bool leafKind(const NodeTest *test, const XMLCh *kind)
{
  if(test->getTypeWildcard()) return !test->getHasChildren();
  return test->getNodeType() == kind;
}

bool bothWildcards(const NodeTest *test) { return test->getNameWildcard() && test->getNamespaceWildcard(); }

bool isNamespaceDeclaration(const XMLCh *name)
{
  // "xmlns" and "xmlns:p" are declarations, "xmlnsx" is an ordinary name. Reading name[5] stays in
  // bounds, since startsWith has found five characters and the terminator may be the sixth.
  return XPath2Utils::equals(name, XMLUni::fgXMLNSString) ||
         (XMLString::startsWith(name, XMLUni::fgXMLNSString) && name[5] == chColon);
}

} // namespace

Axis::Axis(const LocationInfo *info, const DOMNode *contextNode, const Node *nodeObj, const NodeTest *nodeTest,
           const AxisNodeFactory *factory)
  : ResultImpl(info), nodeObj_(nodeObj), factory_(factory), contextNode_(contextNode), nodeTest_(nodeTest),
    firstCall_(true)
{
}

// Works on the raw node, so that no item is made for a rejected one. Needs a node test that is not
// null and has no item type; next deals with both cases before it calls here.
bool Axis::passes(const DOMNode *node) const
{
  const NodeTest *t = nodeTest_;
  switch(node->getNodeType()) {
  case DOMNode::ELEMENT_NODE:
    return (t->getTypeWildcard() || t->getNodeType() == Node::element_string) &&
           nameTest(getLocalName(node), node->getNamespaceURI(), t);
  // A document has no name, so it passes only a test that leaves both halves of the name open.
  case DOMNode::DOCUMENT_NODE:
    return (t->getTypeWildcard() || t->getNodeType() == Node::document_string) && bothWildcards(t);
  case DOMNode::ATTRIBUTE_NODE:
    return leafKind(t, Node::attribute_string) && nameTest(getLocalName(node), node->getNamespaceURI(), t);
  // CDATA sections count as text.
  case DOMNode::TEXT_NODE:
  case DOMNode::CDATA_SECTION_NODE:
    return leafKind(t, Node::text_string) && bothWildcards(t);
  case DOMNode::COMMENT_NODE:
    return leafKind(t, Node::comment_string) && bothWildcards(t);
  // A processing instruction is tested by its target alone; a test that fixes a namespace cannot
  // match it.
  case DOMNode::PROCESSING_INSTRUCTION_NODE:
    return leafKind(t, Node::processing_instruction_string) &&
           (t->getNameWildcard() || XPath2Utils::equals(node->getNodeName(), t->getNodeName())) &&
           t->getNamespaceWildcard();
  // The name of a namespace node is its prefix, and it has no namespace of its own.
  case XPathNamespaceImpl::NODE_TYPE:
    return leafKind(t, Node::namespace_string) &&
           (t->getNameWildcard() || XPath2Utils::equals(node->getPrefix(), t->getNodeName())) &&
           (t->getNamespaceWildcard() || XPath2Utils::equals(t->getNodeUri(), 0));
  default:
    return false;
  }
}

Item::Ptr Axis::next(DynamicContext *context)
{
  for(;;) {
    const DOMNode *node = nextNode(context);
    if(node == 0) return 0;
    // Tested for rejected nodes as well, so that a long walk without a match can still be
    // interrupted.
    context->testInterrupt();
    if(nodeTest_ == 0) return factory_->createNode(node, context);
    if(nodeTest_->getItemType() != 0) {
      // An item type can only be matched against a finished item, so here the item is made first
      // and dropped if it does not match.
      Node::Ptr item = factory_->createNode(node, context);
      if(nodeTest_->getItemType()->matches(item, context)) return item;
      continue;
    }
    if(passes(node)) return factory_->createNode(node, context);
  }
}

const XMLCh *Axis::getLocalName(const DOMNode *node)
{
  // The DOM gives a null local name to nodes created without namespace support, and these are
  // known by their node name.
  const XMLCh *name = node->getLocalName();
  return name != 0 ? name : node->getNodeName();
}

// The upward counterpart of settle: entity references are skipped, so a node found inside one
// below `a` has `a` as its parent and both directions agree.
const DOMNode *Axis::getParent(const DOMNode *node)
{
  const DOMNode *parent = XPath2NSUtils::getParent(node);
  while(isType(parent, DOMNode::ENTITY_REFERENCE_NODE)) parent = parent->getParentNode();
  return parent;
}

const DOMNode *Axis::getFirstChild(const DOMNode *node)
{
  // In the DOM an attribute has text children, but in the XPath data model neither attributes nor
  // namespace nodes have any.
  if(isAttrOrNs(node)) return 0;
  return settle(node->getFirstChild(), true);
}

const DOMNode *Axis::getLastChild(const DOMNode *node)
{
  if(isAttrOrNs(node)) return 0;
  return settle(node->getLastChild(), false);
}

// Siblings enter entity references as first children do, so that no
// entity reference is ever yielded as a node of its own.
const DOMNode *Axis::getNextSibling(const DOMNode *node)
{
  return settle(rawNextSibling(node), true);
}

const DOMNode *Axis::getPreviousSibling(const DOMNode *node)
{
  return settle(rawPreviousSibling(node), false);
}

const DOMNode *XercesSelfAxis::nextNode(DynamicContext *)
{
  if(!firstCall_) return 0;
  firstCall_ = false;
  return contextNode_;
}

const DOMNode *ParentAxis::nextNode(DynamicContext *)
{
  if(!firstCall_) return 0;
  firstCall_ = false;
  return getParent(contextNode_);
}

// Nearest ancestor first. Once current_ is null it stays null, so further calls at the end are
// harmless.
const DOMNode *AncestorAxis::nextNode(DynamicContext *)
{
  if(firstCall_) {
    firstCall_ = false;
    current_ = getParent(contextNode_);
  }
  else if(current_ != 0)
    current_ = getParent(current_);
  return current_;
}

const DOMNode *AncestorOrSelfAxis::nextNode(DynamicContext *)
{
  if(firstCall_) {
    firstCall_ = false;
    current_ = contextNode_;
  }
  else if(current_ != 0)
    current_ = getParent(current_);
  return current_;
}

const DOMNode *ChildAxis::nextNode(DynamicContext *)
{
  if(firstCall_) {
    firstCall_ = false;
    current_ = getFirstChild(contextNode_);
  }
  else if(current_ != 0)
    current_ = getNextSibling(current_);
  return current_;
}

const DOMNode *FollowingSiblingAxis::nextNode(DynamicContext *)
{
  if(firstCall_) {
    firstCall_ = false;
    // Attributes and namespace nodes have no siblings in XPath.
    current_ = isAttrOrNs(contextNode_) ? 0 : getNextSibling(contextNode_);
  }
  else if(current_ != 0)
    current_ = getNextSibling(current_);
  return current_;
}

const DOMNode *PrecedingSiblingAxis::nextNode(DynamicContext *)
{
  if(firstCall_) {
    firstCall_ = false;
    current_ = isAttrOrNs(contextNode_) ? 0 : getPreviousSibling(contextNode_);
  }
  else if(current_ != 0)
    current_ = getPreviousSibling(current_);
  return current_;
}

DescendantWalkAxis::DescendantWalkAxis(const LocationInfo *info, const DOMNode *contextNode, const Node *nodeObj,
                                       const NodeTest *nodeTest, const AxisNodeFactory *factory, bool self)
  : Axis(info, contextNode, nodeObj, nodeTest, factory), current_(0), self_(self)
{
}

// A pre-order walk of the raw DOM below the context node: entity
// references are entered but not given, document types neither, and
// attributes and namespace nodes have no children here.
const DOMNode *DescendantWalkAxis::nextNode(DynamicContext *)
{
  // With self_ the context node is given on the first call, and the next call goes on from it
  // below.
  if(firstCall_) {
    firstCall_ = false;
    current_ = contextNode_;
    if(self_) return current_;
  }
  while(current_ != 0) {
    const DOMNode *child = 0;
    if(!isAttrOrNs(current_) && !isType(current_, DOMNode::DOCUMENT_TYPE_NODE)) child = current_->getFirstChild();
    if(child != 0) {
      // open_ holds the nodes entered and not yet left, the context node at the bottom. For
      // a(b(c), d) from a: b is given with [a] open and c with [a, b]; c has no sibling, so b is
      // popped and its sibling d follows with [a] open.
      open_.push_back(current_);
      current_ = child;
    }
    else {
      for(;;) {
        // The context node's own siblings are not its descendants.
        if(open_.empty()) {
          current_ = 0;
          return 0;
        }
        if(const DOMNode *sibling = current_->getNextSibling()) {
          current_ = sibling;
          break;
        }
        // Back to the parent, to look for its next sibling. Its children are finished, so they
        // must not be entered again.
        current_ = open_.back();
        open_.pop_back();
      }
    }
    // A skipped node stays in current_, and the next turn goes on from it: into an entity
    // reference, past a document type.
    if(!isType(current_, DOMNode::ENTITY_REFERENCE_NODE) && !isType(current_, DOMNode::DOCUMENT_TYPE_NODE))
      return current_;
  }
  return 0;
}

// Positions come from one of two sources: the list from next_ to last_, or the range from
// position_ to end_ filtered by name_ and kind_. Both start empty, so an axis left as built gives
// nothing.
IndexedAxis::IndexedAxis(const LocationInfo *info, const DOMNode *contextNode, const Node *nodeObj,
                         const NodeTest *nodeTest, const AxisNodeFactory *factory,
                         const std::shared_ptr<const XercesNodeIndex> &index)
  : Axis(info, contextNode, nodeObj, nodeTest, factory), index_(index), children_(false), next_(0), last_(0),
    nextNode_(0), position_(0), end_(0), name_(XercesNodeIndex::NONE), kind_(0)
{
}

// Puts the node test in terms of the index. False means that the index cannot answer it, as for
// `p:*`, an item type or a processing instruction. `none` means that it can and the answer is
// empty, because no element has the name. The name is then NONE, which elsewhere stands for no
// restriction, so callers must look at `none` before they use it.
bool IndexedAxis::terms(const NodeTest *nodeTest, const XercesNodeIndex &index, uint32_t &name, int &kind,
                        bool &none)
{
  name = XercesNodeIndex::NONE;
  kind = 0;
  none = false;
  if(nodeTest == 0) return true;
  if(nodeTest->getItemType() != 0) return false;
  const bool wildcards = bothWildcards(nodeTest);
  if(nodeTest->getTypeWildcard()) return wildcards && !nodeTest->getHasChildren();
  if(nodeTest->getNodeType() == Node::element_string) {
    kind = DOMNode::ELEMENT_NODE;
    if(!wildcards) {
      if(nodeTest->getNameWildcard() || nodeTest->getNamespaceWildcard()) return false;
      name = index.name(nodeTest->getNodeUri(), nodeTest->getNodeName());
      none = name == XercesNodeIndex::NONE;
    }
    return true;
  }
  if(nodeTest->getNodeType() == Node::text_string && wildcards)
    kind = DOMNode::TEXT_NODE;
  else if(nodeTest->getNodeType() == Node::comment_string && wildcards)
    kind = DOMNode::COMMENT_NODE;
  else
    return false;
  return true;
}

Axis *IndexedAxis::make(Walk walk, const LocationInfo *info, const DOMNode *contextNode, const Node *nodeObj,
                        const NodeTest *nodeTest, const AxisNodeFactory *factory,
                        const std::shared_ptr<const XercesNodeIndex> &index, uint32_t place)
{
  if(index == nullptr) return 0;
  // The caller's place saves a lookup; when it is given it must be the position of contextNode, as
  // it is not checked here.
  const XercesNodeIndex::Position p = place != XercesNodeIndex::NONE ? place : index->position(contextNode);
  if(p == XercesNodeIndex::NONE) return 0;
  // What the test asks, in the terms of the index.
  XercesNodeIndex::Position name;
  int kind;
  bool none;
  if(!terms(nodeTest, *index, name, kind, none)) return 0;
  // No element of the tree has the name.
  if(none) return new IndexedAxis(info, contextNode, nodeObj, nodeTest, factory, index);
  IndexedAxis *axis = new IndexedAxis(info, contextNode, nodeObj, nodeTest, factory, index);
  // The subtree without its root starts at p + 1. With a at 0, its child b at 1, c below b at 2
  // and d, the second child of a, at 3, end(0) is 4 and end(1) is 3.
  const XercesNodeIndex::Position from = walk == DESCENDANTS_OR_SELF ? p : p + 1, end = index->end(p);
  // The list of a name holds elements of every depth, so it serves the descendant walks only;
  // children are found by stepping over subtrees.
  if(walk != CHILDREN && name != XercesNodeIndex::NONE) {
    const std::vector<XercesNodeIndex::Position> &list = index->elements(name);
    // The list ascends, so the subtree is one stretch of it. For a list of 2, 5, 9, 14 and a
    // subtree from 5 to an end of 10, the stretch is 5 and 9.
    axis->next_ = std::lower_bound(list.data(), list.data() + list.size(), from);
    axis->last_ = std::lower_bound(axis->next_, list.data() + list.size(), end);
    // The node list runs parallel to the positions, so this pointer moves in step with next_ and
    // saves a lookup for each node.
    axis->nextNode_ = index->elementNodes(name).data() + (axis->next_ - list.data());
    return axis;
  }
  axis->children_ = walk == CHILDREN;
  axis->position_ = from;
  axis->end_ = end;
  axis->name_ = name;
  axis->kind_ = kind;
  return axis;
}

Axis *IndexedAxis::makeByAttribute(const LocationInfo *info, const DOMNode *contextNode, const Node *nodeObj,
                                   const NodeTest *nodeTest, const AxisNodeFactory *factory,
                                   const std::shared_ptr<const XercesNodeIndex> &index, uint32_t place,
                                   const NodeTest *attribute, const XMLCh *value, size_t length)
{
  // Unlike make, this does not look up a missing place. The attribute test must name exactly one
  // attribute.
  if(index == nullptr || place == XercesNodeIndex::NONE || !IndexedAttributeAxis::namesOne(attribute)) return 0;
  XercesNodeIndex::Position name;
  int kind;
  bool none;
  // Only elements carry attributes, so a test for text or comments is refused. An unrestricted
  // test is accepted, since it takes elements too.
  if(!terms(nodeTest, *index, name, kind, none) || (kind != 0 && kind != DOMNode::ELEMENT_NODE)) return 0;
  std::unique_ptr<IndexedAxis> axis(new IndexedAxis(info, contextNode, nodeObj, nodeTest, factory, index));
  if(none) return axis.release();
  std::vector<XercesNodeIndex::Position> owners;
  if(!index->attributeOwners(attribute->getNodeUri(), attribute->getNodeName(), value, length, owners)) return 0;
  // The owners below the context node, then those that are its children
  // and pass the test.
  auto from = std::upper_bound(owners.begin(), owners.end(), place);
  auto to = std::lower_bound(from, owners.end(), index->end(place));
  // The range holds owners of every depth below the context node, so the parent is compared as
  // well, past entity references as on the child axis.
  for(; from != to; ++from)
    if((name == XercesNodeIndex::NONE || index->nameAt(*from) == name) &&
       getParent(index->node(*from)) == contextNode)
      axis->listed_.push_back(*from);
  // Set only after the last push_back, as a growing vector would move its elements. nextNode_
  // stays null, and nextPosition then takes the nodes from the index.
  axis->next_ = axis->listed_.data();
  axis->last_ = axis->next_ + axis->listed_.size();
  return axis.release();
}

bool IndexedAxis::matches(const XercesNodeIndex &index, uint32_t p, uint32_t name, int kind)
{
  // A name settles the matter without the kind, since only elements are looked up by name.
  if(name != XercesNodeIndex::NONE) return index.nameAt(p) == name;
  const int k = index.kind(p);
  return kind == 0 || k == kind || (kind == DOMNode::TEXT_NODE && k == DOMNode::CDATA_SECTION_NODE);
}

// Only matching children count towards the position. For children b, c, b and a test for b,
// position 2 gives the second b, 3 gives NONE, LAST the second b, and 0 the first match at once.
uint32_t IndexedAxis::firstChild(const XercesNodeIndex &index, uint32_t at, uint32_t end, const ChildStep &step)
{
  uint32_t chosen = XercesNodeIndex::NONE;
  unsigned int seen = 0;
  for(uint32_t p = at; p < end; p = index.end(p)) {
    if(!matches(index, p, step.name, step.kind)) continue;
    if(step.position == 0 || ++seen == step.position) return p;
    chosen = p;
  }
  return step.position == Node::PlainStep::LAST ? chosen : XercesNodeIndex::NONE;
}

// No filter is needed here, because nextPosition gives only positions that match. The item also
// receives the index's serial and the position, so that it can be found in the index again.
Item::Ptr IndexedAxis::next(DynamicContext *context)
{
  const DOMNode *node = 0;
  const uint32_t p = nextPosition(node);
  if(p == XercesNodeIndex::NONE) return 0;
  context->testInterrupt();
  return factory_->createIndexedNode(node, index_->serial(), p, context);
}

const DOMNode *IndexedAxis::nextNode(DynamicContext *)
{
  const DOMNode *node = 0;
  nextPosition(node);
  return node;
}

uint32_t IndexedAxis::nextPosition(const DOMNode *&node)
{
  // Only one of the two sources is filled, so their order does not matter. The listed positions
  // have been selected already and are not tested again.
  if(next_ != last_) {
    node = nextNode_ != 0 ? *nextNode_++ : index_->node(*next_);
    return *next_++;
  }
  while(position_ < end_) {
    const uint32_t p = position_;
    // A child's next sibling starts where its subtree ends.
    position_ = children_ ? index_->end(p) : p + 1;
    if(matches(p)) {
      node = index_->node(p);
      return p;
    }
  }
  node = 0;
  return XercesNodeIndex::NONE;
}

IndexedStepsResult::IndexedStepsResult(const LocationInfo *info, const Node *nodeObj, const AxisNodeFactory *factory,
                                       const std::shared_ptr<const XercesNodeIndex> &index)
  : ResultImpl(info), nodeObj_(nodeObj), factory_(factory), index_(index), nextContext_(0),
    axis_(StepAxis::CHILD), position_(0), name_(XercesNodeIndex::NONE), kind_(0), none_(false),
    walked_(XercesNodeIndex::NONE),
    listAt_(0), listEnd_(0), at_(0), end_(0)
{
}

// Carries out all steps but the last at once and leaves the last to be walked as items are asked
// for. Returns null when the index cannot serve the steps. `ahead` describes child steps the
// reader is expected to take from each item; it guides reading ahead and does not change what is
// given.
IndexedStepsResult *IndexedStepsResult::make(const Node::PlainStep *steps, size_t count, const LocationInfo *info,
                                             const Node *nodeObj, const AxisNodeFactory *factory,
                                             const std::shared_ptr<const XercesNodeIndex> &index, uint32_t place,
                                             const Node::PlainStep *ahead, size_t aheadCount)
{
  if(index == nullptr || place == XercesNodeIndex::NONE || count == 0) return 0;
  std::unique_ptr<IndexedStepsResult> result(new IndexedStepsResult(info, nodeObj, factory, index));
  result->places_.push_back(place);
  if(!result->walk(steps, count)) return 0;
  // Steps the index cannot read, or of a name no element has, reach
  // nothing to ask for.
  if(aheadCount != 0 && aheadCount <= Node::VISITED_STEPS) {
    std::unique_ptr<ReadAhead> read(new ReadAhead);
    bool none = false;
    size_t k = 0;
    for(; k < aheadCount && !none; ++k) {
      IndexedAxis::ChildStep &step = read->steps[k];
      if(ahead[k].axis != StepAxis::CHILD || !IndexedAxis::terms(ahead[k].test, *index, step.name, step.kind, none))
        break;
      step.position = ahead[k].position;
    }
    read->count = aheadCount;
    // Both conditions are needed: when the last step has a name that no element has, the loop
    // still counts k up to aheadCount before it stops.
    if(k == aheadCount && !none) result->ahead_ = std::move(read);
  }
  return result.release();
}

bool IndexedStepsResult::walk(const Node::PlainStep *steps, size_t count)
{
  const XercesNodeIndex &index = *index_;
  const Position NONE = XercesNodeIndex::NONE;
  // Each step a child step, maybe of a position, or a descendant step.
  for(size_t s = 0; s < count; ++s) {
    // All axes are checked before a step is carried out. A position is accepted on child steps
    // only, as it counts among the children of one node.
    const StepAxis::Axis axis = steps[s].axis;
    const bool descendant = axis == StepAxis::DESCENDANT || axis == StepAxis::DESCENDANT_OR_SELF;
    if(axis != StepAxis::CHILD && (steps[s].position != 0 || !descendant)) return false;
  }
  PlaceList from;
  for(size_t s = 0; s < count; ++s) {
    axis_ = steps[s].axis;
    position_ = axis_ == StepAxis::CHILD ? steps[s].position : 0;
    // Each step reads a list of its own.
    listAt_ = listEnd_ = 0;
    if(!IndexedAxis::terms(steps[s].test, index, name_, kind_, none_)) return false;
    // The last step is only set up: places_ stays as its context nodes, for startNext to draw on.
    if(s + 1 == count) {
      walked_ = NONE;
      return true;
    }
    // Without context nodes there is nothing to walk, but the loop goes on, so that a later test
    // the index cannot read still makes the whole call fail.
    if(places_.empty()) continue;
    from.swap(places_);
    places_.clear();
    // An unknown name ends the step with no places. Walking it would be wrong, since its name_ is
    // NONE and would match every element.
    if(none_) continue;
    walked_ = NONE;
    nextContext_ = 0;
    while(startNext(from.data(), from.size()))
      for(Position p = nextPlace(); p != NONE; p = nextPlace()) places_.push_back(p);
    // The next step reads its context nodes from the first again.
    nextContext_ = 0;
  }
  return true;
}

// Sets up the list or the range for the next context node that has to be walked, and returns false
// when none is left. The range may turn out empty, so callers must be ready to call again.
bool IndexedStepsResult::startNext(const Position *contexts, size_t count)
{
  const XercesNodeIndex &index = *index_;
  const Position NONE = XercesNodeIndex::NONE;
  const bool children = axis_ == StepAxis::CHILD;
  while(nextContext_ < count) {
    // With no more than AHEAD / 2 context nodes neither request of askAhead could find a target,
    // so the call is spared.
    if(__builtin_expect(count > AHEAD / 2, 0)) askAhead(contexts, count);
    const Position q = contexts[nextContext_++];
    // A descendant step walks from a context node only when it is not
    // below the one walked last, as StepResult does: the nodes below it
    // were given already.
    const Position before = walked_;
    if(!children) {
      // Had the walk last started at 3 with an end of 10, a context node at 5 would be passed
      // over: its descendants lie within 4 to 9.
      if(walked_ != NONE && walked_ < q && q < index.end(walked_)) continue;
      walked_ = q;
    }
    // A leaf ends where it starts, so that only a descendant-or-self step
    // gives it (itself).
    const Position first = axis_ == StepAxis::DESCENDANT_OR_SELF ? q : q + 1, end = index.end(q);
    if(!children && name_ != NONE) {
      const std::vector<Position> &list = index.elements(name_);
      const Position *from = list.data(), *stop = from + list.size();
      // Context nodes after the subtree walked last, the usual order,
      // find theirs after where its nodes ended.
      if(listEnd_ != 0 && before != NONE && q >= index.end(before)) from = listEnd_;
      listAt_ = gallop(from, stop, first);
      listEnd_ = gallop(listAt_, stop, end);
      at_ = end_ = 0;
    }
    else {
      // Child steps and tests without a name scan positions. The list is emptied so that nextPlace
      // does not read it.
      listAt_ = listEnd_ = 0;
      at_ = first;
      end_ = end;
      if(position_ != 0) choose();
    }
    return true;
  }
  return false;
}

void IndexedStepsResult::askAhead(const Position *contexts, size_t count) const
{
  // A context node's entries are asked for at the full distance and its attributes at half of it,
  // so that the entries have had AHEAD / 2 context nodes' time to arrive.
  if(nextContext_ + AHEAD < count) index_->askForEntries(contexts[nextContext_ + AHEAD], true);
  if(nextContext_ + AHEAD / 2 < count) index_->askForAttributes(contexts[nextContext_ + AHEAD / 2]);
}

const IndexedStepsResult::Position *IndexedStepsResult::gallop(const Position *from, const Position *stop,
                                                              Position p)
{
  // Steps of 1, 2, 4... until one passes `p`, then a search of the last:
  // the place is mostly near.
  const Position *to = from;
  // Everything before `from` is known to be less than p. In 2, 4, 7, 9, 12, 20 with p = 12 the
  // probes hit 2, 4 and 9, the next would pass the end, and the search covers 12 and 20 only.
  for(size_t step = 1; to < stop && *to < p; step *= 2) {
    from = to + 1;
    to = static_cast<size_t>(stop - to) > step ? to + step : stop;
  }
  return std::lower_bound(from, to, p);
}

// Narrows the range to one child. With matches at 5, 8 and 11, position 2 leaves the range 8 to 9
// and LAST leaves 11 to 12; position 4 leaves it empty.
void IndexedStepsResult::choose()
{
  const XercesNodeIndex &index = *index_;
  Position chosen = XercesNodeIndex::NONE;
  unsigned int seen = 0;
  for(Position p = at_; p < end_; p = index.end(p)) {
    if(!IndexedAxis::matches(index, p, name_, kind_)) continue;
    chosen = p;
    if(++seen == position_) break;
  }
  // The child of the position (the last one found for LAST) alone.
  if(chosen != XercesNodeIndex::NONE && (seen == position_ || position_ == Node::PlainStep::LAST)) {
    at_ = chosen;
    end_ = chosen + 1;
  }
  else
    at_ = end_ = 0;
}

IndexedStepsResult::Position IndexedStepsResult::nextPlace()
{
  if(listAt_ != listEnd_) return *listAt_++;
  const XercesNodeIndex &index = *index_;
  const bool children = axis_ == StepAxis::CHILD;
  while(at_ < end_) {
    const Position p = at_;
    // A child's next sibling starts where its subtree ends.
    at_ = children ? index.end(p) : p + 1;
    if(IndexedAxis::matches(index, p, name_, kind_)) return p;
  }
  return XercesNodeIndex::NONE;
}

// Loops because a context node may have nothing that matches, which does not mean the end.
IndexedStepsResult::Position IndexedStepsResult::walkOn()
{
  for(;;) {
    const Position p = nextPlace();
    if(p != XercesNodeIndex::NONE) return p;
    if(!startNext(places_.data(), places_.size())) return XercesNodeIndex::NONE;
  }
}

void IndexedStepsResult::findText(ReadAhead::Slot &slot) const
{
  // The node's place in the index's tables came in since it was put.
  const XercesNodeIndex &index = *index_;
  Position p = slot.place;
  // Follows the expected child steps through the index alone, without touching the DOM nodes. A
  // step that finds nothing leaves the slot without a text, and the later stages skip it.
  for(size_t k = 0; k < ahead_->count && p != XercesNodeIndex::NONE; ++k)
    p = IndexedAxis::firstChild(index, p + 1, index.end(p), ahead_->steps[k]);
  slot.text = 0;
  if(p == XercesNodeIndex::NONE) return;
  // The first text of an element lies among its first few descendants.
  for(const Position end = std::min(index.end(p), p + TEXT_SPAN); p < end; ++p)
    if(index.kind(p) == DOMNode::TEXT_NODE) {
      slot.text = index.node(p);
      xercesreadahead::askFor(slot.text);
      return;
    }
}

// The stages of a place, by how many places were put after it: its place
// in the index's tables at once, the text node at AHEAD / 2, the text's
// buffer at 3/4 and its characters at 7/8 of the way, each read from
// what the stage before asked for.
void IndexedStepsResult::put(Position p)
{
  const XercesNodeIndex &index = *index_;
  ReadAhead &r = *ahead_;
  // The slots form a ring: put and taken only grow and the remainder picks the slot. At most AHEAD
  // places may wait, or one not yet given would be overwritten; nextAhead keeps to that.
  ReadAhead::Slot &slot = r.slots[r.put++ % AHEAD];
  slot.place = p;
  slot.text = 0;
  xercesreadahead::askFor(&index.ends()[p]);
  xercesreadahead::askFor(&index.kinds()[p]);
  xercesreadahead::askFor(&index.names()[p]);
  xercesreadahead::askFor(&index.nodes()[p]);
  xercesreadahead::askFor(&index.nodes()[p] + 8);
  // The places waiting, with this one counted. More than AHEAD / 2 of them means that the slot put
  // AHEAD / 2 places earlier is still waiting, so there is a use in preparing it.
  const size_t kept = r.put - r.taken;
  if(kept > AHEAD / 2) findText(r.slots[(r.put - AHEAD / 2 - 1) % AHEAD]);
  if(kept > 3 * AHEAD / 4)
    if(const DOMNode *text = r.slots[(r.put - 3 * AHEAD / 4 - 1) % AHEAD].text)
      xercesreadahead::askFor(xercesreadahead::bufferOf(text));
  if(kept > 7 * AHEAD / 8)
    if(const DOMNode *text = r.slots[(r.put - 7 * AHEAD / 8 - 1) % AHEAD].text)
      xercesreadahead::askFor(xercesreadahead::bufferOf(text)->getRawBuffer());
}

Item::Ptr IndexedStepsResult::next(DynamicContext *context)
{
  // Must come before the walk: for an unknown name name_ is NONE, and the walk would give every
  // element.
  if(none_) return 0;
  if(ahead_ != nullptr) return nextAhead(context);
  for(;;) {
    const Position p = nextPlace();
    if(p != XercesNodeIndex::NONE) {
      // The next sibling's entries come while the reader is at this node,
      // where they lie past the lines that hold this node's.
      if(axis_ == StepAxis::CHILD && at_ < end_ && at_ - p > SIBLING_AHEAD) index_->askForEntries(at_, false);
      context->testInterrupt();
      return factory_->createIndexedNode(index_->node(p), index_->serial(), p, context);
    }
    if(!startNext(places_.data(), places_.size())) return 0;
  }
}

Item::Ptr IndexedStepsResult::nextAhead(DynamicContext *context)
{
  ReadAhead &r = *ahead_;
  Position p;
  // The first places are given without reading ahead, so that a reader who stops early has caused
  // no needless work.
  if(r.given < DIRECT_PLACES) {
    p = walkOn();
    if(p == XercesNodeIndex::NONE) return 0;
    ++r.given;
  }
  else {
    // Filled up to AHEAD before each item, so after the first filling a call puts about one new
    // place. Items still come in the order in which walkOn finds them.
    while(!r.ended && r.put - r.taken < AHEAD) {
      const Position q = walkOn();
      if(q == XercesNodeIndex::NONE)
        r.ended = true;
      else
        put(q);
    }
    if(r.taken == r.put) return 0;
    p = r.slots[r.taken++ % AHEAD].place;
  }
  context->testInterrupt();
  return factory_->createIndexedNode(index_->node(p), index_->serial(), p, context);
}

// Counts what has not been given yet without making items, and uses the result up: a later next
// finds nothing.
long long IndexedStepsResult::count(DynamicContext *context)
{
  if(none_) return 0;
  // The places found ahead, then the rest.
  long long found = 0;
  if(ahead_ != nullptr) {
    // These places were taken from the walk but not handed out, so the walk below would miss them.
    found = static_cast<long long>(ahead_->put - ahead_->taken);
    ahead_->taken = ahead_->put;
    if(ahead_->ended) return found;
    ahead_->ended = true;
  }
  // The first turn finishes the context node that next may have left half read; before the first
  // next it adds nothing and just starts the walk.
  do {
    // The rest of a name's list below the context node at once.
    found += listEnd_ - listAt_;
    listAt_ = listEnd_;
    while(nextPlace() != XercesNodeIndex::NONE) ++found;
    context->testInterrupt();
  } while(startNext(places_.data(), places_.size()));
  return found;
}

const DOMNode *FollowingAxis::nextNode(DynamicContext *)
{
  const DOMNode *candidate = 0;
  if(firstCall_) {
    firstCall_ = false;
    // An attribute or namespace node is followed by its owner's content.
    if(isAttrOrNs(contextNode_)) {
      // Going on from the owner makes its children the first nodes to follow, where for other
      // context nodes the own subtree is left out.
      current_ = getParent(contextNode_);
      if(current_ == 0) return 0;
      candidate = getFirstChild(current_);
    }
    else
      current_ = contextNode_;
  }
  else {
    if(current_ == 0) return 0;
    candidate = getFirstChild(current_);
  }
  if(current_ == contextNode_) candidate = 0;
  // Without a child to enter, climbs until an ancestor has a next sibling. In a(b(c), d) from c: c
  // has none, b has d, so d is given; then d and a have none, current_ becomes null and the axis
  // ends.
  while(candidate == 0 && current_ != 0) {
    candidate = getNextSibling(current_);
    if(candidate == 0) current_ = getParent(current_);
  }
  current_ = candidate;
  return current_;
}

PrecedingAxis::PrecedingAxis(const LocationInfo *info, const DOMNode *contextNode, const Node *nodeObj,
                             const NodeTest *nodeTest, const AxisNodeFactory *factory)
  : Axis(info, contextNode, nodeObj, nodeTest, factory), ancestor_(0), current_(0)
{
}

// Goes backwards in document order and leaves out ancestors. ancestor_ is the nearest ancestor of
// the context node not yet passed. In r(a(x), b(c)) from c, b equals ancestor_ and is skipped, its
// previous sibling a is entered down to x, then x and a are given; r is skipped in turn.
const DOMNode *PrecedingAxis::nextNode(DynamicContext *)
{
  if(firstCall_) {
    firstCall_ = false;
    current_ = contextNode_;
    ancestor_ = getParent(contextNode_);
  }
  if(current_ == 0) return 0;
  const DOMNode *candidate = isAttrOrNs(current_) ? 0 : getPreviousSibling(current_);
  while(candidate == 0) {
    current_ = getParent(current_);
    // A parent reached by climbing that is not an ancestor of the context node has had its content
    // given, so now it is due itself.
    if(current_ == 0 || current_ != ancestor_) return current_;
    ancestor_ = getParent(ancestor_);
    candidate = getPreviousSibling(current_);
  }
  // The last node of a subtree comes first in reverse order, so the walk goes down to the deepest
  // last child.
  while(candidate != 0) {
    current_ = candidate;
    candidate = getLastChild(current_);
  }
  return current_;
}

AttributeAxis::AttributeAxis(const LocationInfo *info, const DOMNode *contextNode, const Node *nodeObj,
                             const NodeTest *nodeTest, const AxisNodeFactory *factory)
  : Axis(info, contextNode, nodeObj, nodeTest, factory), nodeMap_(contextNode->getAttributes()), index_(0)
{
}

const DOMNode *AttributeAxis::nextNode(DynamicContext *)
{
  // The DOM has an attribute map for elements only; other context nodes give nothing.
  if(nodeMap_ == 0) return 0;
  if(index_ == 0 && nodeTest_ != 0 && nodeTest_->getItemType() == 0 && !nodeTest_->getNameWildcard() &&
     !nodeTest_->getNamespaceWildcard()) {
    // A test for one exact name is answered by a lookup. Setting index_ to the length ends the
    // axis on the next call.
    index_ = nodeMap_->getLength();
    if(nodeTest_->getNodeUri() != 0) return nodeMap_->getNamedItemNS(nodeTest_->getNodeUri(), nodeTest_->getNodeName());
    return nodeMap_->getNamedItem(nodeTest_->getNodeName());
  }
  while(index_ < nodeMap_->getLength()) {
    const DOMNode *attr = nodeMap_->item(index_++);
    // Namespace declarations are attributes in the DOM but not in the XPath data model.
    if(!isNamespaceDeclaration(attr->getNodeName())) return attr;
  }
  return 0;
}

IndexedAttributeAxis::IndexedAttributeAxis(const LocationInfo *info, const DOMNode *contextNode, const Node *nodeObj,
                                           const NodeTest *nodeTest, const AxisNodeFactory *factory,
                                           const std::shared_ptr<const XercesNodeIndex> &index, uint32_t place)
  : Axis(info, contextNode, nodeObj, nodeTest, factory), index_(index), place_(place),
    next_(index->attributeBegin(place)), end_(index->attributeEnd(place))
{
}

bool IndexedAttributeAxis::namesOne(const NodeTest *test)
{
  return test != 0 && test->getItemType() == 0 && leafKind(test, Node::attribute_string) &&
         !test->getNameWildcard() && !test->getNamespaceWildcard();
}

// Reads the names from the index's attribute table, so the DOM node is not touched for an
// attribute that fails.
bool IndexedAttributeAxis::passes(uint32_t a) const
{
  const XercesNodeIndex::Attribute &attr = index_->attribute(a);
  return leafKind(nodeTest_, Node::attribute_string) && nameTest(attr.localName, attr.uri, nodeTest_);
}

Item::Ptr IndexedAttributeAxis::next(DynamicContext *context)
{
  while(next_ < end_) {
    const uint32_t a = next_++;
    context->testInterrupt();
    // A plain test is settled before the item is made; one with an item type has to wait for the
    // item and is applied below.
    if(nodeTest_ != 0 && nodeTest_->getItemType() == 0 && !passes(a)) continue;
    Node::Ptr item =
      factory_->createIndexedAttribute(index_->attribute(a).node, index_->serial(), place_, a, context);
    if(nodeTest_ == 0 || nodeTest_->getItemType() == 0 || nodeTest_->getItemType()->matches(item, context))
      return item;
  }
  return 0;
}

const DOMNode *IndexedAttributeAxis::nextNode(DynamicContext *)
{
  while(next_ < end_) {
    const uint32_t a = next_++;
    if(nodeTest_ == 0 || nodeTest_->getItemType() != 0 || passes(a)) return index_->attribute(a).node;
  }
  return 0;
}

bool NamespaceAxis::PrefixLess::operator()(const XMLCh *a, const XMLCh *b) const
{
  // Null and the empty string both mean no prefix and must compare equal, or the default namespace
  // could be bound twice.
  return XPath2Utils::compare(a == 0 ? XMLUni::fgZeroLenString : a, b == 0 ? XMLUni::fgZeroLenString : b) < 0;
}

NamespaceAxis::NamespaceAxis(const LocationInfo *info, const DOMNode *contextNode, const Node *nodeObj,
                             const NodeTest *nodeTest, const AxisNodeFactory *factory)
  : Axis(info, contextNode, nodeObj, nodeTest, factory), element_(contextNode), ownerElement_(contextNode),
    nodeMap_(contextNode->getAttributes()), index_(0), state_(0)
{
}

const DOMNode *NamespaceAxis::bind(const XMLCh *prefix, const XMLCh *uri)
{
  // The xml binding comes once, at the end, whatever the declarations say.
  if(XPath2Utils::equals(prefix, XMLUni::fgXMLString)) return 0;
  // The prefix is recorded even when the namespace is empty, because the nearest declaration wins.
  // With xmlns="" on the context element and xmlns="u" on its parent, the first gives no node but
  // blocks the second.
  if(!done_.insert(prefix).second || uri == 0 || *uri == 0) return 0;
  if(!isType(ownerElement_, DOMNode::ELEMENT_NODE)) return 0;
  // The node belongs to the context element, also when the declaration stands on an ancestor.
  DOMElement *owner = const_cast<DOMElement *>(static_cast<const DOMElement *>(ownerElement_));
  return XPathNamespaceImpl::create(prefix, uri, owner, owner->getOwnerDocument());
}

const DOMNode *NamespaceAxis::nextNode(DynamicContext *)
{
  for(;;) {
    // State 0 takes the prefix of the element itself, 1 its attributes one at a time, 2 the xml
    // binding, 3 is the end. From 1 the walk climbs to the parent element and returns to 0, so
    // inner bindings are recorded before outer ones.
    switch(state_) {
    case 0: {
      state_ = 1;
      const XMLCh *prefix = element_->getPrefix();
      if(const DOMNode *n = bind(prefix, element_->getNamespaceURI())) return n;
      if(prefix == 0 || *prefix == 0) done_.insert(0);
      break;
    }
    case 1: {
      if(nodeMap_ == 0 || index_ >= nodeMap_->getLength()) {
        element_ = XPath2NSUtils::getParent(element_);
        if(isType(element_, DOMNode::ELEMENT_NODE)) {
          nodeMap_ = element_->getAttributes();
          index_ = 0;
          state_ = 0;
        }
        else
          state_ = 2;
        break;
      }
      const DOMNode *attr = nodeMap_->item(index_++);
      const XMLCh *name = attr->getNodeName();
      const DOMNode *n = 0;
      if(XMLString::startsWith(name, XMLUni::fgXMLNSString)) {
        // The declared prefix follows the six characters of "xmlns:", so "xmlns:p" binds p; plain
        // "xmlns" binds the null prefix.
        if(name[5] == 0) n = bind(0, attr->getNodeValue());
        else if(name[5] == chColon) n = bind(name + 6, attr->getNodeValue());
      }
      else if(attr->getNamespaceURI() != 0 && *attr->getNamespaceURI() != 0)
        n = bind(attr->getPrefix(), attr->getNamespaceURI());
      if(n != 0) return n;
      break;
    }
    case 2: {
      state_ = 3;
      if(!isType(ownerElement_, DOMNode::ELEMENT_NODE)) break;
      DOMElement *owner = const_cast<DOMElement *>(static_cast<const DOMElement *>(ownerElement_));
      return XPathNamespaceImpl::create(XMLUni::fgXMLString, XMLUni::fgXMLURIName, owner, owner->getOwnerDocument());
    }
    default:
      return 0;
    }
  }
}
