// The node comparisons (is, <<, >>) and the set operators (union,
// intersect, except) over a small in-memory document: their values, what
// they read of their operands, the distinct-node minimum of their static
// types, and the errors of non-node and updating operands.
#include "../ast/PathTestSupport.hpp"

#include "ast/XQDocumentOrder.hpp"
#include "ast/XQStep.hpp"
#include "context/ContextHelpers.hpp"
#include "operators/Except.hpp"
#include "operators/Intersect.hpp"
#include "operators/NodeComparison.hpp"
#include "operators/OrderComparison.hpp"
#include "operators/Union.hpp"

using namespace asttest;

namespace {

class NodeSetTest : public PathTest
{
protected:
  void SetUp() override
  {
    PathTest::SetUp();
    keep = new TreeNode(Node::document_string, u"doc", 0);
    doc = const_cast<TreeNode *>(static_cast<const TreeNode *>(keep.get()));
    a1 = doc->element(u"a");
    b = a1->element(u"b");
    a2 = doc->element(u"a");
    c = doc->element(u"c");
    doc->number();
  }

  VectorOfASTNode pair(ASTNode *left, ASTNode *right)
  {
    VectorOfASTNode v{VintrelAllocator<ASTNode *>(mm)};
    v.push_back(left);
    v.push_back(right);
    return v;
  }
  ASTNode *op(const char *name, ASTNode *left, ASTNode *right)
  {
    const std::string n = name;
    if(n == "is") return new(mm) NodeComparison(pair(left, right), mm);
    if(n == "<<" || n == ">>") return new(mm) OrderComparison(pair(left, right), n == "<<", mm);
    if(n == "union") return new(mm) Union(pair(left, right), mm);
    if(n == "intersect") return new(mm) Intersect(pair(left, right), mm);
    return new(mm) Except(pair(left, right), mm);
  }
  ItemsExpr *one(const TreeNode *n) { return nodes({Node::Ptr(n)}); }
  std::u16string run(const char *name, ASTNode *left, ASTNode *right)
  {
    try {
      return eval(compile(op(name, left, right)));
    }
    catch(const XQException &e) {
      return std::u16string(u"!") + e.getError();
    }
  }
  // Elements typed exactly `n` items, with the properties `props`.
  ItemsExpr *exactly(const std::vector<Item::Ptr> &v, uint32_t n, unsigned int props = 0)
  {
    return items(v, n == 0 ? StaticType() : StaticType(StaticType::ELEMENT_TYPE, n, n), props);
  }

