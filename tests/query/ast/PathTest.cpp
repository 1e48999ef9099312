// Axis steps, the context item and path expressions over the in-test
// document model: the axis table, step typing and evaluation with their
// errors, path properties and sorting, the typing rewrites, the node
// checks of the steps, the dropped-step rule and saturating cardinalities.
#include "PathTestSupport.hpp"

#include "ast/XQContextItem.hpp"
#include "ast/XQDocumentOrder.hpp"
#include "ast/XQNav.hpp"
#include "ast/XQPredicate.hpp"
#include "ast/XQStep.hpp"
#include "debug/PrintAST.hpp"

using namespace asttest;

namespace {

class StepPathTest : public PathTest
{
protected:
  // <r><a id><b1/><b2/></a><a><b3/></a><c/></r>
  void SetUp() override
  {
    PathTest::SetUp();
    root = new TreeNode(Node::document_string, u"doc", 0);
    keep = root;
    r = root->element(u"r");
    a1 = r->element(u"a");
    a1->attribute(u"id");
    a1->element(u"b")->element(u"x");
    a1->element(u"b");
    a2 = r->element(u"a");
    a2->element(u"b");
    c = r->element(u"c");
    root->number();
  }

  XQNav *path(std::initializer_list<ASTNode *> steps)
  {
    XQNav *nav = new(mm) XQNav(mm);
    for(ASTNode *s : steps) nav->addStep(s);
    return nav;
  }

  Node::Ptr rootPtr() { return Node::Ptr(root); }

