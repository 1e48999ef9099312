// Node: the interface of node items, implemented by the document models.
// A node's kind is one of the seven kind constants below, identified by
// address: compare dmNodeKind() with them by pointer, not by text.
#ifndef VINTREL_ITEMS_NODE_HPP
#define VINTREL_ITEMS_NODE_HPP

#include "items/Item.hpp"
#include "items/StepAxis.hpp"
#include "utils/VintrelExport.h"
// What this header gave when it included the step node, kept for the
// programs that use it through here.
#include "items/StaticAnalysis.hpp"
#include "items/EventGenerator.hpp"
#include "items/AnyAtomicType.hpp"
#include "memory/VintrelAllocator.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "items/EmptyResult.hpp"
#include "items/RefCountPointer.hpp"
#include "items/Result.hpp"
#include "items/ResultImpl.hpp"
#include "items/StaticType.hpp"

class ATQNameOrDerived;
class ATBooleanOrDerived;
class LocationInfo;
class NodeTest;
class Result;
class Sequence;

class VINTREL_EXPORT Node : public Item
{
public:
  typedef RefCountPointer<const Node> Ptr;

  static const XMLCh document_string[];
  static const XMLCh element_string[];
  static const XMLCh attribute_string[];
  static const XMLCh text_string[];
  static const XMLCh processing_instruction_string[];
  static const XMLCh comment_string[];
  static const XMLCh namespace_string[];

  virtual bool isNode() const { return true; }
  virtual bool isAtomicValue() const { return false; }
  virtual bool isFunction() const { return false; }

  // "kind()", or for elements and attributes "kind({uri}name, {uri}type)".
  virtual void typeToBuffer(DynamicContext *context, xercesc::XMLBuffer &buffer) const;

  virtual bool hasInstanceOfType(const XMLCh *typeURI, const XMLCh *typeName,
                                 const DynamicContext *context) const = 0;
  virtual Sequence dmBaseURI(const DynamicContext *context) const = 0;
  virtual const XMLCh *dmNodeKind() const = 0;
  virtual RefCountPointer<const ATQNameOrDerived> dmNodeName(const DynamicContext *context) const = 0;
  virtual const XMLCh *dmStringValue(const DynamicContext *context) const = 0;
  virtual Sequence dmTypedValue(DynamicContext *context) const = 0;
  virtual Sequence dmDocumentURI(const DynamicContext *context) const = 0;
  virtual RefCountPointer<const ATQNameOrDerived> dmTypeName(const DynamicContext *context) const = 0;
  virtual RefCountPointer<const ATBooleanOrDerived> dmNilled(const DynamicContext *context) const = 0;
  // Document order.
  virtual bool lessThan(const Node::Ptr &other, const DynamicContext *context) const = 0;
  // The same node.
  virtual bool equals(const Node::Ptr &other) const = 0;
  virtual bool uniqueLessThan(const Node::Ptr &other, const DynamicContext *context) const = 0;
  // Whether `other` is on this node's descendant axis (an attribute or a
  // namespace node never is); by default through the parents of `other`.
  virtual bool hasDescendant(const Node *other, const DynamicContext *context) const;
  virtual Node::Ptr root(const DynamicContext *context) const = 0;
  virtual Node::Ptr dmParent(const DynamicContext *context) const = 0;
  virtual Result dmAttributes(const DynamicContext *context, const LocationInfo *info) const = 0;
  virtual Result dmNamespaceNodes(const DynamicContext *context, const LocationInfo *info) const = 0;
  virtual Result dmChildren(const DynamicContext *context, const LocationInfo *info) const = 0;
  // The nodes of `axis` from this node that pass `test` (null: every node),
  // lazily: forward axes in document order, reverse axes nearest first.
  virtual Result getAxisResult(StepAxis::Axis axis, const NodeTest *test, const DynamicContext *context,
                               const LocationInfo *info) const = 0;
  virtual RefCountPointer<const ATBooleanOrDerived> dmIsId(const DynamicContext *context) const = 0;
  virtual RefCountPointer<const ATBooleanOrDerived> dmIsIdRefs(const DynamicContext *context) const = 0;
  // The text that is the whole typed value of this node, as one
  // xs:untypedAtomic, where the model can read it in place (valid while
  // this node lives and its document goes unchanged); null where the typed
  // value must be asked for. By default null.
  virtual const XMLCh *untypedText() const { return 0; }
  // The untyped value of this element's attribute that `test` names (no
  // wildcards), read where the model keeps it: 1 with `text` set to it, 0
  // when the element has no such attribute, -1 where the model cannot tell
  // this way (the attribute has a type, the test asks more than a name);
  // the attribute step is then evaluated in full. By default -1.
  virtual int untypedAttributeText(const NodeTest * /*test*/, const XMLCh *& /*text*/) const { return -1; }
  // The children of this node that pass `test` and whose attribute of the
  // name `attribute` tests has the untyped value `value` of `length` code
  // units, in document order, found where the model keeps the values of
  // attributes hashed; null where it does not, or cannot tell this way
  // (the step and the comparison are then evaluated in full). By default
  // null.
  virtual Result childrenWithAttributeValue(const NodeTest * /*test*/, const NodeTest * /*attribute*/,
                                            const XMLCh * /*value*/, size_t /*length*/,
                                            const LocationInfo * /*info*/) const
  {
    return Result(0);
  }
  // Whether the string value of this node holds `search` (`length` code
  // units, at least one), looked for where the model keeps the texts: 1
  // when it does, 0 when not, -1 where the model cannot tell this way (the
  // value is then made and searched). With `atomized` the node stands for
  // its typed value, so that only a node whose typed value is its string
  // value is searched. By default -1.
  virtual int searchStringValue(const XMLCh * /*search*/, size_t /*length*/, bool /*atomized*/) const { return -1; }
  // One step of a run that stepsResult walks: for a child step, maybe the
  // one position it keeps among each context node's children that pass
  // the test.
  struct PlainStep {
    static const unsigned int LAST = ~0u;
    StepAxis::Axis axis;
    const NodeTest *test;
    // 0: every node; from 1 a position; LAST the last.
    unsigned int position;
  };
  // The nodes that `count` steps without predicates (but positions of
  // child steps) reach from this node,
  // each step taken from every node the one before gave, in the order and
  // as often as StepResult gives them (a descendant step passes over a
  // context node below the one it walked last), where the model reads the
  // whole run at once; null where it cannot (an axis other than child,
  // descendant and descendant-or-self, a test the model cannot answer so):
  // the steps are then evaluated one after the other. `ahead` holds
  // `aheadCount` child steps that the caller reads below each node the run
  // gives (the path a filter of the nodes reads): the model may ask for
  // what they reach before the node's turn, and gives the same nodes
  // either way. By default null.
  virtual Result stepsResult(const PlainStep * /*steps*/, size_t /*count*/, const LocationInfo * /*info*/,
                             const PlainStep * /*ahead*/ = 0, size_t /*aheadCount*/ = 0) const
  {
    return Result(0);
  }
  // Asks the caches for what a walk of this node's children reads first,
  // where the model keeps that apart from the node's item: a reader that
  // comes to the node later, out of document order, finds it there. By
  // default nothing.
  virtual void askForChildren() const {}
  // What visitSteps hands each node it reaches to; each call answers true
  // to end the walk there.
  class StepsVisitor
  {
  public:
    // A node whose typed value is the one xs:untypedAtomic `text` (valid
    // during the call), read where the model keeps it.
    virtual bool visitText(const XMLCh *text, DynamicContext *context) = 0;
    // Any other node, as its item.
    virtual bool visitNode(const Node::Ptr &node, DynamicContext *context) = 0;

