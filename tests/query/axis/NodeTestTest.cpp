// Node tests: kind and name matching with wildcards and the default
// element namespace, item types turned into plain tests, static types, the
// subset relation, copies and the stream filter.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../context/ContextFixtures.hpp"
#include "ast/StaticType.hpp"
#include "ast/XQStep.hpp"
#include "axis/NodeTest.hpp"
#include "axis/SelfAxis.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "exceptions/NamespaceLookupException.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "memory/XPath2Utils.hpp"
#include "memory/QualifiedName.hpp"
#include "runtime/ResultImpl.hpp"
#include "runtime/Sequence.hpp"
#include "runtime/SequenceResult.hpp"

using namespace ctxtest;
using xercesc::XMLPlatformUtils;

namespace {

// A node with a kind, a name and element children.
class TestNode : public Node
{
public:
  // The three strings are kept as bare pointers, so they must outlive the node. The tests pass
  // literals and the Node kind constants.
  TestNode(const XMLCh *kind, const XMLCh *uri, const XMLCh *name) : kind_(kind), uri_(uri), name_(name) {}
  // The new node goes straight into a counted pointer, which then owns it.
  static Node::Ptr make(const XMLCh *kind, const XMLCh *uri = nullptr, const XMLCh *name = nullptr)
  {
    return new TestNode(kind, uri, name);
  }

  // Public so that a test can add children after the node is built and see the same node judged
  // again.
  std::vector<Node::Ptr> children;

