// The axes over a Xerces-C DOM: lazy iterators that walk the DOM from a
// context node and turn each node that passes the step's NodeTest into an
// item through an AxisNodeFactory. The walk looks through entity
// references and never yields document-type nodes; namespace nodes, which
// the DOM does not hold, are made as XPathNamespaceImpl nodes on the
// owner document's heap.
#ifndef VINTREL_XERCES_XERCESAXIS_HPP
#define VINTREL_XERCES_XERCESAXIS_HPP

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <xercesc/dom/DOMNamedNodeMap.hpp>
#include <xercesc/dom/DOMNode.hpp>

#include "items/Node.hpp"
#include "runtime/ResultImpl.hpp"

class NodeTest;
class XercesNodeIndex;

class AxisNodeFactory
{
public:
  virtual ~AxisNodeFactory() {}
  virtual Node::Ptr createNode(const xercesc::DOMNode *node, const DynamicContext *context) const = 0;
  // The same for a node of the tree that the node index of `serial` has at
  // `position`.
  virtual Node::Ptr createIndexedNode(const xercesc::DOMNode *node, uint64_t /*serial*/, uint32_t /*position*/,
                                      const DynamicContext *context) const
  {
    return createNode(node, context);
  }
  // The same for the attribute at `attribute` in that index's table, of
  // the element at `owner`.
  virtual Node::Ptr createIndexedAttribute(const xercesc::DOMNode *node, uint64_t /*serial*/, uint32_t /*owner*/,
                                           uint32_t /*attribute*/, const DynamicContext *context) const
  {
    return createNode(node, context);
  }
};

class Axis : public ResultImpl
{
public:
  Axis(const LocationInfo *info, const xercesc::DOMNode *contextNode, const Node *nodeObj, const NodeTest *nodeTest,
       const AxisNodeFactory *factory);

  Item::Ptr next(DynamicContext *context) override;
  virtual const xercesc::DOMNode *nextNode(DynamicContext *context) = 0;

  // Navigation of the flattened DOM; each returns null where there is none.
  static const XMLCh *getLocalName(const xercesc::DOMNode *node);
  static const xercesc::DOMNode *getParent(const xercesc::DOMNode *node);
  static const xercesc::DOMNode *getFirstChild(const xercesc::DOMNode *node);
  static const xercesc::DOMNode *getLastChild(const xercesc::DOMNode *node);
  static const xercesc::DOMNode *getNextSibling(const xercesc::DOMNode *node);
  static const xercesc::DOMNode *getPreviousSibling(const xercesc::DOMNode *node);

protected:
  bool passes(const xercesc::DOMNode *node) const;

  Node::Ptr nodeObj_;
  const AxisNodeFactory *factory_;
  const xercesc::DOMNode *contextNode_;
  const NodeTest *nodeTest_;
  bool firstCall_;
};

#define VINTREL_XERCES_AXIS(Name)                                                                               \
  class Name : public Axis                                                                                      \
  {                                                                                                             \
  public:                                                                                                       \
    Name(const LocationInfo *info, const xercesc::DOMNode *contextNode, const Node *nodeObj,                   \
         const NodeTest *nodeTest, const AxisNodeFactory *factory)                                              \
      : Axis(info, contextNode, nodeObj, nodeTest, factory), current_(0)                                        \
    {                                                                                                           \
    }                                                                                                           \
    const xercesc::DOMNode *nextNode(DynamicContext *context) override;                                         \
                                                                                                                \
  private:                                                                                                      \
    const xercesc::DOMNode *current_;                                                                           \
  };

VINTREL_XERCES_AXIS(ParentAxis)
VINTREL_XERCES_AXIS(AncestorAxis)
VINTREL_XERCES_AXIS(AncestorOrSelfAxis)
VINTREL_XERCES_AXIS(ChildAxis)
VINTREL_XERCES_AXIS(FollowingAxis)
VINTREL_XERCES_AXIS(FollowingSiblingAxis)
VINTREL_XERCES_AXIS(PrecedingSiblingAxis)
VINTREL_XERCES_AXIS(XercesSelfAxis)

#undef VINTREL_XERCES_AXIS

// The descendants of the context node (and the node itself first, with
// `self`) in document order. The walk keeps the open ancestors on a stack
// of its own, so that it never asks the DOM for a parent, which Xerces-C
// answers only through a dynamic cast.
class DescendantWalkAxis : public Axis
{
public:
  DescendantWalkAxis(const LocationInfo *info, const xercesc::DOMNode *contextNode, const Node *nodeObj,
                     const NodeTest *nodeTest, const AxisNodeFactory *factory, bool self);
  const xercesc::DOMNode *nextNode(DynamicContext *context) override;

private:
  const xercesc::DOMNode *current_;
  std::vector<const xercesc::DOMNode *> open_;
  bool self_;
};

