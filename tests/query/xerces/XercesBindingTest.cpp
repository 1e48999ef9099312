// The parts of the Xerces DOM binding that FastXDM does not share: loading
// through the Xerces URI resolver and its per-document counts, the
// sequence builder, the DOM document and namespace node classes, walks
// over hand-made DOM trees, and fn:put to files.
#include "XercesTestSupport.hpp"

#include <sys/stat.h>

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMComment.hpp>
#include <xercesc/dom/DOMDocumentType.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMEntityReference.hpp>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/DOMText.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>

#include "ast/XQStep.hpp"
#include "dom-api/VintrelImplementation.hpp"
#include "dom-api/XPathDocumentImpl.hpp"
#include "dom-api/XPathNamespaceImpl.hpp"
#include "events/EventSerializer.hpp"
#include "exceptions/ASTException.hpp"
#include "exceptions/DynamicErrorException.hpp"
#include "exceptions/XMLParseException.hpp"
#include "xerces/XercesNodeImpl.hpp"
#include "xerces/XercesSequenceBuilder.hpp"
#include "xerces/XercesURIResolver.hpp"

using namespace xtest;
// Drives the Xerces side of the document model directly, below the level of most queries: the URI
// resolver, the sequence builder, the DOM classes and the node wrappers. Documents come from files
// through the resolver, from builder events, or from DOM trees assembled by hand with newDocument.
// The resolver's document count is the shared state several checks rest on: it rises with each
// loaded or built document and falls when the last wrapper of its nodes goes. Trees made by
// newDocument belong to the test, which calls release once the wrappers around them are gone.
XERCES_CPP_NAMESPACE_USE

namespace {

class XercesBindingTest : public ModelTest
{
protected:
  // The cast is unchecked and holds only while the context has its Xerces resolver, so a test that
  // installs another resolver must not call this afterwards.
  XercesURIResolver &resolver() { return *static_cast<XercesURIResolver *>(dc()->getDefaultURIResolver()); }

  Node::Ptr doc(const std::u16string &uri)
  {
    Sequence out(dc()->getMemoryManager());
    resolver().resolveDocument(out, uri.c_str(), dc(), nullptr);
    return static_cast<const Node *>(out.first().get());
  }

  // The caller owns the document and ends it with release, which also frees the nodes created from
  // it.
  XPathDocumentImpl *newDocument()
  {
    return new(XMLPlatformUtils::fgMemoryManager)
      XPathDocumentImpl(VintrelImplementation::getDOMImplementationImpl()->getDOMImplementation(),
                        XMLPlatformUtils::fgMemoryManager);
  }

