// Path-tree nodes: wildcard answers, merging, marks, unlinking and the
// printed form.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <xercesc/util/PlatformUtils.hpp>

#include "axis/NodeTest.hpp"
#include "items/Node.hpp"
#include "events/QueryPathNode.hpp"

namespace {

// GoogleTest calls SetUp once before the first test and TearDown once after the last, and takes
// ownership of the environment, so nothing here deletes it. The NodeTest objects below have static
// storage and are built before Initialize runs.
class XercesEnvironment : public ::testing::Environment
{
public:
  void SetUp() override { xercesc::XMLPlatformUtils::Initialize(); }
  void TearDown() override { xercesc::XMLPlatformUtils::Terminate(); }
};
::testing::Environment *const gXerces = ::testing::AddGlobalTestEnvironment(new XercesEnvironment);

using T = QueryPathNode::Type;

// Each UTF-16 unit is cut down to a char, which is right only for ASCII text such as the names
// used here. A null pointer gives an empty string, so a caller that must tell null from empty has
// to check the pointer itself.
std::string s(const XMLCh *x)
{
  std::string out;
  for(; x && *x; ++x) out += (char)*x;
  return out;
}

int childCount(const QueryPathNode *n)
{
  int k = 0;
  for(const QueryPathNode *c = n->getFirstChild(); c; c = c->getNextSibling()) ++k;
  return k;
}

// Walks the child list backwards too, so broken back links show.
std::vector<const QueryPathNode *> children(const QueryPathNode *n)
{
  std::vector<const QueryPathNode *> fwd, back;
  // Inserting at the front turns the backward walk into forward order, so the two vectors can be
  // compared directly.
  for(const QueryPathNode *c = n->getFirstChild(); c; c = c->getNextSibling()) fwd.push_back(c);
  for(const QueryPathNode *c = n->getLastChild(); c; c = c->getPreviousSibling()) back.insert(back.begin(), c);
  EXPECT_EQ(fwd, back);
  // These are EXPECT checks, so a broken link fails the test but the forward list is still
  // returned.
  for(const QueryPathNode *c : fwd) EXPECT_EQ(c->getParent(), n);
  return fwd;
}

// The arguments are node kind, namespace URI and local name. A null URI beside a name means no
// namespace, not any namespace: WildcardTest expects isWildcardURI to be false for elemA.
NodeTest elemA(Node::element_string, nullptr, u"a");
NodeTest elemAinU(Node::element_string, u"u", u"a");
NodeTest elemB(Node::element_string, nullptr, u"b");
NodeTest anyElement(Node::element_string, nullptr, nullptr);
NodeTest anyNode(nullptr, nullptr, nullptr);
NodeTest attrX(Node::attribute_string, nullptr, u"x");
NodeTest textTest(Node::text_string, nullptr, nullptr);
// Built without arguments, this test has neither a name nor a wildcard, so its answers differ from
// those of anyNode, whose parts are all null.
NodeTest bare;

struct WildcardCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and hold only letters
  // and digits.
  const char *name;
  const NodeTest *test;
  T type;
  // The fourth flag is not the conjunction of the other three: AnyElementName is wild although its
  // node kind is fixed, and BareTestAsRoot is wild with the first three false. It also depends on
  // the node's type, as attrX is wild as a child but not as an attribute.
  bool wildName, wildURI, wildNodeType, wild;
  const char *localName;  // expected getName, null for none
  const char *uri;
};

class WildcardTest : public ::testing::TestWithParam<WildcardCase> {};

TEST_P(WildcardTest, Answers)
{
  const WildcardCase &c = GetParam();
  QueryPathNode n(c.test, c.type);
  EXPECT_EQ(n.isWildcardName(), c.wildName);
  EXPECT_EQ(n.isWildcardURI(), c.wildURI);
  EXPECT_EQ(n.isWildcardNodeType(), c.wildNodeType);
  EXPECT_EQ(n.isWildcard(), c.wild);
  // Nullness is compared first because s() would make a null name look like an empty one.
  EXPECT_EQ(n.getName() != nullptr, c.localName != nullptr);
  if(c.localName) {
    EXPECT_EQ(s(n.getName()), c.localName);
  }
  EXPECT_EQ(n.getURI() != nullptr, c.uri != nullptr);
  if(c.uri) {
    EXPECT_EQ(s(n.getURI()), c.uri);
  }
}