class DescendantAxis : public DescendantWalkAxis
{
public:
  DescendantAxis(const LocationInfo *info, const xercesc::DOMNode *contextNode, const Node *nodeObj,
                 const NodeTest *nodeTest, const AxisNodeFactory *factory)
    : DescendantWalkAxis(info, contextNode, nodeObj, nodeTest, factory, false)
  {
  }
};

class DescendantOrSelfAxis : public DescendantWalkAxis
{
public:
  DescendantOrSelfAxis(const LocationInfo *info, const xercesc::DOMNode *contextNode, const Node *nodeObj,
                       const NodeTest *nodeTest, const AxisNodeFactory *factory)
    : DescendantWalkAxis(info, contextNode, nodeObj, nodeTest, factory, true)
  {
  }
};

// A child or descendant step read from the document's node index: the
// elements of the step's name, or the nodes that pass a test of kind
// alone, among the context node's children (found by the ends of their
// subtrees) or between the context node's place and the end of its
// subtree.
class IndexedAxis : public Axis
{
public:
  enum Walk { CHILDREN, DESCENDANTS, DESCENDANTS_OR_SELF };
  // Null when `nodeTest` needs more than the index tells, or the context
  // node is not in `index`. `place` is the context node's place in the
  // index when the caller knows it (~0u: looked up).
  static Axis *make(Walk walk, const LocationInfo *info, const xercesc::DOMNode *contextNode, const Node *nodeObj,
                    const NodeTest *nodeTest, const AxisNodeFactory *factory,
                    const std::shared_ptr<const XercesNodeIndex> &index, uint32_t place = ~0u);
  // The children of the context node, at `place` in `index`, that pass
  // `nodeTest` and whose attribute of `attribute`'s name has the untyped
  // value `value` of `length` units, read from the index's hashed values;
  // null when a test needs more than the index tells or the attribute has
  // a type (XercesNodeIndex::attributeOwners).
  static Axis *makeByAttribute(const LocationInfo *info, const xercesc::DOMNode *contextNode, const Node *nodeObj,
                               const NodeTest *nodeTest, const AxisNodeFactory *factory,
                               const std::shared_ptr<const XercesNodeIndex> &index, uint32_t place,
                               const NodeTest *attribute, const XMLCh *value, size_t length);
  // Every node the index gives passes the test: none is looked at again.
  Item::Ptr next(DynamicContext *context) override;
  const xercesc::DOMNode *nextNode(DynamicContext *context) override;

  // What `nodeTest` asks in the terms of `index`: the name of its
  // elements (NONE: any name) and a kind of node (0: any kind); false when
  // it asks more than the index tells. `none` is set when no element of
  // the tree has the name.
  static bool terms(const NodeTest *nodeTest, const XercesNodeIndex &index, uint32_t &name, int &kind, bool &none);
  // Whether the node at `p` has the name `name` (NONE: any name) and the
  // kind `kind` (0: any kind), text standing for CDATA sections too.
  static bool matches(const XercesNodeIndex &index, uint32_t p, uint32_t name, int kind);
  // A child step in the terms of the index (see terms), with its position
  // (Node::PlainStep::position).
  struct ChildStep {
    uint32_t name;
    int kind;
    unsigned int position;
  };
  // The first child from `at` before `end` (places of siblings) that
  // passes `step`, or for a step of a position the child of that position
  // (the last one for LAST); NONE for none.
  static uint32_t firstChild(const XercesNodeIndex &index, uint32_t at, uint32_t end, const ChildStep &step);

private:
  IndexedAxis(const LocationInfo *info, const xercesc::DOMNode *contextNode, const Node *nodeObj,
              const NodeTest *nodeTest, const AxisNodeFactory *factory,
              const std::shared_ptr<const XercesNodeIndex> &index);
  bool matches(uint32_t p) const { return matches(*index_, p, name_, kind_); }
  // The place of the next node, or NONE at the end; `node` is set to it.
  uint32_t nextPosition(const xercesc::DOMNode *&node);

  std::shared_ptr<const XercesNodeIndex> index_;
  bool children_;
  // Descendants of a name: its list from `next` before `last`, and the
  // nodes of the list from `nextNode` (null: the index's nodes of the
  // places, for the places in `listed`).
  const uint32_t *next_, *last_;
  const xercesc::DOMNode *const *nextNode_;
  std::vector<uint32_t> listed_;
  // Otherwise from `position_` before `end_`, the nodes of `name_` (NONE:
  // any name) and `kind_` (0: any kind).
  uint32_t position_, end_, name_;
  int kind_;
};

