// The node index a document gets from its builder, made with the nodes as
// they join the tree, must be the index a walk of the finished tree makes:
// the same nodes in the same order, the same subtree ends, name lists and
// attribute table. Documents parsed (by both scanners) and documents a
// query constructs are compared that way, and the builder gives its index
// up on what it cannot follow.
#include "XercesTestSupport.hpp"

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/util/XMLString.hpp>

#include "xerces/XercesNodeIndex.hpp"

using namespace xtest;

namespace {

const xercesc::DOMDocument *domOf(const Node::Ptr &doc)
{
  const xercesc::DOMNode *n = static_cast<const xercesc::DOMNode *>(doc->getInterface(XercesConfiguration::gXerces));
  return n != nullptr && n->getNodeType() == xercesc::DOMNode::DOCUMENT_NODE
           ? static_cast<const xercesc::DOMDocument *>(n)
           : nullptr;
}

std::u16string textOf(const XMLCh *s) { return s == nullptr ? u"<null>" : std::u16string(s); }

// Every answer of `built` against those of `walked`.
void expectSameIndex(const XercesNodeIndex &built, const XercesNodeIndex &walked, const std::string &what)
{
  ASSERT_EQ(walked.size(), built.size()) << what;
  for(XercesNodeIndex::Position p = 0; p < walked.size(); ++p) {
    ASSERT_EQ(walked.node(p), built.node(p)) << what << " node " << p;
    EXPECT_EQ(walked.end(p), built.end(p)) << what << " end of " << p;
    EXPECT_EQ(walked.kind(p), built.kind(p)) << what << " kind of " << p;
    EXPECT_EQ(walked.nameAt(p), built.nameAt(p)) << what << " name of " << p;
    EXPECT_EQ(p, built.position(walked.node(p))) << what << " position of " << p;
    ASSERT_EQ(walked.attributeBegin(p), built.attributeBegin(p)) << what << " attributes of " << p;
    ASSERT_EQ(walked.attributeEnd(p), built.attributeEnd(p)) << what << " attributes of " << p;
    for(XercesNodeIndex::Position a = walked.attributeBegin(p); a < walked.attributeEnd(p); ++a) {
      const XercesNodeIndex::Attribute &w = walked.attribute(a), &b = built.attribute(a);
      EXPECT_EQ(w.node, b.node) << what << " attribute " << a;
      EXPECT_EQ(textOf(w.localName), textOf(b.localName)) << what << " attribute " << a;
      EXPECT_EQ(textOf(w.uri), textOf(b.uri)) << what << " attribute " << a;
      EXPECT_EQ(textOf(w.value), textOf(b.value)) << what << " attribute " << a;
      EXPECT_EQ(w.untyped, b.untyped) << what << " attribute " << a;
    }
    if(walked.kind(p) != xercesc::DOMNode::ELEMENT_NODE) continue;
    const xercesc::DOMNode *e = walked.node(p);
    const XercesNodeIndex::Position name = built.name(e->getNamespaceURI(), e->getLocalName());
    ASSERT_EQ(walked.name(e->getNamespaceURI(), e->getLocalName()), name) << what << " name of " << p;
    EXPECT_EQ(walked.elements(name), built.elements(name)) << what << " list of " << p;
    EXPECT_EQ(walked.elementNodes(name), built.elementNodes(name)) << what << " list of " << p;
  }
}

class NodeIndexBuildTest : public modeltest::ModelHarness<::testing::Test>
{
protected:
  void SetUp() override { ctx = modeltest::makeContext(&xercesConf); }
  void TearDown() override { ctx.reset(); }

  XercesConfiguration xercesConf;

  XercesURIResolver *resolver(DynamicContext *context)
  {
    return static_cast<XercesURIResolver *>(context->getDefaultURIResolver());
  }