  protected:
    ~StepsVisitor() = default;
  };
  // The most steps visitSteps walks.
  static const size_t VISITED_STEPS = 16;
  // The nodes that `count` child steps without predicates (each maybe of
  // one position, the last maybe an attribute step of one name) reach from
  // this node, in the order the steps evaluated one after the other give
  // them, handed to `visitor` until it ends the walk (null: the walk ends
  // at the first node, none handed over), where the model walks them
  // without a result or the items between: 1 when the walk was ended, 0
  // when it ran out, -1 (nothing visited) where the model cannot walk the
  // steps so. By default -1.
  virtual int visitSteps(const PlainStep * /*steps*/, size_t /*count*/, StepsVisitor * /*visitor*/,
                         DynamicContext * /*context*/) const
  {
    return -1;
  }

protected:
  Node() {}
};

// Declares, in a class of a document model, the overrides of every
// operation a node item must answer, so that each model lists them once.
#define VINTREL_NODE_OVERRIDES                                                                                   \
  const XMLCh *asString(const DynamicContext *context) const override;                                          \
  const XMLCh *getTypeURI() const override;                                                                     \
  const XMLCh *getTypeName() const override;                                                                    \
  void generateEvents(EventHandler *events, const DynamicContext *context, bool preserveNS,                     \
                      bool preserveType) const override;                                                        \
  void *getInterface(const XMLCh *name) const override;                                                         \
  bool hasInstanceOfType(const XMLCh *typeURI, const XMLCh *typeName, const DynamicContext *context)            \
    const override;                                                                                             \
  Sequence dmBaseURI(const DynamicContext *context) const override;                                             \
  const XMLCh *dmNodeKind() const override;                                                                     \
  RefCountPointer<const ATQNameOrDerived> dmNodeName(const DynamicContext *context) const override;             \
  const XMLCh *dmStringValue(const DynamicContext *context) const override;                                     \
  Sequence dmTypedValue(DynamicContext *context) const override;                                                \
  Sequence dmDocumentURI(const DynamicContext *context) const override;                                         \
  RefCountPointer<const ATQNameOrDerived> dmTypeName(const DynamicContext *context) const override;             \
  RefCountPointer<const ATBooleanOrDerived> dmNilled(const DynamicContext *context) const override;             \
  bool lessThan(const Node::Ptr &other, const DynamicContext *context) const override;                          \
  bool equals(const Node::Ptr &other) const override;                                                           \
  bool uniqueLessThan(const Node::Ptr &other, const DynamicContext *context) const override;                    \
  Node::Ptr root(const DynamicContext *context) const override;                                                 \
  Node::Ptr dmParent(const DynamicContext *context) const override;                                             \
  Result dmAttributes(const DynamicContext *context, const LocationInfo *info) const override;                  \
  Result dmNamespaceNodes(const DynamicContext *context, const LocationInfo *info) const override;              \
  Result dmChildren(const DynamicContext *context, const LocationInfo *info) const override;                    \
  Result getAxisResult(StepAxis::Axis axis, const NodeTest *test, const DynamicContext *context,                  \
                       const LocationInfo *info) const override;                                                \
  RefCountPointer<const ATBooleanOrDerived> dmIsId(const DynamicContext *context) const override;               \
  RefCountPointer<const ATBooleanOrDerived> dmIsIdRefs(const DynamicContext *context) const override;

#endif