  TreeNode::Ptr keep;
  TreeNode *root, *r, *a1, *a2, *c;
};

TEST_F(StepPathTest, AxisTable)
{
  struct Row
  {
    XQStep::Axis axis;
    const char *name;
    bool forward;
    unsigned int props;
  };
  const Row rows[] = {
    {XQStep::ANCESTOR, "ancestor", false, 0x18},
    {XQStep::ANCESTOR_OR_SELF, "ancestor-or-self", false, 0x18},
    {XQStep::ATTRIBUTE, "attribute", true, 0x1F},
    {XQStep::CHILD, "child", true, 0x1F},
    {XQStep::DESCENDANT, "descendant", true, 0x1D},
    {XQStep::DESCENDANT_OR_SELF, "descendant-or-self", true, 0x1D},
    {XQStep::FOLLOWING, "following", true, 0x19},
    {XQStep::FOLLOWING_SIBLING, "following-sibling", true, 0x1B},
    {XQStep::NAMESPACE, "namespace", true, 0x1F},
    {XQStep::PARENT, "parent", false, 0x3B},
    {XQStep::PRECEDING, "preceding", false, 0x18},
    {XQStep::PRECEDING_SIBLING, "preceding-sibling", false, 0x1A},
    {XQStep::SELF, "self", true, 0x7F},
  };
  for(unsigned int i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
    EXPECT_EQ(rows[i].axis, static_cast<XQStep::Axis>(i));
    EXPECT_EQ(XQStep::isForwardAxis(rows[i].axis), rows[i].forward) << rows[i].name;
    EXPECT_EQ(XQStep::getAxisProperties(rows[i].axis), rows[i].props) << rows[i].name;
    EXPECT_EQ(PrintAST::getAxisName(rows[i].axis), rows[i].name);
  }
  EXPECT_EQ(PrintAST::getAxisName(static_cast<XQStep::Axis>(13)), "unknown");
}

TEST_F(StepPathTest, StepTypingByAxisAndContextItemType)
{
  ctx->setContextItemType(StaticType(StaticType::ELEMENT_TYPE, 1, 1));
  const StaticType self = compile(anyNode(XQStep::SELF))->getStaticAnalysis().getStaticType();
  EXPECT_EQ(self, StaticType(StaticType::ELEMENT_TYPE, 0, StaticType::UNLIMITED));
  XQStep *text = new(mm) XQStep(XQStep::SELF, test(Node::text_string), mm);
  EXPECT_EQ(compile(text)->getStaticAnalysis().getStaticType().getFlags(), 0u);

  ASTNode *parent = compile(anyNode(XQStep::PARENT));
  EXPECT_EQ(parent->getStaticAnalysis().getStaticType(),
            StaticType(StaticType::DOCUMENT_TYPE | StaticType::ELEMENT_TYPE, 0, StaticType::UNLIMITED));
  EXPECT_EQ(parent->getStaticAnalysis().getProperties(), 0x3Bu);
  EXPECT_TRUE(parent->getStaticAnalysis().isContextItemUsed());

  // "." has the context item's type, exactly once, and every property.
  ASTNode *dot = compile(new(mm) XQContextItem(mm));
  EXPECT_EQ(dot->getStaticAnalysis().getStaticType(), StaticType(StaticType::ELEMENT_TYPE, 1, 1));
  EXPECT_EQ(dot->getStaticAnalysis().getProperties(), 0x7Fu);
}

TEST_F(StepPathTest, UndefinedContextItemIsXPDY0002)
{
  const std::u16string text = u"It is an error for the context item to be undefined when using it [err:XPDY0002]";
  ctx->setContextItemType(StaticType());
  EXPECT_EQ(errorOf([&] { compile(step(XQStep::CHILD, u"a")); }), text);
  EXPECT_EQ(errorOf([&] { compile(new(mm) XQContextItem(mm)); }), text);
  // Typed without a static context, nothing is checked.
  EXPECT_EQ(errorOf([&] { step(XQStep::CHILD, u"a")->staticTypingImpl(nullptr); }), u"<no error>");

  // At run time: no context item.
  ctx->setContextItem(nullptr);
  EXPECT_EQ(errorOf([&] { eval(new(mm) XQContextItem(mm)); }), text);
  EXPECT_EQ(errorOf([&] { eval(step(XQStep::CHILD, u"a")); }), text);
}

TEST_F(StepPathTest, StepReadsEachContextNodeAndRejectsAtomicContext)
{
  XQStep *children = step(XQStep::CHILD, u"b");
  const std::vector<Item::Ptr> contexts = {Node::Ptr(a1), Node::Ptr(a2)};
  Result none = children->iterateResult(Result(0), dc());
  EXPECT_TRUE(none->next(dc()).isNull());

  Result two = children->iterateResult(Result(Sequence(contexts[0], mm)), dc());
  EXPECT_EQ(text(two->next(dc())), u"b");

  // A node, then an integer: the node's children come first.
  Sequence mixed(mm);
  mixed.addItem(contexts[1]);
  mixed.addItem(ctx->getItemFactory()->createInteger(1, dc()));
  Result r2 = children->iterateResult(Result(mixed), dc());
  EXPECT_EQ(text(r2->next(dc())), u"b");
  EXPECT_EQ(errorOf([&] { r2->next(dc()); }),
            u"An attempt was made to perform an axis step when the Context Item was not a node [err:XPTY0020]");
}

TEST_F(StepPathTest, PathPropertiesDecideTheSort)
{
  ctx->setContextItemType(StaticType(StaticType::DOCUMENT_TYPE, 1, 1));
  // child::a/child::b: no sort needed, the wrapper is gone.
  ASTNode *ab = compile(path({step(XQStep::CHILD, u"r"), step(XQStep::CHILD, u"a"), step(XQStep::CHILD, u"b")}));
  EXPECT_EQ(ab->getType(), ASTNode::NAV);
  EXPECT_EQ(ab->getStaticAnalysis().getProperties(), 0x1Fu);

  // child::a/parent::node(): each parent once, sorted.
  ASTNode *ap = compile(path({step(XQStep::CHILD, u"a"), anyNode(XQStep::PARENT)}));
  ASSERT_EQ(ap->getType(), ASTNode::DOCUMENT_ORDER);
  const ASTNode *inner = static_cast<XQDocumentOrder *>(ap)->getExpression();
  EXPECT_EQ(inner->getStaticAnalysis().getProperties(), 0x18u);
  EXPECT_EQ(evalAt(ap, Node::Ptr(r)), u"r");

  // descendant::b/ancestor::a: parents reached twice, sorted and unique.
  ASTNode *ba = compile(path({step(XQStep::DESCENDANT, u"b"), step(XQStep::ANCESTOR, u"a")}));
  EXPECT_EQ(evalAt(ba, rootPtr()), u"a,a");
  EXPECT_EQ(evalAt(compile(path({step(XQStep::DESCENDANT, u"b"), anyNode(XQStep::PARENT)})), rootPtr()), u"a,a");
}

// "a//b" becomes "a/descendant::b", and the path's properties follow the
// rewritten steps: the descendants of disjoint elements in order are in
// order, so no sort is left.
TEST_F(StepPathTest, DoubleSlashPropertiesFollowTheRewrite)
{
  ctx->setContextItemType(StaticType(StaticType::ELEMENT_TYPE, 1, 1));
  XQNav *nav = path({step(XQStep::CHILD, u"a"), anyNode(XQStep::DESCENDANT_OR_SELF), step(XQStep::CHILD, u"b")});
  ASTNode *once = compile(nav);
  EXPECT_EQ(once, nav);
  EXPECT_EQ(nav->getStaticAnalysis().getProperties(), 0x1Du);
  ASSERT_EQ(nav->getSteps().size(), 2u);
  EXPECT_EQ(static_cast<XQStep *>(nav->getSteps()[1].step)->getAxis(), XQStep::DESCENDANT);
  EXPECT_EQ(evalAt(once, Node::Ptr(r)), u"b,b,b");

  EXPECT_EQ(once->staticTyping(ctx.get(), nullptr), nav);
  EXPECT_EQ(nav->getStaticAnalysis().getProperties(), 0x1Du);
}

TEST_F(StepPathTest, NodeStepRewrites)
{
  ctx->setContextItemType(StaticType(StaticType::ELEMENT_TYPE, 1, 1));
  // descendant-or-self::node()/child::b[1] keeps both steps: the predicate
  // counts positions per parent.
  XQNav *first = path({anyNode(XQStep::DESCENDANT_OR_SELF),
                       new(mm) XQPredicate(step(XQStep::CHILD, u"b"), integer(1), mm)});
  ASTNode *q = compile(first);
  EXPECT_EQ(first->getSteps().size(), 2u);
  EXPECT_TRUE(static_cast<XQStep *>(first->getSteps()[0].step)->getNodeTest()->getHasChildren());
  EXPECT_EQ(evalAt(q, Node::Ptr(r)), u"b,b");

  // A boolean predicate does not stop the rewrite.
  ItemsExpr *yes = items({ctx->getItemFactory()->createBoolean(true, dc())}, StaticType(StaticType::BOOLEAN_TYPE));
  XQNav *filtered =
    path({anyNode(XQStep::DESCENDANT_OR_SELF), new(mm) XQPredicate(step(XQStep::CHILD, u"b"), yes, mm)});
  compile(filtered);
  ASSERT_EQ(filtered->getSteps().size(), 1u);
  const XQPredicate *pred = static_cast<XQPredicate *>(filtered->getSteps()[0].step);
  EXPECT_EQ(static_cast<XQStep *>(pred->getExpression())->getAxis(), XQStep::DESCENDANT);

  // node()/attribute::x only needs elements before it.
  XQStep *any = anyNode(XQStep::CHILD);
  XQNav *attr = path({any, new(mm) XQStep(XQStep::ATTRIBUTE, test(Node::attribute_string, u"id"), mm)});
  EXPECT_EQ(evalAt(compile(attr), Node::Ptr(r)), u"id");
  EXPECT_FALSE(any->getNodeTest()->getTypeWildcard());
  EXPECT_EQ(any->getNodeTest()->getNodeType(), Node::element_string);
}

TEST_F(StepPathTest, NonNodesBetweenAndAfterSteps)
{
  ItemFactory *f = ctx->getItemFactory();
  const StaticType anything(StaticType::ITEM_TYPE, 0, StaticType::UNLIMITED);
  // A step before the last yields an integer.
  ASTNode *q = compile(path({items({Node::Ptr(a1), f->createInteger(1, dc())}, anything), step(XQStep::CHILD)}));
  EXPECT_EQ(errorOf([&] { eval(q); }),
            u"The result of a step expression (StepExpr) is not a sequence of nodes [err:XPTY0019]");

  // The last step mixes nodes and values, in either order.
  Item::Ptr one = f->createInteger(1, dc());
  for(bool nodeFirst : {true, false}) {
    std::vector<Item::Ptr> mixed = nodeFirst ? std::vector<Item::Ptr>{Node::Ptr(a1), one}
                                             : std::vector<Item::Ptr>{one, Node::Ptr(a1)};
    ItemsExpr *last = items(mixed, anything);
    last->preset().contextItemUsed(true);
    ASTNode *m = compile(path({step(XQStep::CHILD, u"a"), last}));
    EXPECT_EQ(errorOf([&] { evalAt(m, Node::Ptr(r)); }),
              u"The result of the last step in a path expression contains both nodes and atomic values "
              u"[err:XPTY0018]");
  }

  // child::a/string-like: values only, no checks and no sort.
  FnExpr *name = fn([](DynamicContext *c) { return c->getItemFactory()->createString(c->getContextItem()->asString(c), c); },
                    StaticType(StaticType::STRING_TYPE, 1, 1));
  name->usesFocus(true, false, false);
  ASTNode *s = compile(path({step(XQStep::CHILD, u"a"), name}));
  EXPECT_EQ(s->getType(), ASTNode::NAV);
  EXPECT_EQ(evalAt(s, Node::Ptr(r)), u"a,a");
}

TEST_F(StepPathTest, StepsBeforeAFocusFreeStepAreDroppedOnlyWhenHarmless)
{
  ctx->setContextItemType(StaticType(StaticType::ELEMENT_TYPE, 1, 1));
  const StaticType oneNode(StaticType::ELEMENT_TYPE, 1, 1);
  // let $v := <b> return child::a/$v: empty for a node without a children.
  {
    ASTNode *q = compile(flwor(letClause(start(), u"v", items({Node::Ptr(a1)}, oneNode)),
                               path({step(XQStep::CHILD, u"a"), var(u"v")})));
    EXPECT_EQ(evalAt(q, Node::Ptr(a2)), u"");
    EXPECT_EQ(evalAt(q, Node::Ptr(r)), u"a");
  }
  // let $v := <b> return (1, 2)/$v still fails.
  {
    ASTNode *q = compile(flwor(letClause(start(), u"v", items({Node::Ptr(a1)}, oneNode)),
                               path({seq({integer(1), integer(2)}), var(u"v")})));
    EXPECT_EQ(errorOf([&] { eval(q); }),
              u"The result of a step expression (StepExpr) is not a sequence of nodes [err:XPTY0019]");
  }
  // let $d := <one node>, $v := <b> return $d/$v is $v alone.
  {
    LetTuple *d = letClause(start(), u"d", items({Node::Ptr(r)}, oneNode));
    LetTuple *v = letClause(d, u"v", items({Node::Ptr(c), Node::Ptr(a1)},
                                          StaticType(StaticType::ELEMENT_TYPE, 2, 2)));
    XQNav *nav = path({var(u"d"), var(u"v")});
    ASTNode *q = compile(flwor(v, nav));
    ASSERT_EQ(nav->getSteps().size(), 1u);
    EXPECT_EQ(nav->getSteps()[0].step->getType(), ASTNode::VARIABLE);
    EXPECT_EQ(nav->getStaticAnalysis().getStaticType(), StaticType(StaticType::ELEMENT_TYPE, 2, 2));
    // In document order.
    ctx->setContextItem(nullptr);
    EXPECT_EQ(eval(q), u"a,c");
  }
}

TEST_F(StepPathTest, CardinalityProductsSaturate)
{
  const uint32_t big = 1u << 20;
  const StaticType many(StaticType::ELEMENT_TYPE, big, big);
  XQNav *nav = path({items({}, many), items({}, many)});
  nav->staticTypingImpl(nullptr);
  EXPECT_EQ(nav->getStaticAnalysis().getStaticType().getMax(), StaticType::UNLIMITED);
  EXPECT_GE(nav->getStaticAnalysis().getStaticType().getMin(), big);
}

TEST_F(StepPathTest, NestedPathsAreSplicedAndCopied)
{
  ctx->setContextItemType(StaticType(StaticType::ELEMENT_TYPE, 1, 1));
  XQNav *inner = path({step(XQStep::CHILD, u"a"), step(XQStep::CHILD, u"b")});
  XQNav *outer = path({inner, step(XQStep::CHILD, u"x")});
  ASSERT_EQ(outer->getSteps().size(), 3u);
  ASTNode *q = compile(outer);
  EXPECT_EQ(evalAt(q, Node::Ptr(r)), u"x");

  // The copy evaluates alike and has a node test of its own.
  ASTNode *copy = q->copy(dc());
  EXPECT_EQ(evalAt(copy, Node::Ptr(r)), u"x");
  const XQNav *copied = static_cast<const XQNav *>(copy);
  EXPECT_TRUE(copied->getSortAdded());
  EXPECT_NE(static_cast<XQStep *>(copied->getSteps()[0].step)->getNodeTest(),
            static_cast<XQStep *>(outer->getSteps()[0].step)->getNodeTest());
  copy->release();
}

} // namespace