// The nodes a run of child, descendant and descendant-or-self steps, the
// child steps maybe with a position, reaches from one node
// (Node::stepsResult), read from the document's
// node index: the places of the nodes every step but the last reaches are
// found at once, and the last step is read from each of them as its nodes
// are asked for, so that a reader of the first few reads no further. No
// item, axis or step result is made for the nodes between, and count()
// makes no item at all: a descendant step of a name counts the nodes
// below each context node by two searches of the name's list.
class IndexedStepsResult : public ResultImpl
{
public:
  // Null when a step's axis is another or its test needs more than the
  // index tells. `place` is the context node's place in `index`; `factory`
  // makes the items, and `nodeObj`, which it is, is kept while they are
  // made.
  // `ahead` holds `aheadCount` child steps that the caller reads below
  // each node given (Node::stepsResult): past the first few nodes, the
  // places are found AHEAD nodes before their turn, and the first DOM text
  // node at or just below the node the steps reach first from each, then
  // its buffer and its characters, are asked for meanwhile, so that the
  // misses of many nodes overlap. Without them each place is found at its
  // turn.
  static IndexedStepsResult *make(const Node::PlainStep *steps, size_t count, const LocationInfo *info,
                                  const Node *nodeObj, const AxisNodeFactory *factory,
                                  const std::shared_ptr<const XercesNodeIndex> &index, uint32_t place,
                                  const Node::PlainStep *ahead = 0, size_t aheadCount = 0);

  Item::Ptr next(DynamicContext *context) override;
  long long count(DynamicContext *context) override;

private:
  typedef uint32_t Position;
  // A list of places that holds a few where it lies and more on the heap:
  // a run of steps from one node mostly passes through a handful, and
  // those need no heap block of their own.
  class PlaceList
  {
  public:
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    const Position *data() const { return heap_.empty() ? inline_ : heap_.data(); }
    void clear()
    {
      size_ = 0;
      heap_.clear();
    }
    void push_back(Position p)
    {
      if(heap_.empty() && size_ < INLINE) {
        inline_[size_++] = p;
        return;
      }
      if(heap_.empty()) heap_.assign(inline_, inline_ + size_);
      heap_.push_back(p);
      ++size_;
    }
    void swap(PlaceList &other)
    {
      std::swap(inline_, other.inline_);
      heap_.swap(other.heap_);
      std::swap(size_, other.size_);
    }

  private:
    static constexpr size_t INLINE = 8;
    Position inline_[INLINE];
    std::vector<Position> heap_;
    size_t size_ = 0;
  };
  IndexedStepsResult(const LocationInfo *info, const Node *nodeObj, const AxisNodeFactory *factory,
                     const std::shared_ptr<const XercesNodeIndex> &index);
  // The places the steps from `step` on but the last reach from those in
  // `places_`, which they replace; false when a step cannot be read from
  // the index. Sets the last step's terms.
  bool walk(const Node::PlainStep *steps, size_t count);
  // Starts the current step below the next of `contexts` it walks from;
  // false when none is left.
  bool startNext(const Position *contexts, size_t count);
  // Context nodes far apart in a large tree are each a few misses away:
  // the entries of the one AHEAD places after the next of `contexts`, and
  // the attributes of the one half as far, are asked for while the nearer
  // ones are walked.
  static constexpr size_t AHEAD = 16;
  // A child step's next sibling more than this many places ahead is asked
  // for as the step gives a node.
  static constexpr Position SIBLING_AHEAD = 16;
  void askAhead(const Position *contexts, size_t count) const;
  // The next place of the last step from the current context node, or
  // NONE when it has no more.
  Position nextPlace();
  // Narrows the children from `at_` before `end_` to the one of the
  // step's position among those that pass its test.
  void choose();
  // The first of the sorted places from `from` before `stop` that is at
  // least `p` (`stop` for none).
  static const Position *gallop(const Position *from, const Position *stop, Position p);

