// XQStep: one axis step of a path, an axis and a node test applied to the
// context node. The node models deliver each axis through
// Node::getAxisResult, numbered by XQStep::Axis, the numbering of
// items/StepAxis.hpp; it is shared with them and must not change.
//
// A step neither sorts nor removes duplicates: it yields, context node by
// context node, what each node's axis gives (forward axes in document order,
// reverse axes nearest first). The properties it publishes let the path
// decide whether a sort is needed.
#ifndef VINTREL_AST_XQSTEP_HPP
#define VINTREL_AST_XQSTEP_HPP

#include <string>

#include "ast/ASTNodeImpl.hpp"
#include "items/StepAxis.hpp"
#include "runtime/ResultImpl.hpp"
#include "utils/VintrelExport.h"

class Node;
class NodeTest;

class VINTREL_EXPORT XQStep : public ASTNodeImpl
{
public:
  // The axis numbers of items/StepAxis.hpp, under the step's own names.
  typedef StepAxis::Axis Axis;
#define VINTREL_STEP_AXIS_MEMBER(name, number) static constexpr Axis name = StepAxis::name;
  VINTREL_STEP_AXES(VINTREL_STEP_AXIS_MEMBER)
#undef VINTREL_STEP_AXIS_MEMBER

  // Borrows `nodeTest`, which lives in the tree's memory manager.
  XQStep(Axis axis, NodeTest *nodeTest, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  // The axis from the context item.
  virtual Result createResult(DynamicContext *context, int flags = 0) const;
  // The axis from each of `contextItems` in turn, without setting a focus.
  virtual Result iterateResult(const Result &contextItems, DynamicContext *context) const;

  Axis getAxis() const { return axis_; }
  void setAxis(Axis axis) { axis_ = axis; }
  NodeTest *getNodeTest() const { return nodeTest_; }
  void setNodeTest(NodeTest *nodeTest) { nodeTest_ = nodeTest; }

  // The StaticAnalysis property bits of the nodes an axis yields from one
  // context node.
  static unsigned int getAxisProperties(Axis axis);
  static bool isForwardAxis(Axis axis);

private:
  Axis axis_;
  NodeTest *nodeTest_;
};

// The concatenated axis results of a sequence of context nodes. A path
// keeps each node once, so a descendant step passes over a context node
// below the last one it walked from: that node's nodes were among the
// walked one's. Context nodes in document order then give nodes in
// document order, each once, however the context nodes nest.
class VINTREL_EXPORT StepResult : public ResultImpl
{
public:
  // Takes over `parent`; borrows `step`.
  StepResult(const Result &parent, const XQStep *step);
  ~StepResult() override;

  virtual Item::Ptr next(DynamicContext *context);

  // For a child step under a filter that asks whether the node's own
  // attribute of `attribute`'s name equals `value`: reads from each
  // context node whose model can tell (Node::childrenWithAttributeValue)
  // only its children of that value, which the filter still tests; the
  // other context nodes give all their children. Borrows `attribute`.
  const XQStep *getStep() const { return step_; }
  void lookUpAttributeValue(const NodeTest *attribute, const std::u16string &value)
  {
    lookUpAttribute_ = attribute;
    lookUpValue_ = value;
  }

  // `item` as the node a step starts from; raises XPTY0020 at `location`
  // for an item that is not a node.
  static const Node *contextNode(const Item::Ptr &item, const LocationInfo *location);

private:
  Result parent_;
  const XQStep *step_;
  Result current_;
  // For a descendant step, the context node walked last.
  RefCountPointer<const Node> walked_;
  // The attribute value asked for (see lookUpAttributeValue), or null.
  const NodeTest *lookUpAttribute_ = 0;
  std::u16string lookUpValue_;
};

#endif