  // The name doubles as the string value, which lets a test read from "x,y" which nodes came
  // through and in what order.
  const XMLCh *asString(const DynamicContext *) const override { return name_ ? name_ : u""; }
  const XMLCh *getTypeURI() const override { return nullptr; }
  const XMLCh *getTypeName() const override { return nullptr; }
  void generateEvents(EventHandler *, const DynamicContext *, bool, bool) const override {}
  void *getInterface(const XMLCh *) const override { return nullptr; }
  void typeToBuffer(DynamicContext *, xercesc::XMLBuffer &) const override {}
  // Every node claims to be untyped, and the type's URI is ignored. This is what lets element(a,
  // xs:untyped) match a test node.
  bool hasInstanceOfType(const XMLCh *, const XMLCh *typeName, const DynamicContext *) const override
  {
    return XPath2Utils::equals(typeName, u"untyped");
  }
  Sequence dmBaseURI(const DynamicContext *) const override { return Sequence(); }
  const XMLCh *dmNodeKind() const override { return kind_; }
  // A node without a name, such as a text or comment, returns a null pointer rather than an empty
  // name. Otherwise each call makes a new name object, owned by the returned pointer.
  RefCountPointer<const ATQNameOrDerived> dmNodeName(const DynamicContext *) const override
  {
    if(name_ == nullptr) return RefCountPointer<const ATQNameOrDerived>();
    return new TestQName(uri_, name_);
  }
  const XMLCh *dmStringValue(const DynamicContext *) const override { return u""; }
  Sequence dmTypedValue(DynamicContext *) const override { return Sequence(); }
  Sequence dmDocumentURI(const DynamicContext *) const override { return Sequence(); }
  RefCountPointer<const ATQNameOrDerived> dmTypeName(const DynamicContext *) const override { return 0; }
  RefCountPointer<const ATBooleanOrDerived> dmNilled(const DynamicContext *) const override { return 0; }
  bool lessThan(const Node::Ptr &, const DynamicContext *) const override { return false; }
  // Identity is by address: two nodes of the same kind and name are still different nodes.
  bool equals(const Node::Ptr &o) const override { return o.get() == this; }
  bool uniqueLessThan(const Node::Ptr &, const DynamicContext *) const override { return false; }
  Node::Ptr root(const DynamicContext *) const override { return 0; }
  Node::Ptr dmParent(const DynamicContext *) const override { return 0; }
  Result dmAttributes(const DynamicContext *, const LocationInfo *) const override { return 0; }
  Result dmNamespaceNodes(const DynamicContext *, const LocationInfo *) const override { return 0; }
  // The sequence is built anew on each call, so children added between two calls are seen by the
  // second.
  Result dmChildren(const DynamicContext *context, const LocationInfo *) const override
  {
    Sequence s(context->getMemoryManager());
    for(const Node::Ptr &c : children) s.addItem(c);
    return Result(s);
  }
  // Navigation through the node itself yields nothing; a test that wants an axis has to construct
  // it directly.
  Result getAxisResult(XQStep::Axis, const NodeTest *, const DynamicContext *, const LocationInfo *) const override
  {
    return 0;
  }
  RefCountPointer<const ATBooleanOrDerived> dmIsId(const DynamicContext *) const override { return 0; }
  RefCountPointer<const ATBooleanOrDerived> dmIsIdRefs(const DynamicContext *) const override { return 0; }

private:
  const XMLCh *kind_, *uri_, *name_;
};

class NodeTestTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The context holds on to the configuration it is given, and is built afresh for each test, so
    // namespace settings don't leak from one test to the next.
    ctx.reset(new(XMLPlatformUtils::fgMemoryManager) XQContextImpl(&conf, Vintrel::XQUERY,
                                                                   XMLPlatformUtils::fgMemoryManager));
    // Only p is bound here; q stays unbound, which the failing lookup relies on.
    ctx->setNamespaceBinding(u"p", u"urn:p");
    mm = ctx->getMemoryManager();
  }

  // The text may carry a prefix, as in "p:a"; it is resolved later, by the node test's
  // staticResolution.
  QualifiedName *qname(const XMLCh *text) { return new QualifiedName(text, mm); }

  // Which of a fixed set of nodes the test accepts, as a string of letters.
  std::string accepted(const NodeTest &test)
  {
    // The nodes differ from one another in kind, URI or name, so a wrong match on any of these
    // changes the returned string. None of them has children.
    static const XMLCh *E = Node::element_string, *A = Node::attribute_string;
    const struct
    {
      char letter;
      Node::Ptr node;
    } nodes[] = {
      {'a', TestNode::make(E, nullptr, u"a")},                        // element a, no namespace
      {'b', TestNode::make(E, u"urn:p", u"a")},                       // element p:a
      {'c', TestNode::make(E, u"urn:d", u"a")},                       // element a in urn:d
      {'d', TestNode::make(E, nullptr, u"z")},                        // element z
      {'e', TestNode::make(A, nullptr, u"a")},                        // attribute a
      {'f', TestNode::make(A, u"urn:p", u"a")},                       // attribute p:a
      {'g', TestNode::make(Node::text_string)},                       // text
      {'h', TestNode::make(Node::document_string)},                   // document
      {'i', TestNode::make(Node::processing_instruction_string, nullptr, u"t")},  // <?t?>
      {'j', TestNode::make(Node::comment_string)},                    // comment
    };
    // Letters are added in table order, so expected strings must be alphabetical. A test that
    // accepts nothing gives an empty string.
    std::string out;
    for(const auto &n : nodes)
      if(test.filterNode(n.node, ctx.get())) out += n.letter;
    return out;
  }

  // Declared before the context so that it is destroyed after it, as members go in reverse order.
  TestConfiguration conf;
  std::unique_ptr<XQContextImpl> ctx;
  // Borrowed from the context, so it must not be used once the context is gone.
  XPath2MemoryManager *mm = nullptr;
};

TEST_F(NodeTestTest, PlainTestsMatchByKindNamespaceAndName)
{
  struct Case
  {
    const char *name;
    // A factory rather than a finished test, because static resolution changes the test it is
    // called on.
    std::function<NodeTest()> make;
    const XMLCh *defaultElementNS;
    std::string expected;
  } cases[] = {
    {"element()", [] { return NodeTest(Node::element_string); }, nullptr, "abcd"},
    {"element a", [] { return NodeTest(Node::element_string, nullptr, u"a"); }, nullptr, "a"},
    {"element a, default namespace", [] { return NodeTest(Node::element_string, nullptr, u"a"); }, u"urn:d", "c"},
    {"element p:a", [] { return NodeTest(Node::element_string, u"urn:p", u"a"); }, u"urn:d", "b"},
    {"attribute a ignores the default namespace",
     [] { return NodeTest(Node::attribute_string, nullptr, u"a"); }, u"urn:d", "e"},
    {"element *:a",
     [] {
       // A null URI alone means "in no namespace" and would match only a. The wildcard drops the
       // namespace check, so p:a and the one in urn:d match too: "abc".
       NodeTest t(Node::element_string, nullptr, u"a");
       t.setNamespaceWildcard(true);
       return t;
     },
     nullptr, "abc"},
    {"element p:*",
     [] {
       // The name is left open while the URI is still compared. Only b passes: f shares the URI
       // but is an attribute.
       NodeTest t(Node::element_string, u"urn:p", nullptr);
       t.setNamespaceWildcard(false);
       return t;
     },
     nullptr, "b"},
    {"node()", [] { return NodeTest(nullptr, nullptr, nullptr); }, nullptr, "abcdefghij"},
    {"nodes that can have children",
     [] {
       // The choice is made by kind, not by looking for children: these elements and the document
       // are all childless, yet "abcdh" is expected.
       NodeTest t(nullptr, nullptr, nullptr);
       t.setHasChildren(true);
       return t;
     },
     nullptr, "abcdh"},
    {"text()", [] { return NodeTest(Node::text_string); }, nullptr, "g"},
  };
  for(const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // This must come before staticResolution, which reads the default namespace from the context.
    // The context is shared by the cases, so each one sets it, null included, to clear the
    // previous value.
    ctx->setDefaultElementAndTypeNS(c.defaultElementNS);
    NodeTest t = c.make();
    t.staticResolution(ctx.get(), nullptr);
    EXPECT_EQ(accepted(t), c.expected);
  }
}

