// The document-order wrapper: sorting with duplicates removed when
// ordered, duplicates removed in arrival order when unordered, atomic
// values passed through, and the wrapper's removal at typing.
#include "PathTestSupport.hpp"

#include "ast/XQDocumentOrder.hpp"
#include "context/ContextHelpers.hpp"

using namespace asttest;

namespace {

// Wraps hand-made item lists in XQDocumentOrder, compiles them under a chosen ordering mode, and
// checks both the node left after typing and the items it yields. The static type and properties
// given with a list are what typing sees, so a test can vary them apart from the items. Each test
// draws its nodes from one small tree built in SetUp.
class DocumentOrderTest : public PathTest
{
protected:
  void SetUp() override
  {
    PathTest::SetUp();
    keep = new TreeNode(Node::document_string, u"doc", 0);
    TreeNode *doc = const_cast<TreeNode *>(static_cast<const TreeNode *>(keep.get()));
    // n2 lies inside n1 and n3 follows n1, so document order is n1, n2, n3. These are plain
    // pointers; keep holds the document for as long as they are used.
    n1 = doc->element(u"n1");
    n2 = n1->element(u"n2");
    n3 = doc->element(u"n3");
    doc->number();
  }

  ASTNode *wrapped(const std::vector<Item::Ptr> &v, StaticContext::NodeSetOrdering ordering, unsigned int props = 0,
                   const StaticType &type = StaticType(StaticType::ELEMENT_TYPE, 0, StaticType::UNLIMITED))
  {
    // The mode is set for the compile call; eval runs after this function has returned, so the
    // compiled node must carry its mode itself.
    AutoNodeSetOrderingReset reset(ctx.get(), ordering);
    return compile(new(mm) XQDocumentOrder(items(v, type, props), mm));
  }

  TreeNode::Ptr keep;
  TreeNode *n1, *n2, *n3;
};

TEST_F(DocumentOrderTest, OrderedSortsAndUnorderedOnlyRemovesDuplicates)
{
  // Both n3 and n1 occur twice. Sorting gives n1,n2,n3, while keeping first arrivals gives
  // n3,n1,n2.
  const std::vector<Item::Ptr> v = {Node::Ptr(n3), Node::Ptr(n1), Node::Ptr(n3), Node::Ptr(n2), Node::Ptr(n1)};
  ASTNode *ordered = wrapped(v, StaticContext::ORDERING_ORDERED);
  ASSERT_EQ(ordered->getType(), ASTNode::DOCUMENT_ORDER);
  EXPECT_EQ(eval(ordered), u"n1,n2,n3");
  EXPECT_EQ(ordered->getStaticAnalysis().getProperties() & 0x09u, 0x09u);

  ASTNode *unordered = wrapped(v, StaticContext::ORDERING_UNORDERED);
  ASSERT_EQ(unordered->getType(), ASTNode::DOCUMENT_ORDER);
  EXPECT_TRUE(static_cast<XQDocumentOrder *>(unordered)->getUnordered());
  EXPECT_EQ(eval(unordered), u"n3,n1,n2");

  for(auto ordering : {StaticContext::ORDERING_ORDERED, StaticContext::ORDERING_UNORDERED})
    EXPECT_EQ(eval(wrapped({}, ordering)), u"");
}

TEST_F(DocumentOrderTest, WrapperRemovesItselfWhereTheOrderIsKnown)
{
  // Already in document order.
  ASTNode *inOrder = wrapped({Node::Ptr(n1)}, StaticContext::ORDERING_ORDERED, StaticAnalysis::IN_DOC_ORDER);
  EXPECT_NE(inOrder->getType(), ASTNode::DOCUMENT_ORDER);
  // No node can come: values pass unchanged.
  ItemFactory *f = ctx->getItemFactory();
  // The values are in descending order on purpose: 2,1 coming back shows that nothing sorted them.
  ASTNode *values = wrapped({f->createInteger(2, dc()), f->createInteger(1, dc())}, StaticContext::ORDERING_ORDERED,
                            0, StaticType(StaticType::DECIMAL_TYPE, 2, 2));
  EXPECT_NE(values->getType(), ASTNode::DOCUMENT_ORDER);
  EXPECT_EQ(eval(values), u"2,1");
}

TEST_F(DocumentOrderTest, DuplicateRemovalKeepsAMinimumOfOne)
{
  // Three to five elements may all be the same node, so only one is certain to remain, while the
  // upper bound of 5 still holds. A minimum of 0 stays 0.
  const StaticType some(StaticType::ELEMENT_TYPE, 3, 5);
  ASTNode *q = wrapped({Node::Ptr(n1)}, StaticContext::ORDERING_ORDERED, 0, some);
  EXPECT_EQ(q->getStaticAnalysis().getStaticType(), StaticType(StaticType::ELEMENT_TYPE, 1, 5));
  const StaticType maybe(StaticType::ELEMENT_TYPE, 0, 5);
  EXPECT_EQ(wrapped({}, StaticContext::ORDERING_ORDERED, 0, maybe)->getStaticAnalysis().getStaticType(), maybe);
}

} // namespace
