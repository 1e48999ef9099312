// Document order and the axes over parsed FastXDM documents.
#include "FastXDMTestSupport.hpp"

#include <algorithm>

#include "ast/XQStep.hpp"
#include "fastxdm/FastXDMAttributeNodeImpl.hpp"

using namespace fxtest;

namespace {

class FastXDMAxisTest : public FastXDMTest
{
};

TEST_F(FastXDMAxisTest, ElementAttributeNamespaceChildOrder)
{
  Node::Ptr d = parse("<e a='1' xmlns:p='u'><c/></e>");
  Node::Ptr e = axis(d, XQStep::CHILD)[0];
  Node::Ptr a = axis(e, XQStep::ATTRIBUTE)[0];
  Node::Ptr p = find(e, XQStep::NAMESPACE, "namespace:p");
  Node::Ptr c = axis(e, XQStep::CHILD)[0];
  // The list puts an element's attributes ahead of its namespace nodes, and both ahead of its
  // children, although the namespace declaration is no child or attribute in the tree.
  expectDocumentOrder({d, e, a, p, c});
  // Fresh items of the same node are equal and unordered.
  EXPECT_TRUE(axis(e, XQStep::ATTRIBUTE)[0]->equals(a));
  EXPECT_TRUE(find(e, XQStep::NAMESPACE, "namespace:p")->equals(p));
  // The binding of p made on e is also in scope at c, but the node found from c belongs to c. The
  // same prefix and URI are therefore not enough for equality; the element matters too.
  EXPECT_FALSE(find(c, XQStep::NAMESPACE, "namespace:p")->equals(p));
}

TEST_F(FastXDMAxisTest, TreesOrderByTheirDocumentsConsistently)
{
  // Two nodes are taken from each of six documents, the inner x before its own document node, so
  // the vector does not start out in document order.
  std::vector<Node::Ptr> nodes;
  for(int i = 0; i < 6; ++i) {
    Node::Ptr d = parse("<r><x/></r>");
    nodes.push_back(axis(axis(d, XQStep::CHILD)[0], XQStep::CHILD)[0]);
    nodes.push_back(d);
  }
  // A strict weak order: sorting twice with fresh root items agrees, and
  // every pair is ordered one way only.
  for(const Node::Ptr &x : nodes) {
    for(const Node::Ptr &y : nodes) {
      // Equal pairs, such as a node with itself, are skipped. For the others the two answers must
      // differ, which rules out both nodes coming first as well as neither.
      if(!x->equals(y)) {
        EXPECT_NE(x->lessThan(y, dc()), y->lessThan(x, dc()));
      }
    }
  }
  std::vector<Node::Ptr> sorted = nodes;
  // The comparison looks at roots alone, so the two nodes of one document tie and may end up
  // either way round.
  std::sort(sorted.begin(), sorted.end(),
            [&](const Node::Ptr &x, const Node::Ptr &y) { return x->root(dc())->lessThan(y->root(dc()), dc()); });
  std::vector<Node::Ptr> again = nodes;
  // Starting from the reversed vector with another algorithm shows that the order between
  // documents depends neither on the input order nor on which root items happen to be made for a
  // comparison.
  std::reverse(again.begin(), again.end());
  std::stable_sort(again.begin(), again.end(),
                   [&](const Node::Ptr &x, const Node::Ptr &y) { return x->root(dc())->lessThan(y->root(dc()), dc()); });
  // Only the roots are compared by position, because the order within a tied pair is not fixed.
  for(size_t i = 0; i < sorted.size(); ++i) EXPECT_TRUE(sorted[i]->root(dc())->equals(again[i]->root(dc())));
}

TEST_F(FastXDMAxisTest, AxesFromElementsAndText)
{
  Node::Ptr d = parse("<a><b><c/></b>t<d>u</d></a>");
  Node::Ptr a = axis(d, XQStep::CHILD)[0];
  Node::Ptr b = axis(a, XQStep::CHILD)[0];
  Node::Ptr t = axis(a, XQStep::CHILD)[1];
  Node::Ptr dd = axis(a, XQStep::CHILD)[2];
  // Reverse axes list the nearest node first: from t, c comes before its parent b, since it is
  // later in the document. Ancestors stay out of the preceding axis, so a is missing there, and
  // following from b skips its descendant c.
  const AxisCase cases[] = {
    {t, XQStep::PRECEDING, "element:c element:b"},
    {t, XQStep::FOLLOWING, "element:d text:u"},
    {t, XQStep::ANCESTOR, "element:a document:"},
    {t, XQStep::ANCESTOR_OR_SELF, "text:t element:a document:"},
    {t, XQStep::PARENT, "element:a"},
    {t, XQStep::PRECEDING_SIBLING, "element:b"},
    {t, XQStep::FOLLOWING_SIBLING, "element:d"},
    {t, XQStep::DESCENDANT_OR_SELF, "text:t"},
    {t, XQStep::CHILD, ""},
    {t, XQStep::DESCENDANT, ""},
    {a, XQStep::DESCENDANT, "element:b element:c text:t element:d text:u"},
    {a, XQStep::FOLLOWING, ""},
    {a, XQStep::PRECEDING_SIBLING, ""},
    {b, XQStep::FOLLOWING, "text:t element:d text:u"},
    {dd, XQStep::PRECEDING_SIBLING, "text:t element:b"},
    {dd, XQStep::DESCENDANT, "text:u"},
    {d, XQStep::CHILD, "element:a"},
    {d, XQStep::PARENT, ""},
    {b, XQStep::ATTRIBUTE, ""},
    {b, XQStep::SELF, "element:b"},
  };
  expectAxes(cases);
  EXPECT_TRUE(axis(b, static_cast<XQStep::Axis>(13)).empty());
}

TEST_F(FastXDMAxisTest, AxesFromAttributesAndNamespaceNodes)
{
  Node::Ptr d = parse("<r><e a='1' b='2' xmlns:p='u'><c/></e><f/></r>");
  Node::Ptr e = axis(axis(d, XQStep::CHILD)[0], XQStep::CHILD)[0];
  Node::Ptr a = axis(e, XQStep::ATTRIBUTE)[0];
  Node::Ptr p = find(e, XQStep::NAMESPACE, "namespace:p");
  // An attribute or namespace node has no descendants, so what follows it includes its element's
  // own children: c and then f, where following from e itself would start at f. The second
  // attribute b appears neither as following nor as a sibling.
  const AxisCase cases[] = {
    {a, XQStep::FOLLOWING, "element:c element:f"},
    {a, XQStep::PRECEDING, ""},
    {a, XQStep::PARENT, "element:e"},
    {a, XQStep::ANCESTOR, "element:e element:r document:"},
    {a, XQStep::ANCESTOR_OR_SELF, "attribute:a element:e element:r document:"},
    {a, XQStep::SELF, "attribute:a"},
    {a, XQStep::FOLLOWING_SIBLING, ""},
    {a, XQStep::CHILD, ""},
    {p, XQStep::FOLLOWING, "element:c element:f"},
    {p, XQStep::PARENT, "element:e"},
    {p, XQStep::ANCESTOR_OR_SELF, "namespace:p element:e element:r document:"},
    {p, XQStep::SELF, "namespace:p"},
    {p, XQStep::CHILD, ""},
  };
  expectAxes(cases);

  // A node test on the attribute axis.
  NodeTest byName(nullptr, nullptr, u"b");
  // With the name compared and the namespace and type left open, a is filtered out and the
  // unprefixed b passes.
  byName.setNameWildcard(false);
  byName.setNamespaceWildcard(true);
  byName.setTypeWildcard();
  EXPECT_EQ("attribute:b", describe(axis(e, XQStep::ATTRIBUTE, &byName)));
}

TEST_F(FastXDMAxisTest, NamespaceAxisGivesEachPrefixOnceAndXMLLast)
{
  Node::Ptr d = parse("<a xmlns='urn:d' xmlns:p='urn:p' xmlns:xml='http://www.w3.org/XML/1998/namespace'>"
                      "<p:b xmlns:p='urn:p2' xmlns:q='urn:q'><c xmlns=''/></p:b></a>");
  Node::Ptr a = axis(d, XQStep::CHILD)[0];
  Node::Ptr b = axis(a, XQStep::CHILD)[0];
  Node::Ptr c = axis(b, XQStep::CHILD)[0];
  // Joins the bindings in the order the axis gives them, without sorting, so the expected strings
  // check order as well as content.
  auto bindings = [&](const Node::Ptr &n) {
    std::string out;
    for(const Node::Ptr &ns : axis(n, XQStep::NAMESPACE)) out += (out.empty() ? "" : " ") + narrow(u16(ns->asString(dc())));
    return out;
  };
  // The document declares xml explicitly here, and it must still appear once, at the end.
  EXPECT_EQ("[=\"urn:d\"] [p=\"urn:p\"] [xml=\"http://www.w3.org/XML/1998/namespace\"]", bindings(a));
  // The element's own bindings lead, then those inherited. Its p hides the outer one, so urn:p is
  // gone while urn:d is still in scope.
  EXPECT_EQ("[p=\"urn:p2\"] [q=\"urn:q\"] [=\"urn:d\"] [xml=\"http://www.w3.org/XML/1998/namespace\"]", bindings(b));
  // The element's own empty prefix hides the outer default namespace.
  EXPECT_EQ("[p=\"urn:p2\"] [q=\"urn:q\"] [xml=\"http://www.w3.org/XML/1998/namespace\"]", bindings(c));
}

TEST_F(FastXDMAxisTest, PrefixResolverFindsPrefixesAndTheDefaultNamespace)
{
  Node::Ptr d = parse("<a xmlns='urn:d' xmlns:p='urn:p'><b xmlns:q='urn:q'/></a>");
  // The resolver starts at the inner element, which declares only q; p and the default namespace
  // have to be found on its parent.
  Node::Ptr b = axis(axis(d, XQStep::CHILD)[0], XQStep::CHILD)[0];
  FastXDMNSResolverImpl resolver(b, dc());
  EXPECT_EQ(u"urn:q", u16(resolver.lookupNamespaceURI(u"q")));
  EXPECT_EQ(u"urn:p", u16(resolver.lookupNamespaceURI(u"p")));
  EXPECT_EQ(u"urn:d", u16(resolver.lookupNamespaceURI(u"")));
  // A null prefix asks for the default namespace just as an empty one does.
  EXPECT_EQ(u"urn:d", u16(resolver.lookupNamespaceURI(nullptr)));
  EXPECT_EQ(nullptr, resolver.lookupNamespaceURI(u"z"));
  // A resolver without a node answers null, as for an unknown prefix.
  EXPECT_EQ(nullptr, FastXDMNSResolverImpl(Node::Ptr(), dc()).lookupNamespaceURI(u"p"));
}

TEST_F(FastXDMAxisTest, TextFormsAndValues)
{
  Node::Ptr d = parse("<e xmlns:p='u' p:n='v\"w' m='1'>a<b>b</b><!--c--><?t d?></e>");
  Node::Ptr e = axis(d, XQStep::CHILD)[0];
  std::vector<Node::Ptr> attrs = axis(e, XQStep::ATTRIBUTE);
  // The text form of an attribute names it by namespace URI, not prefix, with empty braces for no
  // namespace, and leaves the quote in the value unescaped.
  EXPECT_EQ(u"{u}n=\"v\"w\"", u16(attrs[0]->asString(dc())));
  EXPECT_EQ(u"{}m=\"1\"", u16(attrs[1]->asString(dc())));
  // The string value joins the text of all descendants, here a and the b inside the child element,
  // and passes over the comment and the processing instruction.
  EXPECT_EQ(u"ab", u16(e->dmStringValue(dc())));
  std::vector<Node::Ptr> kids = axis(e, XQStep::CHILD);
  EXPECT_EQ(u"c", u16(kids[2]->dmStringValue(dc())));
  EXPECT_EQ("processing-instruction:t", describe(kids[3]));
  // A subtree stands alone: it carries the bindings in scope.
  EXPECT_EQ(u"<b xmlns:p=\"u\">b</b>", u16(kids[1]->asString(dc())));
}

} // namespace