INSTANTIATE_TEST_SUITE_P(Tests, WildcardTest, ::testing::Values(
  WildcardCase{"NullTest", nullptr, T::CHILD, true, true, true, true, nullptr, nullptr},
  WildcardCase{"NamedElementNoNamespace", &elemA, T::CHILD, false, false, false, false, "a", nullptr},
  WildcardCase{"NamedElementInNamespace", &elemAinU, T::DESCENDANT, false, false, false, false, "a", "u"},
  WildcardCase{"AnyElementName", &anyElement, T::CHILD, true, true, false, true, nullptr, nullptr},
  WildcardCase{"AnyKind", &anyNode, T::CHILD, true, true, true, true, nullptr, nullptr},
  WildcardCase{"NamedAttributeAsAttribute", &attrX, T::ATTRIBUTE, false, false, true, false, "x", nullptr},
  WildcardCase{"NamedAttributeAsChild", &attrX, T::CHILD, false, false, true, true, "x", nullptr},
  WildcardCase{"TextKind", &textTest, T::CHILD, true, true, true, true, nullptr, nullptr},
  WildcardCase{"BareTestAsRoot", &bare, T::ROOT, false, false, false, true, nullptr, nullptr},
  WildcardCase{"BareTestAsAttribute", &bare, T::ATTRIBUTE, false, false, false, false, nullptr, nullptr}),
  [](const ::testing::TestParamInfo<WildcardCase> &i) { return std::string(i.param.name); });

TEST(QueryPathNode, AppendingEqualChildMergesSubtrees)
{
  QueryPathNode root(nullptr, T::ROOT);
  QueryPathNode *a = root.appendChild(new QueryPathNode(&elemA, T::CHILD));
  QueryPathNode *ab = a->appendChild(new QueryPathNode(&elemB, T::CHILD));

  QueryPathNode *a2 = new QueryPathNode(&elemA, T::CHILD);
  // The two b nodes stay apart under a2 because one is a child step and the other a descendant
  // step.
  a2->appendChild(new QueryPathNode(&elemB, T::CHILD))->appendChild(new QueryPathNode(&attrX, T::ATTRIBUTE));
  a2->appendChild(new QueryPathNode(&elemB, T::DESCENDANT));

  // The node that survives is returned, here the a already in the tree, so callers must go on with
  // the returned pointer; a2 is not touched again.
  EXPECT_EQ(root.appendChild(a2), a);
  ASSERT_EQ(children(&root).size(), 1u);
  // b merged into the existing b (which gained x); the descendant b is new.
  std::vector<const QueryPathNode *> kids = children(a);
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(kids[0], ab);
  EXPECT_EQ(kids[1]->getType(), T::DESCENDANT);
  ASSERT_EQ(children(ab).size(), 1u);
  EXPECT_EQ(ab->getFirstChild()->getType(), T::ATTRIBUTE);
}

TEST(QueryPathNode, ReappendingAChildKeepsOrder)
{
  QueryPathNode root(nullptr, T::ROOT);
  QueryPathNode *a = root.appendChild(new QueryPathNode(&elemA, T::CHILD));
  QueryPathNode *b = root.appendChild(new QueryPathNode(&elemB, T::CHILD));
  // The child equals itself, so this must neither merge it away nor move it behind b.
  EXPECT_EQ(root.appendChild(a), a);
  EXPECT_EQ(children(&root), (std::vector<const QueryPathNode *>{a, b}));
}

TEST(QueryPathNode, AppendingMovesFromOtherParent)
{
  QueryPathNode r1(nullptr, T::ROOT), r2(nullptr, T::ROOT);
  QueryPathNode *a = r1.appendChild(new QueryPathNode(&elemA, T::CHILD));
  QueryPathNode *b = r1.appendChild(new QueryPathNode(&elemB, T::CHILD));
  a->appendChild(new QueryPathNode(&attrX, T::ATTRIBUTE));
  // No removeChild comes first: appending unlinks the node from r1 by itself and takes its
  // attribute child along.
  EXPECT_EQ(r2.appendChild(a), a);
  EXPECT_EQ(children(&r1), (std::vector<const QueryPathNode *>{b}));
  EXPECT_EQ(children(&r2), (std::vector<const QueryPathNode *>{a}));
  EXPECT_EQ(childCount(a), 1);
  EXPECT_EQ(a->getRoot(), &r2);
}

struct MergeCase {
  const char *name;
  const NodeTest *t1;
  T type1;
  const NodeTest *t2;
  T type2;
  // True expects the second append to return the first node and leave one child; false expects
  // two.
  bool merge;
};

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, MergesOnlyEqualNodes)
{
  const MergeCase &c = GetParam();
  QueryPathNode root(nullptr, T::ROOT);
  QueryPathNode *first = root.appendChild(new QueryPathNode(c.t1, c.type1));
  QueryPathNode *second = root.appendChild(new QueryPathNode(c.t2, c.type2));
  EXPECT_EQ(second == first, c.merge);
  EXPECT_EQ(childCount(&root), c.merge ? 1 : 2);
}

