// Node constructors evaluated into real nodes: the events go to the FastXDM
// sequence builder, and the built trees are read back through the nodes'
// own accessors and axes.
#include "ConstructorTestSupport.hpp"

#include "ast/XQDocumentConstructor.hpp"
#include "ast/XQStep.hpp"
#include "ast/XQTextConstructor.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "items/ATQNameOrDerived.hpp"

using namespace asttest;

namespace {

class ConstructedNodesTest : public ConstructorFixture
{
protected:
  // The same fixture over a context whose sequence builder makes FastXDM
  // nodes.
  void SetUp() override
  {
    ConstructorFixture::SetUp();
    ctx.reset(new(xercesc::XMLPlatformUtils::fgMemoryManager)
                XQContextImpl(&fastXDM, Vintrel::XQUERY, xercesc::XMLPlatformUtils::fgMemoryManager));
    mm = ctx->getMemoryManager();
  }

  // The one node the compiled constructor makes.
  Node::Ptr build(ASTNode *node)
  {
    Result result = compile(node)->createResult(dc());
    Item::Ptr item = result->next(dc());
    EXPECT_TRUE(item.notNull() && item->isNode());
    EXPECT_TRUE(result->next(dc()).isNull());
    return Node::Ptr(static_cast<const Node *>(item.get()));
  }
  std::vector<Node::Ptr> axis(const Node::Ptr &node, XQStep::Axis a)
  {
    std::vector<Node::Ptr> out;
    Result r = node->getAxisResult(a, nullptr, dc(), nullptr);
    for(Item::Ptr i = r->next(dc()); i.notNull(); i = r->next(dc())) out.push_back(static_cast<const Node *>(i.get()));
    return out;
  }
  // kind, then "prefix:{uri}name" when the node has a name, then "=" and
  // the string value for the leaves.
  std::u16string describe(const Node::Ptr &n)
  {
    std::u16string out = n->dmNodeKind();
    RefCountPointer<const ATQNameOrDerived> q = n->dmNodeName(dc());
    if(q.notNull()) {
      out += u" ";
      if(q->getPrefix() != nullptr && *q->getPrefix() != 0) out += std::u16string(q->getPrefix()) + u":";
      out += u"{" + std::u16string(q->getURI() == nullptr ? u"" : q->getURI()) + u"}" + q->getName();
    }
    if(out.compare(0, 7, u"element") != 0 && out.compare(0, 8, u"document") != 0)
      out += std::u16string(u"=") + n->dmStringValue(dc());
    return out;
  }
  std::u16string describe(const std::vector<Node::Ptr> &nodes)
  {
    std::u16string out;
    for(const Node::Ptr &n : nodes) out += (out.empty() ? u"" : u", ") + describe(n);
    return out;
  }

  FastXDMConfiguration fastXDM;
};

TEST_F(ConstructedNodesTest, ElementWithAttributesAndChildren)
{
  // <e a="1" b="x{2}"><f>t</f>u<g/></e>
  Node::Ptr e = build(element(u"e", {directAttr(u"a", {str(u"1")}), directAttr(u"b", {str(u"x"), integer(2)})},
                              {element(u"f", {}, {str(u"t")}), str(u"u"), element(u"g", {}, {})}));
  EXPECT_EQ(describe(e), u"element {}e");
  EXPECT_EQ(describe(axis(e, XQStep::ATTRIBUTE)), u"attribute {}a=1, attribute {}b=x2");
  const std::vector<Node::Ptr> children = axis(e, XQStep::CHILD);
  EXPECT_EQ(describe(children), u"element {}f, text=u, element {}g");
  EXPECT_EQ(describe(axis(children[0], XQStep::CHILD)), u"text=t");
  EXPECT_EQ(std::u16string(e->dmStringValue(dc())), u"tu");
  EXPECT_TRUE(e->dmParent(dc()).isNull());

  // Parents, the root and document order hold across the built tree.
  for(const Node::Ptr &n : axis(e, XQStep::DESCENDANT)) {
    EXPECT_TRUE(n->root(dc())->equals(e));
    EXPECT_TRUE(e->lessThan(n, dc()));
  }
  EXPECT_TRUE(children[0]->dmParent(dc())->equals(e));
  EXPECT_TRUE(axis(e, XQStep::ATTRIBUTE)[1]->dmParent(dc())->equals(e));
  EXPECT_TRUE(axis(e, XQStep::ATTRIBUTE)[1]->lessThan(children[0], dc()));
  EXPECT_TRUE(children[0]->lessThan(children[2], dc()));
}

TEST_F(ConstructedNodesTest, NamespacesInScope)
{
  // <p:e xmlns:p="urn:p" xmlns="urn:d" p:a="1"><f/></p:e>
  Node::Ptr e = build(element(
    u"p:e", {directAttr(u"xmlns:p", {str(u"urn:p")}), directAttr(u"xmlns", {str(u"urn:d")}), directAttr(u"p:a", {str(u"1")})},
    {element(u"f", {}, {})}));
  EXPECT_EQ(describe(e), u"element p:{urn:p}e");
  EXPECT_EQ(describe(axis(e, XQStep::ATTRIBUTE)), u"attribute p:{urn:p}a=1");
  const Node::Ptr f = axis(e, XQStep::CHILD)[0];
  EXPECT_EQ(describe(f), u"element {urn:d}f");

  // The child inherits both declarations (the default one's node has no
  // name), and the xml namespace is always there.
  std::u16string inScope = describe(axis(f, XQStep::NAMESPACE));
  for(const XMLCh *binding : {u"namespace {}p=urn:p", u"namespace=urn:d",
                              u"namespace {}xml=http://www.w3.org/XML/1998/namespace"})
    EXPECT_NE(inScope.find(binding), std::u16string::npos) << narrow(inScope);
}

TEST_F(ConstructedNodesTest, DocumentConstructor)
{
  // document { <a/>, "t", document { <b/> } }: a document in content gives
  // its children.
  Node::Ptr doc = build(new(mm) XQDocumentConstructor(
    seq({element(u"a", {}, {}), str(u"t"), new(mm) XQDocumentConstructor(element(u"b", {}, {}), mm)}), mm));
  EXPECT_EQ(describe(doc), u"document");
  const std::vector<Node::Ptr> children = axis(doc, XQStep::CHILD);
  EXPECT_EQ(describe(children), u"element {}a, text=t, element {}b");
  for(const Node::Ptr &c : children) {
    EXPECT_TRUE(c->dmParent(dc())->equals(doc));
    EXPECT_TRUE(c->root(dc())->equals(doc));
  }
  EXPECT_EQ(std::u16string(doc->dmStringValue(dc())), u"t");

  // Each evaluation builds a new tree.
  ASTNode *text = compile(new(mm) XQTextConstructor(str(u"x"), mm));
  Item::Ptr first = text->createResult(dc())->next(dc());
  Item::Ptr second = text->createResult(dc())->next(dc());
  EXPECT_FALSE(static_cast<const Node *>(first.get())->equals(static_cast<const Node *>(second.get())));
}

} // namespace