TEST_F(NodeTestTest, PrefixesResolveOnceAndUnboundOnesFail)
{
  NodeTest t(Node::element_string, nullptr, u"a");
  // The URI starts as null and is filled in from the prefix. Resolution then clears the prefix, so
  // that a second resolution has nothing left to look up.
  t.setNodePrefix(u"p");
  EXPECT_TRUE(t.isNodePrefixSet());
  t.staticResolution(ctx.get(), nullptr);
  EXPECT_FALSE(t.isNodePrefixSet());
  EXPECT_EQ(str(t.getNodeUri()), u"urn:p");
  EXPECT_EQ(accepted(t), "b");

  NodeTest bad(Node::element_string, nullptr, u"a");
  bad.setNodePrefix(u"q");
  LocationInfo where(u"q.xq", 2, 8);
  try {
    bad.staticResolution(ctx.get(), &where);
    FAIL() << "resolved";
  }
  catch(NamespaceLookupException &e) {
    EXPECT_EQ(str(e.getError()), u"No namespace for prefix 'q' [err:XPST0081]");
    EXPECT_EQ(e.getXQueryLine(), 2u);
  }
}

TEST_F(NodeTestTest, SimpleItemTypesBecomePlainTests)
{
  typedef SequenceType::ItemType IT;
  struct Case
  {
    const char *name;
    IT::ItemTestType test;
    // The trailing underscore keeps the node name apart from the case's label. Null means that the
    // item type names no node or no type.
    const XMLCh *name_, *type;
    // True when kind and name alone can't express the item type, so that it must stay attached
    // after resolution.
    bool keepsItemType;
    std::string expected;
  } cases[] = {
    {"element()", IT::ELEMENT_TEST, nullptr, nullptr, false, "abcd"},
    {"element(a) in the default namespace", IT::ELEMENT_TEST, u"a", nullptr, false, "c"},
    {"element(p:a)", IT::ELEMENT_TEST, u"p:a", nullptr, false, "b"},
    {"attribute(a)", IT::ATTRIBUTE_TEST, u"a", nullptr, false, "e"},
    {"node()", IT::ANY_NODE_TEST, nullptr, nullptr, false, "abcdefghij"},
    {"processing-instruction()", IT::PI_TEST, nullptr, nullptr, false, "i"},
    {"processing-instruction(t)", IT::PI_TEST, u"t", nullptr, false, "i"},
    {"processing-instruction(u)", IT::PI_TEST, u"u", nullptr, false, ""},
    {"comment()", IT::COMMENT_TEST, nullptr, nullptr, false, "j"},
    {"text()", IT::TEXT_TEST, nullptr, nullptr, false, "g"},
    {"document-node()", IT::DOCUMENT_TEST, nullptr, nullptr, false, "h"},
    {"element(a, xs:untyped) keeps its item type", IT::ELEMENT_TEST, u"a", u"xs:untyped", true, "c"},
    {"document-node(element(a)) keeps its item type", IT::DOCUMENT_TEST, u"a", nullptr, true, ""},
  };
  for(const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // With urn:d as default, element(a) picks c instead of a. The attribute test still picks e,
    // since the default applies to elements only.
    ctx->setDefaultElementAndTypeNS(u"urn:d");
    NodeTest t;
    // Each case needs its own item type, because the node test takes ownership of it and may drop
    // it during resolution.
    t.setItemType(new IT(c.test, c.name_ ? qname(c.name_) : nullptr, c.type ? qname(c.type) : nullptr));
    t.staticResolution(ctx.get(), nullptr);
    EXPECT_EQ(t.getItemType() != nullptr, c.keepsItemType);
    // The document test with an element accepts nothing here because node h has no children, not
    // because its kind is wrong.
    EXPECT_EQ(accepted(t), c.expected);
  }
}