  void expectAsWalked(DynamicContext *context, const Node::Ptr &doc, const std::string &what)
  {
    const xercesc::DOMDocument *dom = domOf(doc);
    ASSERT_NE(nullptr, dom) << what;
    const XercesNodeIndex *built = resolver(context)->nodeIndex(dom);
    ASSERT_NE(nullptr, built) << what;
    std::unique_ptr<XercesNodeIndex> walked(XercesNodeIndex::make(dom));
    ASSERT_NE(nullptr, walked) << what;
    expectSameIndex(*built, *walked, what);
  }
};

// Namespaces on elements and attributes, namespace declarations (never in
// the table), xml:* attributes, references, CDATA, comments and
// processing instructions inside and around the root, empty elements,
// mixed content, whitespace, and a DTD with defaulted attributes and
// entities (the full scanner).
const char *const kDocs[] = {
  "<r/>",
  "<?pi before?><!-- c --><r a='1'><!-- in --><?in x?></r><!-- after -->",
  "<r xmlns='urn:d' xmlns:p='urn:p' xml:lang='en'>"
  "<e id='e1' n='3' p:n='30' xml:space='preserve' v='&lt;a&amp;b&gt; &#65;&#x42;'/>"
  "<e id='e2' n='12' xmlns:q='urn:q' q:n='7'/><f id='f1' n=' 5 ' empty=''/><e id='e3'/></r>",
  "<r>text <b>bold<i>it</i></b> tail<![CDATA[<raw>]]> more &amp; end</r>",
  "<r>\n  <a>\n    <b x='1' y='2'>v</b>\n  </a>\n  <a/>\n</r>\n",
  "<p:r xmlns:p='urn:p'><p:a p:x='1'/><a xmlns='urn:x'><b/></a><a/></p:r>",
  "<!DOCTYPE r [<!ELEMENT r (e*)><!ELEMENT e EMPTY><!ENTITY two 'zz'>"
  "<!ATTLIST e id ID #REQUIRED ref IDREF #IMPLIED kind CDATA 'plain' t CDATA #IMPLIED>]>"
  "<r><e id='a' t='x&two;y'/><e id='b' ref='a' kind='odd'/></r>",
  "<!DOCTYPE r [<!ENTITY e '<x a=\"1\">in</x>'>]><r>&e;&e;<y/></r>",
};

TEST_F(NodeIndexBuildTest, ParsedDocumentsGetTheIndexOfAWalk)
{
  for(const char *xml : kDocs) expectAsWalked(dc(), parse(xml), xml);
  // A larger document, past the builder's small tables.
  std::string big = "<site>";
  for(int i = 0; i < 3000; ++i)
    big += "<item id='i" + std::to_string(i) + "' n='" + std::to_string(i % 7) + "'><name>n" + std::to_string(i) +
           "</name>" + (i % 3 == 0 ? "<k>x</k>" : "") + "<!-- " + std::to_string(i) + " --></item>";
  big += "</site>";
  expectAsWalked(dc(), parse(big), "the document of 3000 items");
}

TEST_F(NodeIndexBuildTest, ConstructedDocumentsGetTheIndexOfAWalk)
{
  const char *const queries[] = {
    "document { <r a='1'><e b='2'>t</e>{ 'x', 'y' }<!--c--><?p v?></r> }",
    "declare namespace p = 'urn:p'; "
    "document { <r xmlns:s='urn:s'>{ attribute q { 'v' }, element p:e { attribute p:a { 3 } } }</r> }",
    "document { 'top text', <a/>, <b>{ 1 to 3 }</b> }",
    "document { <r>{ (<a x='1'/>, <a y='2'/>)/@*, <c/> }</r> }",
  };
  for(const char *text : queries) try {
    DynamicContext *staticContext = Vintrel::createContext(Vintrel::XQUERY, &xercesConf);
    std::u16string wide(text, text + strlen(text));
    std::unique_ptr<XQQuery> query(Vintrel::parse(wide.c_str(), staticContext));
    std::unique_ptr<DynamicContext> context(query->createDynamicContext());
    Result result = query->execute(context.get());
    Item::Ptr item = result->next(context.get());
    ASSERT_TRUE(item.notNull() && item->isNode()) << text;
    expectAsWalked(context.get(), static_cast<const Node *>(item.get()), text);
  }
  catch(const XQException &e) {
    ADD_FAILURE() << text << ": " << modeltest::errorAnswer(e);
  }
}

// Driven by hand over a parsed document's nodes: what the builder cannot
// follow gives no index.
TEST_F(NodeIndexBuildTest, BuilderGivesUpOnWhatItCannotFollow)
{
  Node::Ptr doc = parse("<r><a/><b/></r>");
  const xercesc::DOMDocument *dom = domOf(doc);
  ASSERT_NE(nullptr, dom);
  const xercesc::DOMNode *r = dom->getDocumentElement(), *a = r->getFirstChild(), *b = a->getNextSibling();

  XercesNodeIndex::Builder whole(dom);
  whole.open(r);
  EXPECT_TRUE(whole.takesAttributes(r));
  whole.open(a);
  EXPECT_FALSE(whole.takesAttributes(r));
  whole.close();
  whole.leaf(b);
  whole.close();
  std::unique_ptr<XercesNodeIndex> made(whole.finish());
  ASSERT_NE(nullptr, made);
  EXPECT_FALSE(whole.active());
  std::unique_ptr<XercesNodeIndex> walked(XercesNodeIndex::make(dom));
  expectSameIndex(*made, *walked, "by hand");

  // An element left open, a close past the document, and a given-up
  // build that goes on.
  XercesNodeIndex::Builder open(dom);
  open.open(r);
  EXPECT_EQ(nullptr, open.finish());
  XercesNodeIndex::Builder closed(dom);
  closed.close();
  EXPECT_FALSE(closed.active());
  EXPECT_EQ(nullptr, closed.finish());
  XercesNodeIndex::Builder given(dom);
  given.open(r);
  given.giveUp();
  given.leaf(a);
  given.close();
  EXPECT_FALSE(given.takesAttributes(r));
  EXPECT_EQ(nullptr, given.finish());
}

} // namespace

