// XQStep: one axis step of a path, an axis and a node test applied to the
// context node. The node models deliver each axis through
// Node::getAxisResult, numbered by XQStep::Axis; that numbering is shared
// with them and must not change.
#ifndef VINTREL_AST_XQSTEP_HPP
#define VINTREL_AST_XQSTEP_HPP

#include "ast/ASTNodeImpl.hpp"

class NodeTest;

class XQStep : public ASTNodeImpl
{
public:
  enum Axis {
    ANCESTOR = 0,
    ANCESTOR_OR_SELF = 1,
    ATTRIBUTE = 2,
    CHILD = 3,
    DESCENDANT = 4,
    DESCENDANT_OR_SELF = 5,
    FOLLOWING = 6,
    FOLLOWING_SIBLING = 7,
    NAMESPACE = 8,
    PARENT = 9,
    PRECEDING = 10,
    PRECEDING_SIBLING = 11,
    SELF = 12
  };

  // Adopts `nodeTest`.
  XQStep(Axis axis, NodeTest *nodeTest, XPath2MemoryManager *memMgr);

  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  Axis getAxis() const { return axis_; }
  void setAxis(Axis axis) { axis_ = axis; }
  NodeTest *getNodeTest() const { return nodeTest_; }
  void setNodeTest(NodeTest *nodeTest) { nodeTest_ = nodeTest; }

private:
  Axis axis_;
  NodeTest *nodeTest_;
};

#endif
