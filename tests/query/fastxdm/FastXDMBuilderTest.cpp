// The FastXDM sequence builder, and the read-only update factory.
#include "FastXDMTestSupport.hpp"

#include "ast/XQStep.hpp"
#include "exceptions/DynamicErrorException.hpp"
#include "exceptions/XMLParseException.hpp"
#include "fastxdm/FastXDMAttributeNodeImpl.hpp"
#include "fastxdm/FastXDMSequenceBuilder.hpp"
#include "items/AnyAtomicType.hpp"
#include "context/UpdateFactory.hpp"

using namespace fxtest;

namespace {

class FastXDMBuilderTest : public FastXDMTest
{
};

TEST_F(FastXDMBuilderTest, EachTopLevelItemGetsItsOwnDocument)
{
  FastXDMSequenceBuilder builder(dc());
  // Two text events in a row at the top level must stay two items; inside an element they would
  // join into one text node.
  builder.textEvent(u"a");
  builder.textEvent(u"b");
  builder.startElementEvent(nullptr, nullptr, u"e");
  builder.namespaceEvent(u"p", u"urn:p");
  builder.endElementEvent(nullptr, nullptr, u"e", nullptr, u"untyped");
  builder.atomicItemEvent(AnyAtomicType::STRING, u"s", nullptr, nullptr);
  builder.attributeEvent(nullptr, nullptr, u"x", u"1", nullptr, u"untypedAtomic");
  builder.namespaceEvent(u"q", u"urn:q");
  builder.endEvent();

  Sequence seq = builder.getSequence();
  ASSERT_EQ(6u, seq.getLength());
  std::vector<Node::Ptr> nodes;
  // Item 3 is the atomic string, which must not be cast to a node. Leaving it out shifts the rest:
  // nodes[3] is the attribute at item 4 and nodes[4] the namespace node at item 5.
  for(uint64_t i : {0, 1, 2, 4, 5}) nodes.push_back(static_cast<const Node *>(seq.item(i).get()));
  EXPECT_EQ("text:a text:b element:e attribute:x namespace:q", describe(nodes));
  EXPECT_TRUE(seq.item(3)->isAtomicValue());
  EXPECT_FALSE(nodes[0]->equals(nodes[1]));
  // The element is the top of its tree, with no document node above it.
  EXPECT_TRUE(nodes[2]->dmParent(dc()).isNull());
  EXPECT_EQ("namespace:p", describe(find(nodes[2], XQStep::NAMESPACE, "namespace:p")));

  // A lone attribute has no parent and is its own root; a parentless
  // namespace node is itself and nothing else, and comes first.
  EXPECT_TRUE(nodes[3]->dmParent(dc()).isNull());
  EXPECT_TRUE(nodes[3]->root(dc())->equals(nodes[3]));
  EXPECT_TRUE(axis(nodes[3], XQStep::PARENT).empty());
  EXPECT_TRUE(nodes[4]->equals(nodes[4]));
  // A node made by hand with the same prefix and URI is still another node, so equality here
  // cannot rest on those values.
  EXPECT_FALSE(nodes[4]->equals(new FastXDMNamespaceNodeImpl(0, u"q", u"urn:q", 0)));
  // It sorts ahead of the other four although its event came last.
  for(int i = 0; i < 4; ++i) EXPECT_TRUE(nodes[4]->lessThan(nodes[i], dc())) << i;
}

// The result gives the sequence's items in order, for none, one (kept
// without the sequence's array) and several.
TEST_F(FastXDMBuilderTest, TheResultHoldsTheSequencesItems)
{
  for(int count : {0, 1, 2, 3}) {
    FastXDMSequenceBuilder builder(dc());
    const XMLCh *texts[] = {u"a", u"b", u"c"};
    for(int i = 0; i < count; ++i) builder.textEvent(texts[i]);
    builder.endEvent();
    // The sequence is read before the result from the same builder, so taking it must leave the
    // items in place for getResult.
    Sequence seq = builder.getSequence();
    ASSERT_EQ(static_cast<uint64_t>(count), seq.getLength());
    Result result = builder.getResult();
    for(int i = 0; i < count; ++i) {
      Item::Ptr item = result->next(dc());
      ASSERT_TRUE(item.notNull()) << count;
      // The pointers are compared, not the values: the result has to hand out the very items of
      // the sequence, not equal copies.
      EXPECT_TRUE(item.get() == seq.item(i).get()) << count << " " << i;
      EXPECT_EQ(std::u16string(texts[i]), std::u16string(static_cast<const Node *>(item.get())->dmStringValue(dc())));
    }
    // Once the items are used up the result gives null, at the first call when the count is 0.
    EXPECT_TRUE(result->next(dc()).isNull()) << count;
  }
}

TEST_F(FastXDMBuilderTest, AnEndEventWithNothingOpenIsAnError)
{
  FastXDMSequenceBuilder builder(dc());
  EXPECT_THROW(builder.endElementEvent(nullptr, nullptr, u"e", nullptr, nullptr), XMLParseException);
  EXPECT_THROW(builder.endDocumentEvent(), XMLParseException);
  // The builder has to remain usable after the two refused ends. A balanced pair is accepted, and
  // the document being closed again, one more end is refused like the first.
  builder.startDocumentEvent(nullptr, nullptr);
  builder.endDocumentEvent();
  EXPECT_THROW(builder.endDocumentEvent(), XMLParseException);
  // The refused ends add nothing, which leaves the single document.
  EXPECT_EQ(1u, builder.getSequence().getLength());
}

TEST_F(FastXDMBuilderTest, EveryUpdateIsRefusedAndTheDocumentStaysAsItWas)
{
  Node::Ptr d = parse("<a x='1'><b/>t</a>");
  Node::Ptr a = axis(d, XQStep::CHILD)[0];
  Node::Ptr x = axis(a, XQStep::ATTRIBUTE)[0];
  Node::Ptr b = axis(a, XQStep::CHILD)[0];
  // The serialized element, attribute included, is kept as a string of its own to compare with
  // after all the attempts.
  std::u16string before = a->asString(dc());

  std::unique_ptr<UpdateFactory> factory(dc()->createUpdateFactory());
  ASSERT_NE(nullptr, factory.get());
  // Each kind of update gets a target that suits it: the attribute x for a new value, the document
  // for PUT, and elements for the rest. The value is null where the test supplies no content.
  struct Case {
    PendingUpdate::Type type;
    Node::Ptr target;
    Item::Ptr value;
  } cases[] = {
    {PendingUpdate::INSERT_INTO, a, b},           {PendingUpdate::INSERT_ATTRIBUTES, a, Item::Ptr()},
    {PendingUpdate::REPLACE_VALUE, x, Item::Ptr()}, {PendingUpdate::DELETE, b, Item::Ptr()},
    {PendingUpdate::INSERT_BEFORE, b, b},         {PendingUpdate::INSERT_AFTER, b, b},
    {PendingUpdate::INSERT_INTO_AS_FIRST, a, b},  {PendingUpdate::INSERT_INTO_AS_LAST, a, b},
    {PendingUpdate::REPLACE_NODE, b, b},          {PendingUpdate::REPLACE_ELEMENT_CONTENT, a, Item::Ptr()},
    {PendingUpdate::PUT, d, Item::Ptr()},
  };
  for(const Case &c : cases) {
    // Every update goes in a list of its own, so that a refusal of one cannot hide another being
    // accepted.
    PendingUpdateList pul(PendingUpdate(c.type, c.target, c.value, nullptr));
    EXPECT_THROW(factory->applyUpdates(pul, dc(), DocumentCache::VALIDATION_SKIP), DynamicErrorException) << c.type;
  }
  // Even an empty list cannot complete.
  EXPECT_THROW(factory->applyUpdates(PendingUpdateList(), dc(), DocumentCache::VALIDATION_LAX), DynamicErrorException);
  EXPECT_EQ(before, a->asString(dc()));
  // The children are read through the axis again, so the stored links are checked as well as the
  // serialized form.
  EXPECT_EQ("element:b text:t", describe(axis(a, XQStep::CHILD)));
}

} // namespace