  TreeNode::Ptr keep;
  TreeNode *doc, *a1, *b, *a2, *c;
};

TEST_F(NodeSetTest, NodeComparisons)
{
  EXPECT_EQ(u"true", run("is", one(a1), one(a1)));
  // Equal content, another node.
  EXPECT_EQ(u"false", run("is", one(a1), one(a2)));
  // a << b and b >> a agree, and a node is neither before nor after itself.
  for(const TreeNode *x : {doc, a1, b, a2, c})
    for(const TreeNode *y : {doc, a1, b, a2, c}) {
      const std::u16string before = run("<<", one(x), one(y));
      EXPECT_EQ(before, run(">>", one(y), one(x)));
      EXPECT_EQ(before, x->lessThan(y, dc()) ? u"true" : u"false");
    }
  EXPECT_EQ(u"false", run("<<", one(b), one(b)));
  EXPECT_EQ(u"true", run("<<", one(b), one(a2)));

  // An empty left operand leaves the right one unread; either empty is ().
  ItemsExpr *right = one(a1);
  EXPECT_EQ(u"", run("is", nodes({}), right));
  EXPECT_EQ(0, right->pulled());
  EXPECT_EQ(u"", run(">>", one(a1), nodes({})));

  // Typed at most one boolean even over two single nodes.
  ASTNode *typed = compile(op("is", exactly({Node::Ptr(a1)}, 1), exactly({Node::Ptr(a1)}, 1)));
  EXPECT_EQ(typed->getStaticAnalysis().getStaticType().getMin(), 0u);
  EXPECT_EQ(typed->getStaticAnalysis().getStaticType().getMax(), 1u);
}

TEST_F(NodeSetTest, NonNodeAndUpdatingOperands)
{
  const std::u16string xpty = u"[err:XPTY0004]";
  for(const char *name : {"is", "<<", "union", "intersect", "except"}) {
    SCOPED_TRACE(name);
    // Statically an atomic value, and at run time one behind item()*.
    EXPECT_NE(std::u16string::npos, run(name, integer(1), one(a1)).find(xpty));
    Item::Ptr number = dc()->getItemFactory()->createInteger(7, dc());
    EXPECT_NE(std::u16string::npos,
              run(name, one(a1), items({number}, StaticType(StaticType::ITEM_TYPE, 0, StaticType::UNLIMITED))).find(xpty));

    ItemsExpr *updating = one(a1);
    updating->preset().updating(true);
    EXPECT_NE(std::u16string::npos, errorOf([&]() { compile(op(name, one(a1), updating)); }).find(u"[err:XUST0001]"));
  }
  // Two nodes where one is allowed.
  EXPECT_NE(std::u16string::npos, run("is", nodes({Node::Ptr(a1), Node::Ptr(a2)}), one(a1)).find(xpty));
}

TEST_F(NodeSetTest, SetOperatorsInDocumentOrderWithoutDuplicates)
{
  const std::vector<Item::Ptr> left = {Node::Ptr(c), Node::Ptr(a1), Node::Ptr(a1), Node::Ptr(b)};
  const std::vector<Item::Ptr> right = {Node::Ptr(a2), Node::Ptr(c), Node::Ptr(doc)};
  EXPECT_EQ(u"doc,a,b,a,c", run("union", nodes(left), nodes(right)));
  EXPECT_EQ(u"c", run("intersect", nodes(left), nodes(right)));
  EXPECT_EQ(u"a,b", run("except", nodes(left), nodes(right)));
  EXPECT_EQ(u"a,b,c", run("union", nodes(left), nodes({})));
  EXPECT_EQ(u"", run("intersect", nodes(left), nodes({})));
  EXPECT_EQ(u"a,b,c", run("except", nodes(left), nodes({})));

  // Unordered: duplicates go, the arrival order stays.
  AutoNodeSetOrderingReset reset(ctx.get(), StaticContext::ORDERING_UNORDERED);
  EXPECT_EQ(u"c,a,b,a,doc", run("union", nodes(left), nodes(right)));
}

TEST_F(NodeSetTest, WhatTheSetOperatorsRead)
{
  // except: an empty left never pulls the right; a left node stops at its
  // first identical right node, and the right is read once.
  ItemsExpr *unread = nodes({Node::Ptr(a1)});
  EXPECT_EQ(u"", run("except", nodes({}), unread));
  EXPECT_EQ(0, unread->pulled());
  ItemsExpr *right = nodes({Node::Ptr(a1), Node::Ptr(a2), Node::Ptr(c)});
  EXPECT_EQ(u"", run("except", nodes({Node::Ptr(a1), Node::Ptr(a1)}), right));
  EXPECT_EQ(1, right->pulled());
  // union starts the right operand only after the left one.
  ItemsExpr *second = one(c);
  // Sorting reads everything, so read under the document-order node.
  ASTNode *plain = compile(op("union", one(a1), second));
  ASSERT_EQ(plain->getType(), ASTNode::DOCUMENT_ORDER);
  Result unsorted = static_cast<XQDocumentOrder *>(plain)->getExpression()->createResult(dc());
  EXPECT_EQ(u"a", text(unsorted->next(dc())));
  EXPECT_EQ(0, second->pulled());
  EXPECT_EQ(u"c", text(unsorted->next(dc())));
  // intersect reads both operands whole, even after an empty left one.
  ItemsExpr *whole = nodes({Node::Ptr(a1), Node::Ptr(a2)});
  EXPECT_EQ(u"", run("intersect", nodes({}), whole));
  EXPECT_EQ(2, whole->pulled());
}

TEST_F(NodeSetTest, IntersectKeepsEachLeftNodeOnceWhenTheOrderIsKnown)
{
  // child::a intersect (child::a, child::a): the left path is in document
  // order, so no document-order node stays to remove duplicates.
  ASTNode *node = compile(op("intersect", step(XQStep::CHILD, u"a"),
                             seq({step(XQStep::CHILD, u"a"), step(XQStep::CHILD, u"a")})));
  EXPECT_NE(node->getType(), ASTNode::DOCUMENT_ORDER);
  EXPECT_EQ(u"a,a", evalAt(node, Node::Ptr(doc)));
}

TEST_F(NodeSetTest, StaticMinimumCountsDistinctNodes)
{
  const unsigned int ordered = StaticAnalysis::IN_DOC_ORDER | StaticAnalysis::DOCS_GROUPED;
  struct Case
  {
    const char *op;
    uint32_t leftCount, rightCount;
    uint32_t min;
  } cases[] = {
    {"union", 2, 2, 1}, {"union", 2, 0, 0}, {"union", 1, 3, 1}, {"except", 2, 1, 0},
    {"except", 2, 0, 1}, {"except", 3, 1, 0}, {"intersect", 2, 2, 0},
  };
  for(const Case &k : cases) {
    SCOPED_TRACE(std::string(k.op) + " " + std::to_string(k.leftCount) + " " + std::to_string(k.rightCount));
    std::vector<Item::Ptr> left(k.leftCount, Node::Ptr(a1)), right(k.rightCount, Node::Ptr(a1));
    ASTNode *node = compile(op(k.op, exactly(left, k.leftCount, ordered), exactly(right, k.rightCount)));
    EXPECT_EQ(k.min, node->getStaticAnalysis().getStaticType().getMin());
  }
  // ($a, $a) except $a is empty, ($a, $a) union ($a, $a) one node, even
  // where the left operand's properties remove the document-order node.
  const std::vector<Item::Ptr> twice = {Node::Ptr(a1), Node::Ptr(a1)};
  EXPECT_EQ(u"", eval(compile(op("except", exactly(twice, 2, ordered), one(a1)))));
  EXPECT_EQ(u"a", eval(compile(op("union", exactly(twice, 2), exactly(twice, 2)))));
}

TEST_F(NodeSetTest, CopiesEvaluateAlike)
{
  // Steps from the document node: "." is self::node(), "*" child::node(),
  // and a name the children of that name.
  auto path = [&](const char16_t *p) -> ASTNode * {
    if(p[0] == u'.') return anyNode(XQStep::SELF);
    if(p[0] == u'*') return anyNode(XQStep::CHILD);
    return step(XQStep::CHILD, p);
  };
  struct Case
  {
    const char *op;
    const char16_t *left, *right, *expected;
  } cases[] = {
    {"is", u"c", u".", u"false"},          {"<<", u"c", u".", u"false"},          {">>", u"c", u".", u"true"},
    {"union", u".", u"*", u"doc,a,a,c"}, {"intersect", u"*", u"a", u"a,a"}, {"except", u"*", u"a", u"c"},
  };
  for(const Case &k : cases) {
    SCOPED_TRACE(k.op);
    ASTNode *original = compile(op(k.op, path(k.left), path(k.right)));
    ASTNode *copy = original->copy(dc());
    EXPECT_EQ(k.expected, evalAt(copy, Node::Ptr(doc)));
    EXPECT_EQ(typeOf(original), typeOf(copy));
    copy->release();
    EXPECT_EQ(k.expected, evalAt(original, Node::Ptr(doc)));
  }
}

} // namespace