  Node::Ptr nodeObj_;
  const AxisNodeFactory *factory_;
  std::shared_ptr<const XercesNodeIndex> index_;
  // The context nodes of the last step, and the next of them (of the
  // step being walked, while walk runs).
  PlaceList places_;
  size_t nextContext_;
  // The last step: its axis, position (PlainStep::position) and terms
  // (IndexedAxis::terms), and whether no element has its name.
  StepAxis::Axis axis_;
  unsigned int position_;
  Position name_;
  int kind_;
  bool none_;
  // For a descendant step, the context node walked last.
  Position walked_;
  // The last step from the current context node: a name's list from
  // `listAt_` before `listEnd_`, or the places from `at_` before `end_`.
  const Position *listAt_, *listEnd_;
  Position at_, end_;

  // The next place of the steps, or NONE after the last.
  Position walkOn();
  // The read-ahead (see make), made for steps read below each node only:
  // those steps, the places found ahead of their turn with the text node
  // each one's steps reach (null: none found yet, or none), from `taken`
  // before `put` modulo AHEAD (the distance the context nodes are asked
  // for ahead, above), and whether the steps gave their last place.
  static constexpr size_t DIRECT_PLACES = 4;
  // The most places below the node the steps reach where its first text
  // is looked for.
  static constexpr Position TEXT_SPAN = 8;
  struct ReadAhead {
    IndexedAxis::ChildStep steps[Node::VISITED_STEPS];
    size_t count = 0;
    struct Slot {
      Position place;
      const xercesc::DOMNode *text;
    } slots[AHEAD];
    size_t given = 0, put = 0, taken = 0;
    bool ended = false;
  };
  // next() with the read-ahead.
  Item::Ptr nextAhead(DynamicContext *context);
  void put(Position p);
  void findText(ReadAhead::Slot &slot) const;
  std::unique_ptr<ReadAhead> ahead_;
};

class PrecedingAxis : public Axis
{
public:
  PrecedingAxis(const LocationInfo *info, const xercesc::DOMNode *contextNode, const Node *nodeObj,
                const NodeTest *nodeTest, const AxisNodeFactory *factory);
  const xercesc::DOMNode *nextNode(DynamicContext *context) override;

private:
  const xercesc::DOMNode *ancestor_;
  const xercesc::DOMNode *current_;
};

class AttributeAxis : public Axis
{
public:
  AttributeAxis(const LocationInfo *info, const xercesc::DOMNode *contextNode, const Node *nodeObj,
                const NodeTest *nodeTest, const AxisNodeFactory *factory);
  const xercesc::DOMNode *nextNode(DynamicContext *context) override;
  const char *asString(DynamicContext *, int) const { return "AttributeAxis"; }

private:
  xercesc::DOMNamedNodeMap *nodeMap_;
  XMLSize_t index_;
};

// The attributes of an element the node index placed, read from the
// index's table of attributes: no look at the DOM's attribute map or
// attribute nodes.
class IndexedAttributeAxis : public Axis
{
public:
  IndexedAttributeAxis(const LocationInfo *info, const xercesc::DOMNode *contextNode, const Node *nodeObj,
                       const NodeTest *nodeTest, const AxisNodeFactory *factory,
                       const std::shared_ptr<const XercesNodeIndex> &index, uint32_t place);
  Item::Ptr next(DynamicContext *context) override;
  const xercesc::DOMNode *nextNode(DynamicContext *context) override;
  const char *asString(DynamicContext *, int) const { return "AttributeAxis"; }

  // Whether `test` passes the attributes of one name and nothing else: a
  // name without wildcards or an item type, which the table's names and
  // the untyped flag answer alone.
  static bool namesOne(const NodeTest *test);

private:
  // Whether the attribute at `a` passes a test without an item type.
  bool passes(uint32_t a) const;

  std::shared_ptr<const XercesNodeIndex> index_;
  uint32_t place_, next_, end_;
};

class NamespaceAxis : public Axis
{
public:
  NamespaceAxis(const LocationInfo *info, const xercesc::DOMNode *contextNode, const Node *nodeObj,
                const NodeTest *nodeTest, const AxisNodeFactory *factory);
  const xercesc::DOMNode *nextNode(DynamicContext *context) override;
  const char *asString(DynamicContext *, int) const { return "NamespaceNodesResult"; }

private:
  struct PrefixLess {
    bool operator()(const XMLCh *a, const XMLCh *b) const;
  };
  // A new namespace node unless `prefix` was bound nearer (or is xml,
  // which comes last); marks the prefix as bound.
  const xercesc::DOMNode *bind(const XMLCh *prefix, const XMLCh *uri);

  const xercesc::DOMNode *element_;
  const xercesc::DOMNode *ownerElement_;
  xercesc::DOMNamedNodeMap *nodeMap_;
  XMLSize_t index_;
  int state_;
  std::set<const XMLCh *, PrefixLess> done_;
};

#endif