// Merging asks for equality, not containment: elemA lies within anyElement, yet both stay. A null
// test and anyNode do count as equal.
INSTANTIATE_TEST_SUITE_P(Pairs, MergeTest, ::testing::Values(
  MergeCase{"BothNull", nullptr, T::CHILD, nullptr, T::CHILD, true},
  MergeCase{"NullAndFullWildcard", nullptr, T::DESCENDANT, &anyNode, T::DESCENDANT, true},
  MergeCase{"SameNamedTest", &elemA, T::CHILD, &elemA, T::CHILD, true},
  MergeCase{"ChildAndDescendant", &elemA, T::CHILD, &elemA, T::DESCENDANT, false},
  MergeCase{"DifferentNames", &elemA, T::CHILD, &elemB, T::CHILD, false},
  MergeCase{"DifferentNamespaces", &elemA, T::CHILD, &elemAinU, T::CHILD, false},
  MergeCase{"NamedInsideWildcard", &elemA, T::CHILD, &anyElement, T::CHILD, false}),
  [](const ::testing::TestParamInfo<MergeCase> &i) { return std::string(i.param.name); });

TEST(QueryPathNode, SubtreeMarksAddOnePairOnce)
{
  QueryPathNode a(&elemA, T::CHILD);
  a.markSubtreeResult();
  a.markSubtreeResult();
  // The value mark needs only the descendant node, which the result mark has already added, so
  // three calls leave two children. On b below, the value mark alone adds one.
  a.markSubtreeValue();
  std::vector<const QueryPathNode *> kids = children(&a);
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(kids[0]->getType(), T::DESCENDANT_ATTR);
  EXPECT_EQ(kids[1]->getType(), T::DESCENDANT);
  EXPECT_EQ(kids[0]->getNodeTest(), nullptr);
  EXPECT_EQ(kids[1]->getNodeTest(), nullptr);

  QueryPathNode b(&elemB, T::CHILD);
  b.markSubtreeValue();
  b.markSubtreeValue();
  ASSERT_EQ(childCount(&b), 1);
  EXPECT_EQ(b.getFirstChild()->getType(), T::DESCENDANT);
}

TEST(QueryPathNode, SubtreeMarksIgnoreAttributeNodes)
{
  // Attributes have no subtree, so both marks must leave these nodes childless.
  for(T type : {T::ATTRIBUTE, T::DESCENDANT_ATTR}) {
    QueryPathNode n(&attrX, type);
    n.markSubtreeResult();
    n.markSubtreeValue();
    EXPECT_EQ(childCount(&n), 0);
  }
}

TEST(QueryPathNode, RemoveChildDetachesOrDeletes)
{
  QueryPathNode root(nullptr, T::ROOT);
  QueryPathNode *a = root.appendChild(new QueryPathNode(&elemA, T::CHILD));
  QueryPathNode *b = root.appendChild(new QueryPathNode(&elemB, T::CHILD));
  QueryPathNode *c = root.appendChild(new QueryPathNode(&attrX, T::ATTRIBUTE));
  QueryPathNode *bx = b->appendChild(new QueryPathNode(&attrX, T::ATTRIBUTE));

  // Taking out the middle child must join a and c in both directions, which children() checks.
  root.removeChild(b, false);
  // With false the node is not deleted, so the caller owns it from here, along with its child bx.
  std::unique_ptr<QueryPathNode> detached(b);
  EXPECT_EQ(children(&root), (std::vector<const QueryPathNode *>{a, c}));
  EXPECT_EQ(b->getParent(), nullptr);
  EXPECT_EQ(b->getNextSibling(), nullptr);
  EXPECT_EQ(b->getPreviousSibling(), nullptr);
  EXPECT_EQ(bx->getRoot(), b);

  // With true the node is deleted, so a and c dangle after these calls. Removing the last child
  // must clear both ends of the list.
  root.removeChild(a, true);
  root.removeChild(c, true);
  EXPECT_EQ(root.getFirstChild(), nullptr);
  EXPECT_EQ(root.getLastChild(), nullptr);
}

TEST(QueryPathNode, PrintedForm)
{
  NodeTest docTest(Node::document_string, nullptr, nullptr);
  QueryPathNode root(&docTest, T::ROOT);
  root.appendChild(new QueryPathNode(&elemA, T::CHILD));
  // The argument is the depth, two spaces a level. A wildcard prints as an asterisk, while the
  // missing namespace of elemA prints as an empty uri. An element test prints no nodeType, and a
  // node without children closes its own tag.
  EXPECT_EQ(root.toString(0),
            "<root uri=\"*\" name=\"*\" nodeType=\"*\">\n"
            "  <child uri=\"\" name=\"a\"/>\n"
            "</root>\n");

  // The tag comes from the node's type, not from its test, which is an element test here.
  QueryPathNode inU(&elemAinU, T::DESCENDANT_ATTR);
  EXPECT_EQ(inU.toString(1), "  <descendant-attr uri=\"u\" name=\"a\"/>\n");

  QueryPathNode any(nullptr, T::ATTRIBUTE);
  EXPECT_EQ(any.toString(), "<attribute uri=\"*\" name=\"*\" nodeType=\"*\"/>\n");

  // A type value without a tag of its own must still print, as UNKNOWN.
  QueryPathNode odd(nullptr, (T)7);
  EXPECT_EQ(odd.toString(), "<UNKNOWN uri=\"*\" name=\"*\" nodeType=\"*\"/>\n");
}

}