  // Only exceptions are reported: a put that returns false without throwing also yields "no
  // error".
  std::string putError(const std::u16string &uri, const Node::Ptr &node)
  {
    try {
      resolver().putDocument(node, uri.c_str(), dc());
    }
    catch(const ASTException &e) {
      return message(e);
    }
    return "no error";
  }
};

TEST_P(XercesBindingTest, LoadingErrorsAndDocumentLifetimes)
{
  std::u16string bad = widen(write("bad.xml", "<a><b></a>"));
  // The same malformed file is loaded by both entry points, which must differ only in the error
  // code and in the function named as the source.
  struct Case {
    bool collection;
    const char *code;
    const char *function;
  } cases[] = {{false, " [err:FODC0002]", "XercesURIResolver::resolveDocument"},
               {true, " [err:FODC0004]", "XercesURIResolver::resolveCollection"}};
  for(const Case &c : cases) {
    Sequence out(dc()->getMemoryManager());
    try {
      if(c.collection) resolver().resolveCollection(out, bad.c_str(), dc(), nullptr);
      else resolver().resolveDocument(out, bad.c_str(), dc(), nullptr);
      ADD_FAILURE() << "no error";
    }
    catch(const XMLParseException &e) {
      // Only the start and the end of the message are compared, since the text between them is the
      // parser's own.
      std::string m = message(e), prefix = "Error parsing resource: " + narrow(bad) + ". Error message: ";
      EXPECT_EQ(prefix, m.substr(0, prefix.size()));
      EXPECT_EQ(c.code, m.substr(m.size() - strlen(c.code)));
      EXPECT_EQ(c.function, narrow(u16(e.getCppFunction())));
    }
  }
  // A failed load must leave no document counted.
  EXPECT_EQ(0u, resolver().getDocumentCount());

  write("f.xml", "<a>x<![CDATA[y]]>z</a>");
  dc()->setBaseURI(widen("file://" + dir() + "/q.xq").c_str());
  // Both spellings resolve against the base URI to one absolute URI, so the second call gives the
  // same document and the count stays at 1.
  Node::Ptr first = doc(u"f.xml");
  Node::Ptr second = doc(u"./f.xml");
  EXPECT_TRUE(first->equals(second));
  EXPECT_EQ(1u, resolver().getDocumentCount());
  // The text x, the CDATA section y and the text z are three DOM nodes but one text node of the
  // data model, so the vector holds a single wrapper.
  std::vector<Node::Ptr> texts = axis(axis(first, XQStep::CHILD)[0], XQStep::CHILD);
  ASSERT_EQ("text:xyz", describe(texts));
  // Every wrapper of any node keeps the document.
  first = second = Node::Ptr();
  EXPECT_EQ(1u, resolver().getDocumentCount());
  // That text wrapper was the last one holding the document, so clearing the vector brings the
  // count from 1 to 0.
  texts.clear();
  EXPECT_EQ(0u, resolver().getDocumentCount());
  // Forgotten with its last wrapper: loaded again.
  Node::Ptr again = doc(u"f.xml");
  EXPECT_EQ(1u, resolver().getDocumentCount());

  std::string spaced = write("with space.xml", "<a/>");
  Sequence uri = doc(widen(spaced))->dmDocumentURI(dc());
  EXPECT_NE(std::string::npos, narrow(uri.first()->asString(dc())).find("with%20space.xml"));
}

TEST_P(XercesBindingTest, SequenceBuilder)
{
  std::unique_ptr<SequenceBuilder> builder(dc()->createSequenceBuilder());
  builder->startElementEvent(nullptr, nullptr, u"e");
  builder->attributeEvent(nullptr, nullptr, u"a", u"1", u"http://www.w3.org/2001/XMLSchema", u"integer");
  builder->namespaceEvent(u"p", u"urn:p");
  // The length 1 takes only the a of "ab". The c that follows joins it to make the text ac, and
  // the empty text after that adds no node.
  builder->textEvent(u"ab", 1);
  builder->textEvent(u"c");
  builder->textEvent(u"");
  builder->startElementEvent(nullptr, nullptr, u"f");
  // The type of an element arrives with its end event, whereas an attribute carries its type in
  // its single event.
  builder->endElementEvent(nullptr, nullptr, u"f", u"http://www.w3.org/2001/XMLSchema", u"untyped");
  builder->textEvent(u"d");
  builder->endElementEvent(nullptr, nullptr, u"e", u"http://www.w3.org/2001/XMLSchema", u"anyType");
  // Outside any element texts are not merged and an empty one is kept, so the items are e, an
  // empty text, the text t and the namespace q: four in all.
  builder->textEvent(u"");
  builder->textEvent(u"t");
  builder->namespaceEvent(u"q", u"urn:q");
  Sequence seq = builder->getSequence();
  ASSERT_EQ(4u, seq.getLength());
  Node::Ptr e = static_cast<const Node *>(seq.item(0).get());
  EXPECT_EQ("text:ac element:f text:d", describe(axis(e, XQStep::CHILD)));
  EXPECT_EQ(u"anyType", u16(e->getTypeName()));
  EXPECT_EQ(u"integer", u16(axis(e, XQStep::ATTRIBUTE)[0]->getTypeName()));
  // Although e sits in a DOM document of its own, the data model must show it as parentless and as
  // its own root.
  EXPECT_TRUE(e->root(dc())->equals(e));
  EXPECT_TRUE(e->dmParent(dc()).isNull());
  EXPECT_EQ(u"<e a=\"1\" xmlns:p=\"urn:p\">ac<f/>d</e>", u16(e->asString(dc())));
  EXPECT_EQ("text:", describe(static_cast<const Node *>(seq.item(1).get())));
  Node::Ptr q = static_cast<const Node *>(seq.item(3).get());
  EXPECT_EQ("namespace:q", describe(q));
  EXPECT_EQ(u"urn:q", u16(q->dmStringValue(dc())));
  EXPECT_TRUE(q->dmParent(dc()).isNull());
  // Each top-level item has a document of its own.
  EXPECT_FALSE(seq.item(1)->getInterface(XercesConfiguration::gXerces) == nullptr);
  EXPECT_EQ(4u, resolver().getDocumentCount());
  // The sequence, both node pointers and the builder are all let go before the count is expected
  // to be 0.
  seq = Sequence(dc()->getMemoryManager());
  e = q = Node::Ptr();
  builder.reset();
  EXPECT_EQ(0u, resolver().getDocumentCount());
}

TEST_P(XercesBindingTest, APrefixWithoutANamespaceIsDropped)
{
  // What a parser lets through after xmlns:p="".
  std::unique_ptr<SequenceBuilder> builder(dc()->createSequenceBuilder());
  // The prefix p comes with a null namespace URI on both the element and the attribute, so both
  // must be serialized by local name alone.
  builder->startElementEvent(u"p", nullptr, u"e");
  builder->attributeEvent(u"p", nullptr, u"x", u"1", nullptr, nullptr);
  builder->endElementEvent(u"p", nullptr, u"e", nullptr, nullptr);
  Node::Ptr e = static_cast<const Node *>(builder->getSequence().first().get());
  EXPECT_EQ(u"<e x=\"1\"/>", u16(e->asString(dc())));
}

TEST_P(XercesBindingTest, TheBuilderNeedsAXercesURIResolver)
{
  dc()->setDefaultURIResolver(new(dc()->getMemoryManager()) FastXDMURIResolver(dc()->getMemoryManager()), true);
  try {
    // The exception is expected from creating the builder, before any event is sent, and its
    // message has to name the resolver class that is needed.
    std::unique_ptr<SequenceBuilder> builder(dc()->createSequenceBuilder());
    ADD_FAILURE() << "built without a Xerces resolver";
  }
  catch(const DynamicErrorException &e) {
    EXPECT_NE(std::string::npos, message(e).find("XercesURIResolver")) << message(e);
  }
}

TEST_P(XercesBindingTest, DocumentAndNamespaceNodeClasses)
{
  XPathDocumentImpl *d = newDocument();
  DOMElement *a = d->createElement(u"a");
  DOMElement *b = d->createElement(u"b");
  d->appendChild(a);
  // The XQuery data model lets a document node hold text and several elements, which a well-formed
  // XML document cannot, so these three appends must succeed.
  d->appendChild(d->createTextNode(u"t"));
  d->appendChild(b);
  // With two element children, the document element is the one appended last.
  EXPECT_EQ(b, d->getDocumentElement());
  EXPECT_EQ(3u, d->getChildNodes()->getLength());
  try {
    // The second argument is not a child of the document, so the call must throw and leave the
    // document element as it was.
    d->replaceChild(d->createComment(u"c"), d->createElement(u"orphan"));
    ADD_FAILURE() << "replaced a node that is no child";
  }
  catch(const DOMException &e) {
    EXPECT_EQ(DOMException::NOT_FOUND_ERR, e.code);
  }
  EXPECT_EQ(b, d->getDocumentElement());
  d->replaceChild(d->createComment(u"c"), b);
  // The element a is still a child here, but once b is replaced by a comment no other element
  // takes its place as document element.
  EXPECT_EQ(nullptr, d->getDocumentElement());
  EXPECT_EQ(DOMNode::COMMENT_NODE, d->getLastChild()->getNodeType());

  XPathNamespaceImpl *ns = XPathNamespaceImpl::create(u"p", u"urn:p", a, d);
  EXPECT_EQ(u"p", u16(ns->getNodeName()));
  EXPECT_EQ(u"p", u16(ns->getLocalName()));
  EXPECT_EQ(u"urn:p", u16(ns->getTextContent()));
  EXPECT_EQ(nullptr, ns->getNodeValue());
  EXPECT_EQ(a, ns->getParentNode());
  EXPECT_EQ(d, ns->getOwnerDocument());
  // The node types of the DOM core end at 12, so this value cannot be confused with an ordinary
  // node.
  EXPECT_EQ(13, static_cast<int>(ns->getNodeType()));
  // Copying, changing the prefix and releasing are all refused. Any of three codes is accepted, as
  // the refusals need not share one.
  for(auto call : {std::function<void()>([&] { ns->cloneNode(true); }), std::function<void()>([&] { ns->setPrefix(u"x"); }),
                   std::function<void()>([&] { ns->release(); })}) {
    try {
      call();
      ADD_FAILURE() << "no DOMException";
    }
    catch(const DOMException &e) {
      EXPECT_TRUE(e.code == DOMException::NOT_SUPPORTED_ERR || e.code == DOMException::NO_MODIFICATION_ALLOWED_ERR ||
                  e.code == DOMException::INVALID_ACCESS_ERR);
    }
  }
  try {
    ns->cloneNode(false);
  }
  catch(const DOMException &e) {
    EXPECT_EQ(9, e.code);
  }
  // The result tells where the argument lies relative to the namespace node: its element a
  // contains it and so also precedes it.
  EXPECT_EQ(DOMNode::DOCUMENT_POSITION_PRECEDING | DOMNode::DOCUMENT_POSITION_CONTAINS,
            ns->compareDocumentPosition(a));
  d->release();
}

TEST_P(XercesBindingTest, EmptyEntityReferencesAndTrailingDocumentTypesAreWalked)
{
  XPathDocumentImpl *d = newDocument();
  DOMElement *r = d->createElement(u"r");
  d->appendChild(r);
  // No entity is declared, so the references have no children. They stand first, between two nodes
  // and as an only child, the places where a walk must step over them.
  r->appendChild(d->createEntityReference(u"e"));
  r->appendChild(d->createTextNode(u"t"));
  r->appendChild(d->createEntityReference(u"g"));
  DOMElement *s = d->createElement(u"s");
  r->appendChild(s);
  s->appendChild(d->createEntityReference(u"f"));
  // A parsed document has its type declaration before the root; here it comes last, so a walk past
  // the root meets a node that the data model does not show.
  d->appendChild(d->getImplementation()->createDocumentType(u"r", nullptr, nullptr));
  try {
    Node::Ptr doc = xercesConf.createNode(d, dc());
    Node::Ptr root = axis(doc, XQStep::CHILD)[0];
    EXPECT_EQ("element:r", describe(axis(doc, XQStep::CHILD)));
    EXPECT_EQ("text:t element:s", describe(axis(root, XQStep::CHILD)));
    EXPECT_EQ("element:r text:t element:s", describe(axis(doc, XQStep::DESCENDANT)));
    Node::Ptr sNode = axis(root, XQStep::CHILD)[1];
    EXPECT_EQ("", describe(axis(sNode, XQStep::CHILD)));
    EXPECT_EQ("", describe(axis(sNode, XQStep::FOLLOWING)));
    // The preceding axis leaves out ancestors, so r is missing and only the text t remains.
    EXPECT_EQ("text:t", describe(axis(sNode, XQStep::PRECEDING)));
  }
  catch(const DOMException &e) {
    ADD_FAILURE() << e.code;
  }
  // The wrappers live inside the try block, so they are gone before the tree under them is
  // released.
  d->release();
}

TEST_P(XercesBindingTest, PutWritesFileURIsAndRejectsBadOnes)
{
  Node::Ptr d = parse("<a>x</a>");
  std::string sub = dir() + "/out dir";
  ASSERT_EQ(0, mkdir(sub.c_str(), 0700));
  std::string target = sub + "/a.xml";
  expectFile(sub);
  expectFile(target);
  ASSERT_TRUE(resolver().putDocument(d, widen("file://" + dir() + "/out%20dir/a.xml").c_str(), dc()));
  std::ifstream in(target);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, content.find("<a>x</a>")) << content;

