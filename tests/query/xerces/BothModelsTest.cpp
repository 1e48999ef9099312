// Document order and the axes, one table of cases run on both document
// models: the Xerces DOM binding must answer as FastXDM does.
#include "XercesTestSupport.hpp"

#include <algorithm>

#include "ast/XQStep.hpp"
#include "items/ATBooleanOrDerived.hpp"

using namespace xtest;

namespace {

class BothModelsTest : public ModelTest
{
};

// Two walks of the same axis need not give the same item object, so the last two checks compare
// with equals, which has to see the same node behind both items.
TEST_P(BothModelsTest, ElementAttributeNamespaceChildOrder)
{
  Node::Ptr d = parse("<e a='1' xmlns:p='u'><c/></e>");
  Node::Ptr e = axis(d, XQStep::CHILD)[0];
  Node::Ptr a = axis(e, XQStep::ATTRIBUTE)[0];
  Node::Ptr p = find(e, XQStep::NAMESPACE, "namespace:p");
  Node::Ptr c = axis(e, XQStep::CHILD)[0];
  expectDocumentOrder({d, e, a, p, c});
  EXPECT_TRUE(axis(e, XQStep::ATTRIBUTE)[0]->equals(a));
  EXPECT_TRUE(axis(e, XQStep::CHILD)[0]->equals(c));
}

TEST_P(BothModelsTest, Axes)
{
  // There is no whitespace between the tags, so the indexes below count only real nodes: the
  // children of a are b at 0, the text t at 1 and d at 2.
  Node::Ptr d = parse("<r><a><b><c/></b>t<d>u</d></a><e x='1' y='2' xmlns:p='u'><f/></e><g/></r>");
  Node::Ptr a = axis(axis(d, XQStep::CHILD)[0], XQStep::CHILD)[0];
  Node::Ptr b = axis(a, XQStep::CHILD)[0];
  Node::Ptr t = axis(a, XQStep::CHILD)[1];
  Node::Ptr dd = axis(a, XQStep::CHILD)[2];
  Node::Ptr e = axis(axis(d, XQStep::CHILD)[0], XQStep::CHILD)[1];
  Node::Ptr x = axis(e, XQStep::ATTRIBUTE)[0];
  Node::Ptr p = find(e, XQStep::NAMESPACE, "namespace:p");
  // Reverse axes list the nearest node first and leave out ancestors: PRECEDING from t gives c
  // before b, and never a. For x, FOLLOWING starts with f, since the children of e come after its
  // attributes and are not ancestors of x.
  const AxisCase cases[] = {
    {t, XQStep::PRECEDING, "element:c element:b"},
    {t, XQStep::FOLLOWING, "element:d text:u element:e element:f element:g"},
    {t, XQStep::ANCESTOR, "element:a element:r document:"},
    {t, XQStep::ANCESTOR_OR_SELF, "text:t element:a element:r document:"},
    {t, XQStep::PARENT, "element:a"},
    {t, XQStep::PRECEDING_SIBLING, "element:b"},
    {t, XQStep::FOLLOWING_SIBLING, "element:d"},
    {t, XQStep::DESCENDANT_OR_SELF, "text:t"},
    {t, XQStep::CHILD, ""},
    {t, XQStep::DESCENDANT, ""},
    {a, XQStep::DESCENDANT, "element:b element:c text:t element:d text:u"},
    {a, XQStep::PRECEDING_SIBLING, ""},
    {b, XQStep::FOLLOWING, "text:t element:d text:u element:e element:f element:g"},
    {dd, XQStep::PRECEDING_SIBLING, "text:t element:b"},
    {d, XQStep::CHILD, "element:r"},
    {d, XQStep::PARENT, ""},
    {b, XQStep::ATTRIBUTE, ""},
    {b, XQStep::SELF, "element:b"},
    {x, XQStep::FOLLOWING, "element:f element:g"},
    {x, XQStep::PRECEDING, "text:u element:d text:t element:c element:b element:a"},
    {x, XQStep::PARENT, "element:e"},
    {x, XQStep::ANCESTOR_OR_SELF, "attribute:x element:e element:r document:"},
    {x, XQStep::FOLLOWING_SIBLING, ""},
    {x, XQStep::PRECEDING_SIBLING, ""},
    {x, XQStep::CHILD, ""},
    {x, XQStep::SELF, "attribute:x"},
    {p, XQStep::FOLLOWING, "element:f element:g"},
    {p, XQStep::PARENT, "element:e"},
    {p, XQStep::SELF, "namespace:p"},
    {e, XQStep::ATTRIBUTE, "attribute:x attribute:y"},
  };
  expectAxes(cases);
  // b has a child, a parent and siblings, so an empty result shows that the cast value is not
  // taken for one of those axes.
  EXPECT_TRUE(axis(b, static_cast<XQStep::Axis>(13)).empty());

  // With the name wildcard off and the namespace and type ones on, only the local name y decides,
  // so x is dropped from the two attributes of e.
  NodeTest byName(nullptr, nullptr, u"y");
  byName.setNameWildcard(false);
  byName.setNamespaceWildcard(true);
  byName.setTypeWildcard();
  EXPECT_EQ("attribute:y", describe(axis(e, XQStep::ATTRIBUTE, &byName)));
  // A kind test alone: of the five descendants of a, the texts t and u fall out.
  NodeTest elements(Node::element_string);
  EXPECT_EQ("element:b element:c element:d", describe(axis(a, XQStep::DESCENDANT, &elements)));
}

TEST_P(BothModelsTest, NamespaceAxisGivesEachPrefixOnceAndXMLLast)
{
  Node::Ptr d = parse("<a xmlns='urn:d' xmlns:p='urn:p' xmlns:xml='http://www.w3.org/XML/1998/namespace'>"
                      "<p:b xmlns:p='urn:p2' xmlns:q='urn:q'><c xmlns=''/></p:b></a>");
  Node::Ptr a = axis(d, XQStep::CHILD)[0];
  Node::Ptr b = axis(a, XQStep::CHILD)[0];
  Node::Ptr c = axis(b, XQStep::CHILD)[0];
  // Joins the bindings as prefix=URI in the order the axis gives them, unsorted, so the
  // expectations check that order too. The default namespace has a null name and prints with an
  // empty prefix.
  auto bindings = [&](const Node::Ptr &n) {
    std::string out;
    for(const Node::Ptr &ns : axis(n, XQStep::NAMESPACE)) {
      RefCountPointer<const ATQNameOrDerived> name = ns->dmNodeName(dc());
      out += (out.empty() ? "" : " ") + (name.isNull() ? std::string() : narrow(u16(name->getName()))) + "=" +
             narrow(u16(ns->dmStringValue(dc())));
    }
    return out;
  };
  const char *xml = "xml=http://www.w3.org/XML/1998/namespace";
  // Nearest declarations come first and hide outer ones: b shows its own p=urn:p2, not urn:p, then
  // the inherited default. On c, xmlns='' removes the default instead of giving an empty binding.
  // The xml binding stays last even though a declares it itself.
  EXPECT_EQ(std::string("=urn:d p=urn:p ") + xml, bindings(a));
  EXPECT_EQ(std::string("p=urn:p2 q=urn:q =urn:d ") + xml, bindings(b));
  EXPECT_EQ(std::string("p=urn:p2 q=urn:q ") + xml, bindings(c));
}

TEST_P(BothModelsTest, TreesOrderByAStableIdentityPerTree)
{
  std::vector<Node::Ptr> nodes;
  // Each x is stored before its own document node, so the list does not start out in document
  // order.
  for(int i = 0; i < 6; ++i) {
    Node::Ptr d = parse("<r><x/></r>");
    nodes.push_back(axis(axis(d, XQStep::CHILD)[0], XQStep::CHILD)[0]);
    nodes.push_back(d);
  }
  for(const Node::Ptr &x : nodes)
    for(const Node::Ptr &y : nodes)
      if(!x->equals(y)) {
        // Exactly one of the two directions may hold for different nodes, within a tree and across
        // trees.
        EXPECT_NE(x->lessThan(y, dc()), y->lessThan(x, dc()));
        // Fresh items of the roots order as the nodes' trees do.
        if(!x->root(dc())->equals(y->root(dc())))
          EXPECT_EQ(x->lessThan(y, dc()), x->root(dc())->lessThan(y->root(dc()), dc()));
      }
  // Sorting the list from two opposite starting orders must end in the same sequence, which an
  // order that changed between calls would not ensure.
  auto less = [&](const Node::Ptr &x, const Node::Ptr &y) { return x->lessThan(y, dc()); };
  std::vector<Node::Ptr> sorted = nodes, again = nodes;
  std::sort(sorted.begin(), sorted.end(), less);
  std::reverse(again.begin(), again.end());
  std::sort(again.begin(), again.end(), less);
  for(size_t i = 0; i < sorted.size(); ++i) EXPECT_TRUE(sorted[i]->equals(again[i])) << i;
}

TEST_P(BothModelsTest, ValuesAndBaseURIs)
{
  Node::Ptr d = parse("<e xmlns:p='u' p:n='v' m='1' xml:base='http://h/d/'>a<b xml:base='sub/'>b<?t d?></b>"
                      "<!--c--></e>",
                      "http://h/doc.xml");
  Node::Ptr e = axis(d, XQStep::CHILD)[0];
  // The string value joins descendant texts only; the processing instruction's d and the comment's
  // c are left out.
  EXPECT_EQ(u"ab", u16(e->dmStringValue(dc())));
  std::vector<Node::Ptr> kids = axis(e, XQStep::CHILD);
  // An ASSERT, because the lines below index kids and must not run if the list is shorter.
  ASSERT_EQ("text:a element:b comment:", describe(kids));
  EXPECT_EQ(u"c", u16(kids[2]->dmStringValue(dc())));
  // b does not declare p itself; its serialized form carries the binding in scope from e.
  EXPECT_EQ(u"<b xml:base=\"sub/\" xmlns:p=\"u\">b<?t d?></b>", u16(kids[1]->asString(dc())));
  Node::Ptr bText = axis(kids[1], XQStep::CHILD)[0];
  EXPECT_EQ(u"http://h/d/sub/", u16(bText->dmBaseURI(dc()).first()->asString(dc())));
  EXPECT_EQ(u"untypedAtomic", u16(axis(e, XQStep::ATTRIBUTE)[0]->getTypeName()));
  EXPECT_EQ(u"untyped", u16(e->getTypeName()));
  EXPECT_FALSE(e->dmNilled(dc())->isTrue());
  // A comment has no type name: one accessor throws, the other returns null.
  EXPECT_THROW(kids[2]->getTypeName(), XQException);
  EXPECT_TRUE(kids[2]->dmTypeName(dc()).isNull());
}

TEST_P(BothModelsTest, NodesOfBothModelsOrderFastXDMFirst)
{
  // A second context of the model not under test, so each run compares one tree of either kind.
  std::unique_ptr<XQContextImpl> other = makeContext(GetParam() == XERCES ? FASTXDM : XERCES);
  std::string xml = "<a/>";
  // The input source reads the string's buffer without copying it, so xml has to outlive the
  // parse.
  xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte *>(xml.data()), xml.size(), "o.xml");
  Node::Ptr foreign = static_cast<DynamicContext *>(other.get())->parseDocument(src);
  Node::Ptr mine = parse(xml);
  bool mineFirst = GetParam() == FASTXDM;
  EXPECT_EQ(mineFirst, mine->lessThan(foreign, dc()));
  EXPECT_EQ(!mineFirst, foreign->lessThan(mine, dc()));
  EXPECT_FALSE(mine->equals(foreign));
  // Lets go of the node while the context that parsed it still exists.
  foreign = Node::Ptr();
}

INSTANTIATE_TEST_SUITE_P(Models, BothModelsTest, ::testing::Values(FASTXDM, XERCES), modelName);

} // namespace