namespace {

class BuiltTextTest : public IndexedModelTest
{
};

struct TextCase
{
  const char *query;
  const char *answer;
};

// Texts the scanner gives in several parts (past its buffers, around a
// reference and a CDATA section) make one text node; a comment parts two.
TEST_P(BuiltTextTest, TextsInPartsMakeOneNode)
{
  const std::string as(20000, 'a'), cs(20000, 'c');
  Node::Ptr doc = parse("<r><t>" + as + "&amp;<![CDATA[b]]>" + cs + "</t><u>x<!--c-->y&#65;</u><v/></r>");
  const TextCase cases[] = {
    {"count(/r/t/text())", "1"},
    {"string-length(/r/t)", "40002"},
    {"substring(/r/t, 19999, 5)", "aa&bc"},
    {"string-join(/r/u/text(), '|')", "x|yA"},
    {"count(/r/v/node())", "0"},
    {"count(//text())", "3"},
  };
  for(bool indexed : indexings()) {
    setIndexing(indexed);
    for(const TextCase &c : cases)
      EXPECT_EQ(c.answer, answer(c.query, doc)) << c.query << (indexed ? "" : " (no index)");
  }
}

// Texts a query constructs: adjacent ones join, empty ones inside content
// go, a text node alone stays, empty or not.
TEST_P(BuiltTextTest, ConstructedTextsJoinAndEmptyOnesGo)
{
  const TextCase cases[] = {
    {"count(<r>{ 'a', 'b' }{ 'c' }</r>/text())", "1"},
    {"string(<r>{ 'a', 'b' }{ 'c' }</r>)", "a bc"},
    {"count(<r>{ text { '' } }</r>/node())", "0"},
    {"count(document { text { '' }, <e/>, text { 'x' } }/node())", "2"},
    {"string-length(text { '' })", "0"},
    {"count(text { '' })", "1"},
    {"string(text { 'abc' })", "abc"},
  };
  for(const TextCase &c : cases) EXPECT_EQ(c.answer, answer(c.query, Node::Ptr())) << c.query;
}

// Names parsed and constructed, with and without prefixes and namespaces,
// keep their parts.
TEST_P(BuiltTextTest, NamesKeepTheirParts)
{
  Node::Ptr doc = parse("<r xmlns='urn:d' xmlns:p='urn:p' a='1' p:b='2'><p:e/><f xmlns=''/><g xml:lang='en'/></r>");
  const TextCase parsed[] = {
    {"string-join(for $n in //* return concat(name($n), '=', namespace-uri($n)), ' ')",
     "r=urn:d p:e=urn:p f= g=urn:d"},
    {"string-join(for $a in //@* order by name($a) return concat(name($a), '=', namespace-uri($a)), ' ')",
     "a= p:b=urn:p xml:lang=http://www.w3.org/XML/1998/namespace"},
    {"declare namespace d = 'urn:d'; count(//d:*)", "2"},
    {"count(//*:f[namespace-uri() = ''])", "1"},
  };
  for(bool indexed : indexings()) {
    setIndexing(indexed);
    for(const TextCase &c : parsed)
      EXPECT_EQ(c.answer, answer(c.query, doc)) << c.query << (indexed ? "" : " (no index)");
  }
  const TextCase constructed[] = {
    {"let $e := element { QName('urn:y', 'b') } {} return concat(name($e), '=', namespace-uri($e))", "b=urn:y"},
    {"let $e := element { QName('urn:y', 'p:b') } {} return concat(name($e), '=', namespace-uri($e))", "p:b=urn:y"},
    {"let $e := <x a='1'>{ attribute { QName('urn:z', 'q:c') } { 2 } }</x> "
     "return string-join(for $a in $e/@* order by name($a) return concat(name($a), '=', namespace-uri($a)), ' ')",
     "a= q:c=urn:z"},
    {"local-name(<a xmlns='urn:x'><b/></a>/*)", "b"},
    {"namespace-uri(<a xmlns='urn:x'><b/></a>/*)", "urn:x"},
  };
  for(const TextCase &c : constructed) EXPECT_EQ(c.answer, answer(c.query, Node::Ptr())) << c.query;
}

INSTANTIATE_TEST_SUITE_P(Models, BuiltTextTest, ::testing::Values(FASTXDM, XERCES), modelName);

} // namespace