  // A URI that is not a file is declined with false and no exception, while a null URI returns
  // true.
  EXPECT_FALSE(resolver().putDocument(d, u"http://localhost/a.xml", dc()));
  EXPECT_TRUE(resolver().putDocument(d, nullptr, dc()));
  // The escapes are, in turn, cut short, a zero byte and not hexadecimal; each must be refused
  // with the URI quoted undecoded.
  for(const char *uri : {"/a%4", "/a%00b.xml", "/a%zzb.xml"}) {
    std::u16string full = widen("file://" + dir() + uri);
    EXPECT_EQ("Unable to re-write document - bad document URI \"" + narrow(full) + "\"", putError(full, d)) << uri;
  }
  std::string decoded;
  // Hex digits of either case are accepted: %41 gives A and %4a gives J. The slash before the
  // drive letter stays.
  ASSERT_TRUE(XercesURIResolver::decodePath(u"/C:/%41%4a", decoded));
  EXPECT_EQ("/C:/AJ", decoded);
  std::u16string missingDir = widen("file://" + dir() + "/no/such/dir/a.xml");
  EXPECT_EQ(0u, putError(missingDir, d).find("Writing to URI \""));
}

// A tree deeper than the call stack could follow one call per level: its
// string value, the base URI of its deepest element, its descendants and
// its events are all reached.
TEST_P(XercesBindingTest, DeepTreesNeedNoCallPerLevel)
{
  const int depth = 200000;
  XPathDocumentImpl *d = newDocument();
  // Built from the leaf up: each new element takes a tree without a
  // parent, which the DOM checks without walking the ancestors.
  DOMNode *tree = d->createTextNode(u"x");
  for(int i = 0; i < depth; ++i) {
    DOMElement *e = d->createElement(u"a");
    e->appendChild(tree);
    tree = e;
  }
  // The loop leaves tree at the outermost element. With the base set only there, the base URI of
  // the deepest element is found only by climbing through all its ancestors.
  static_cast<DOMElement *>(tree)->setAttributeNS(XMLUni::fgXMLURIName, u"xml:base", u"http://h/d/");
  d->appendChild(tree);
  {
    Node::Ptr doc = xercesConf.createNode(d, dc());
    const char *const cases[][2] = {
      {"string(.)", "x"},
      {"count(.//a)", "200000"},
      {"count(.//text())", "1"},
      {"string(base-uri((.//a)[last()]))", "http://h/d/"},
    };
    for(const auto &c : cases)
      EXPECT_EQ(c[1], modeltest::queryResult(c[0], doc, Vintrel::XQUERY, &xercesConf, false, ",")) << c[0];
    MemBufFormatTarget target;
    {
      EventSerializer out("UTF-8", "1.0", &target);
      // The exact size checked below leaves no room for an XML declaration.
      out.addXMLDeclarations(false);
      doc->generateEvents(&out, dc(), true, false);
      out.endEvent();
    }
    const std::string text(reinterpret_cast<const char *>(target.getRawBuffer()), target.getLen());
    // Each level adds 7 characters, 3 for its start tag and 4 for its end tag: 1400000, plus 1 for
    // the x and 23 for the attribute, makes 1400024.
    EXPECT_EQ(size_t(7) * depth + 1 + std::string(" xml:base=\"http://h/d/\"").size(), text.size());
    EXPECT_EQ("<a xml:base=\"http://h/d/\"><a><a>", text.substr(0, 32));
  }
  d->release();
}

INSTANTIATE_TEST_SUITE_P(Xerces, XercesBindingTest, ::testing::Values(XERCES), modelName);

} // namespace