TEST_F(NodeTestTest, DocumentTestWithAnElementLooksAtTheChildren)
{
  NodeTest t;
  t.setItemType(new SequenceType::ItemType(SequenceType::ItemType::DOCUMENT_TEST, qname(u"a")));
  t.staticResolution(ctx.get(), nullptr);

  // The bare pointer is kept only to reach the children; the counted pointer on the next line owns
  // the node, so it must not be deleted.
  TestNode *doc = new TestNode(Node::document_string, nullptr, nullptr);
  Node::Ptr holder(doc);
  // An empty document has no element to match, so it fails although its kind is right.
  EXPECT_FALSE(t.filterNode(holder, ctx.get()));
  // The comment comes first to show that children other than elements are skipped in the search
  // for the first element.
  doc->children.push_back(TestNode::make(Node::comment_string));
  doc->children.push_back(TestNode::make(Node::element_string, nullptr, u"a"));
  EXPECT_TRUE(t.filterNode(holder, ctx.get()));
  // Only the first element child is looked at: a second one changes nothing.
  doc->children.push_back(TestNode::make(Node::element_string, nullptr, u"b"));
  EXPECT_TRUE(t.filterNode(holder, ctx.get()));

  TestNode *other = new TestNode(Node::document_string, nullptr, nullptr);
  Node::Ptr otherHolder(other);
  // The reverse order of the document above: a is present, but b is the first element child, so
  // the document is refused.
  other->children.push_back(TestNode::make(Node::element_string, nullptr, u"b"));
  other->children.push_back(TestNode::make(Node::element_string, nullptr, u"a"));
  EXPECT_FALSE(t.filterNode(otherHolder, ctx.get()));
}

TEST_F(NodeTestTest, CopiesOwnTheirItemTypes)
{
  // Held on the heap so that it can be destroyed while its copies are still in use.
  std::unique_ptr<NodeTest> original(new NodeTest);
  original->setItemType(new SequenceType::ItemType(SequenceType::ItemType::ELEMENT_TEST, qname(u"a"),
                                                   qname(u"xs:untyped")));
  // This constructor takes a pointer, not a reference.
  NodeTest copy(original.get());
  NodeTest assigned;
  assigned = *original;
  // Self-assignment must not free the item type before copying it. If it did, the resolution and
  // matching of this object further down would work on freed memory.
  assigned = assigned;
  // Different addresses show that the item type was duplicated rather than shared.
  EXPECT_NE(copy.getItemType(), original->getItemType());
  EXPECT_NE(assigned.getItemType(), original->getItemType());

  original.reset();  // a shared item type would now be gone
  // Resolving reads the names inside the item type, so the copies are really exercised after the
  // original is gone. No default namespace is set, hence a and not c.
  copy.staticResolution(ctx.get(), nullptr);
  assigned.staticResolution(ctx.get(), nullptr);
  EXPECT_EQ(accepted(copy), "a");
  EXPECT_EQ(accepted(assigned), "a");
}

TEST_F(NodeTestTest, StaticTypeAndExactness)
{
  struct Case
  {
    const char *name;
    NodeTest test;
    uint32_t flags;
    // Exact means that the static type says everything the test does. "element a" isn't exact: its
    // type only says element, so the name would still have to be checked.
    bool exact;
  } cases[] = {
    {"element()", NodeTest(Node::element_string), StaticType::ELEMENT_TYPE, true},
    {"element a", NodeTest(Node::element_string, nullptr, u"a"), StaticType::ELEMENT_TYPE, false},
    {"attribute()", NodeTest(Node::attribute_string), StaticType::ATTRIBUTE_TYPE, true},
    {"node()", NodeTest(nullptr, nullptr, nullptr), StaticType::NODE_TYPE, true},
    {"namespace()", NodeTest(Node::namespace_string), StaticType::NAMESPACE_TYPE, true},
  };
  for(const Case &c : cases) {
    SCOPED_TRACE(c.name);
    StaticType st;
    // Seeded with the opposite of the expected answer, so a call that never sets the flag fails
    // the case.
    bool exact = !c.exact;
    c.test.getStaticType(st, ctx.get(), exact, nullptr);
    // The type describes a single node that passes, hence exactly one, whatever the number of
    // nodes tested.
    EXPECT_EQ(st, StaticType(c.flags, 1, 1));
    EXPECT_EQ(exact, c.exact);
  }
  NodeTest withChildren(nullptr, nullptr, nullptr);
  withChildren.setHasChildren(true);
  StaticType st;
  bool exact = false;
  withChildren.getStaticType(st, ctx.get(), exact, nullptr);
  // The kind is null here as for node(), but the children flag narrows the type to the two kinds
  // that can have them.
  EXPECT_EQ(st, StaticType(StaticType::DOCUMENT_TYPE | StaticType::ELEMENT_TYPE, 1, 1));
}

TEST_F(NodeTestTest, SubsetRelation)
{
  // None of these is resolved, so the relation is checked on the tests as constructed.
  NodeTest elemA(Node::element_string, nullptr, u"a"), elemAny(Node::element_string), any(nullptr, nullptr, nullptr),
    elemB(Node::element_string, nullptr, u"b"), attrA(Node::attribute_string, nullptr, u"a"), typed;
  typed.setItemType(new SequenceType::ItemType(SequenceType::ItemType::ELEMENT_TEST));
  struct Case
  {
    // A null pointer stands for no restriction. As b it contains everything; as a it fits only
    // into null or the any-node test, not into elemAny. A test that still carries an item type
    // isn't compared in detail: typed isn't reported as a subset even of the any-node test, so
    // false doesn't prove that some node falls outside.
    const NodeTest *a, *b;
    bool expected;
  } cases[] = {
    {&elemA, &elemAny, true}, {&elemA, &any, true},    {&elemAny, &elemA, false}, {&elemA, &elemB, false},
    {&attrA, &elemAny, false}, {&any, &elemAny, false}, {&typed, &any, false},     {&typed, nullptr, true},
    {&elemA, nullptr, true},  {nullptr, &any, true},    {nullptr, &elemAny, false}, {nullptr, &typed, false},
  };
  // The cases have no labels, so the index identifies a failing one.
  for(size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    EXPECT_EQ(NodeTest::isSubsetOf(cases[i].a, cases[i].b), cases[i].expected) << "case " << i;
}

TEST_F(NodeTestTest, FilterResultKeepsTheNodesThatPass)
{
  NodeTest elements(Node::element_string);
  // With empty input the first call to next must already return null.
  Sequence none(mm);
  EXPECT_TRUE(elements.filterResult(Result(none), nullptr)->next(ctx.get()).isNull());

  // Rejected nodes stand before and between the matching ones, so the filter has to skip at the
  // start as well as midway, and keep the input order.
  Sequence mixed(mm);
  mixed.addItem(TestNode::make(Node::text_string));
  mixed.addItem(TestNode::make(Node::element_string, nullptr, u"x"));
  mixed.addItem(TestNode::make(Node::text_string));
  mixed.addItem(TestNode::make(Node::element_string, nullptr, u"y"));
  Result r = elements.filterResult(Result(mixed), nullptr);
  EXPECT_EQ(texts(r->toSequence(ctx.get()), ctx.get()), u"x,y");

  // Here every node is rejected: the filter must run on to the end of its input and return null,
  // not the last node it looked at. The underscore keeps the variable from hiding the texts helper
  // used below.
  Sequence texts_(mm);
  texts_.addItem(TestNode::make(Node::text_string));
  EXPECT_TRUE(elements.filterResult(Result(texts_), nullptr)->next(ctx.get()).isNull());

  // The self axis yields the node it was built with, once, without asking the node for an axis
  // result.
  Result self(new SelfAxis(nullptr, TestNode::make(Node::element_string, nullptr, u"s")));
  EXPECT_EQ(texts(self->toSequence(ctx.get()), ctx.get()), u"s");
}

} // namespace
