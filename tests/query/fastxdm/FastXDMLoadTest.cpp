// Loading documents through the document cache and the FastXDM resolver:
// error texts, text joining, document URIs, one parse per URI, the bound
// on entity expansion, and base URIs.
#include "FastXDMTestSupport.hpp"

#include <cstdio>
#include <fstream>

#include <unistd.h>

#include "ast/XQStep.hpp"
#include "exceptions/XMLParseException.hpp"
#include "items/AnyAtomicType.hpp"
#include "schema/DocumentCache.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"

#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>
#include <xercesc/validators/common/GrammarResolver.hpp>

using namespace fxtest;

namespace {

// Each test writes its documents and schemas into a fresh temporary directory, or hands the parser
// a string, then loads them and checks the nodes or the error that come out. Files go through
// write, which registers them for deletion, and mostly through doc, which asks the context's
// default URI resolver. Settings such as the base URI, the PSVI switch or the entity resolver sit
// on the context or its document cache, so a test sets them before the load they are meant to
// affect. Documents are cached by URI, so a test that needs a fresh parse needs a fresh file name.
class FastXDMLoadTest : public FastXDMTest
{
protected:
  // The base SetUp runs first because it creates the context. mkdtemp overwrites the X characters
  // in place, so the template has to be a writable array and not a string literal; dir_ keeps its
  // own copy of the result.
  void SetUp() override
  {
    FastXDMTest::SetUp();
    char tmpl[] = "/tmp/fastxdm-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  // The files go before the directory, since remove deletes a directory only when it is empty. The
  // context goes last, through the base class.
  void TearDown() override
  {
    for(const std::string &f : files_) std::remove(f.c_str());
    std::remove(dir_.c_str());
    FastXDMTest::TearDown();
  }

  // The temporary stream is destroyed at the end of its statement, which flushes and closes the
  // file, so a caller can parse the returned path at once.
  std::string write(const std::string &name, const std::string &content)
  {
    std::string path = dir_ + "/" + name;
    std::ofstream(path) << content;
    files_.push_back(path);
    return path;
  }

  // Copies byte by byte into UTF-16 units without decoding, so the input must be ASCII.
  std::u16string widen(const std::string &s) { return std::u16string(s.begin(), s.end()); }

  // A relative URI is resolved against the context's static base URI, so set that first when
  // passing one. Parse errors leave as XMLParseException.
  Sequence doc(const std::u16string &uri)
  {
    Sequence out(dc()->getMemoryManager());
    resolver().resolveDocument(out, uri.c_str(), dc(), nullptr);
    return out;
  }

  URIResolver &resolver() { return *dc()->getDefaultURIResolver(); }

  std::string dir_;
  std::vector<std::string> files_;
};

TEST_F(FastXDMLoadTest, MalformedFilesGiveTheParseErrorOfDocumentsAndCollections)
{
  // The end tag of a closes while b is still open, so the file can be read but is not well-formed.
  std::u16string path = widen(write("bad.xml", "<a><b></a>"));
  struct Case {
    bool collection;
    const char *code;
    const char *function;
  } cases[] = {{false, " [err:FODC0002]", "FastXDMURIResolver::resolveDocument"},
               {true, " [err:FODC0004]", "FastXDMURIResolver::resolveCollection"}};
  // Both calls read the same bad file and differ only in the error code and the reporting
  // function. ADD_FAILURE does not leave the test, so the second case runs even when the first
  // raises nothing.
  for(const Case &c : cases) {
    Sequence out(dc()->getMemoryManager());
    try {
      if(c.collection)
        resolver().resolveCollection(out, path.c_str(), dc(), nullptr);
      else
        resolver().resolveDocument(out, path.c_str(), dc(), nullptr);
      ADD_FAILURE() << "no error";
    }
    catch(const XMLParseException &e) {
      std::string m = message(e);
      std::string prefix = "Error parsing resource: " + narrow(path) + ". Error message: ";
      EXPECT_EQ(prefix, m.substr(0, prefix.size()));
      // The size must exceed prefix and code together, which proves that the parser's own text
      // stands between them. The code counts with its leading space, 15 characters for "
      // [err:FODC0002]".
      EXPECT_GT(m.size(), prefix.size() + strlen(c.code));
      EXPECT_EQ(c.code, m.substr(m.size() - strlen(c.code)));
      EXPECT_EQ(c.function, narrow(u16(e.getCppFunction())));
    }
  }
  Sequence out(dc()->getMemoryManager());
  // A file that cannot be opened raises the same exception type as one that cannot be parsed.
  EXPECT_THROW(resolver().resolveDocument(out, widen(dir_ + "/missing.xml").c_str(), dc(), nullptr),
               XMLParseException);
}

TEST_F(FastXDMLoadTest, OneURIIsParsedOnceAndSharedWithCollections)
{
  write("f.xml", "<a/>");
  // The file query.xq is never created; only its directory matters. Against this base both "f.xml"
  // and "./f.xml" resolve to the same absolute URI, which is what the cache must recognise.
  std::u16string base = widen("file://" + dir_ + "/query.xq");
  dc()->setBaseURI(base.c_str());
  Sequence first = doc(u"f.xml");
  Sequence second = doc(u"./f.xml");
  ASSERT_EQ(1u, first.getLength());
  // Compares node addresses, not contents: a second parse would give an equal tree but another
  // object, and fail here.
  EXPECT_EQ(first.first().get(), second.first().get());
  Sequence coll(dc()->getMemoryManager());
  resolver().resolveCollection(coll, u"f.xml", dc(), nullptr);
  EXPECT_EQ(first.first().get(), coll.first().get());
  Sequence none(dc()->getMemoryManager());
  // This resolver has no default collection and stores no documents; it reports both by returning
  // false, without an exception.
  EXPECT_FALSE(resolver().resolveDefaultCollection(none, dc(), nullptr));
  EXPECT_FALSE(resolver().putDocument(static_cast<const Node *>(first.first().get()), u"x.xml", dc()));
}

TEST_F(FastXDMLoadTest, CDATAJoinsItsNeighboursAndSpacesAreEscapedInTheDocumentURI)
{
  std::string path = write("with space.xml", "<a>x<![CDATA[y]]>z</a>");
  Sequence seq = doc(widen(path));
  Node::Ptr d = static_cast<const Node *>(seq.first().get());
  std::vector<Node::Ptr> texts = axis(axis(d, XQStep::CHILD)[0], XQStep::CHILD);
  // The three pieces x, y and z reach the parser as text, CDATA and text, yet the data model
  // allows no adjacent text nodes, so one node "xyz" must remain.
  ASSERT_EQ(1u, texts.size());
  EXPECT_EQ("text:xyz", describe(texts[0]));
  Sequence uri = d->dmDocumentURI(dc());
  ASSERT_EQ(1u, uri.getLength());
  std::string text = narrow(uri.first()->asString(dc()));
  // The path was passed with a raw space. The document URI must hold it as %20, and the second
  // check makes sure that no unescaped space is left anywhere.
  EXPECT_NE(std::string::npos, text.find("with%20space.xml")) << text;
  EXPECT_EQ(std::string::npos, text.find(' ')) << text;
}

TEST_F(FastXDMLoadTest, EntityExpansionIsBounded)
{
  // Entity e0 is ten characters and each later one refers ten times to the one before, so e1 gives
  // 100 characters and e7 gives 10^8. The document is well-formed, so an error can only come from
  // the limit on expansion.
  std::string bomb = "<!DOCTYPE b [<!ENTITY e0 'xxxxxxxxxx'>";
  for(int i = 1; i < 8; ++i)
    bomb += "<!ENTITY e" + std::to_string(i) + " '" + std::string() +
            [&] { std::string r; for(int k = 0; k < 10; ++k) r += "&e" + std::to_string(i - 1) + ";"; return r; }() +
            "'>";
  bomb += "]><b>&e7;</b>";
  std::string path = write("bomb.xml", bomb);
  try {
    doc(widen(path));
    ADD_FAILURE() << "the expansion was not bounded";
  }
  catch(const XMLParseException &e) {
    std::string m = message(e);
    // The limit is reported as an ordinary parse failure, with the same prefix and code as a
    // malformed document.
    EXPECT_EQ(0u, m.find("Error parsing resource: ")) << m;
    EXPECT_NE(std::string::npos, m.find("[err:FODC0002]")) << m;
  }
}

TEST_F(FastXDMLoadTest, XMLBaseResolvesAgainstTheDocumentURI)
{
  Node::Ptr d = parse("<r xml:base='sub/'><c xml:base='y.xml'>t</c><e xml:base=''/></r>", "file:///d/x.xml");
  Node::Ptr r = axis(d, XQStep::CHILD)[0];
  Node::Ptr c = axis(r, XQStep::CHILD)[0];
  Node::Ptr t = axis(c, XQStep::CHILD)[0];
  Node::Ptr e = axis(r, XQStep::CHILD)[1];
  struct Case {
    Node::Ptr node;
    const char *base;
  } cases[] = {{d, "file:///d/x.xml"}, {r, "file:///d/sub/"}, {c, "file:///d/sub/y.xml"},
               {t, "file:///d/sub/y.xml"}, {e, "file:///d/sub/"}};
  for(const Case &k : cases) {
    Sequence base = k.node->dmBaseURI(dc());
    // Stops before first() is used on an empty sequence.
    ASSERT_EQ(1u, base.getLength()) << k.base;
    EXPECT_EQ(k.base, narrow(base.first()->asString(dc())));
  }

  // No document URI and no static base URI: no base URI at all.
  Node::Ptr bare = parse("<r/>", "");
  EXPECT_TRUE(bare->dmBaseURI(dc()).isEmpty());
  EXPECT_TRUE(bare->dmDocumentURI(dc()).isEmpty());
}

TEST_F(FastXDMLoadTest, PSVIOffLeavesEverythingUntyped)
{
  // The switch has to be off before parse, because types are attached while the document is built.
  dc()->getDocumentCache()->setDoPSVI(false);
  Node::Ptr d = parse("<a x='1'><b/></a>");
  Node::Ptr a = axis(d, XQStep::CHILD)[0];
  EXPECT_EQ(u"untyped", u16(a->getTypeName()));
  EXPECT_EQ(u"untypedAtomic", u16(axis(a, XQStep::ATTRIBUTE)[0]->getTypeName()));
  // Without a schema type the element's typed value is still one item, an untypedAtomic, and not
  // an empty sequence.
  Sequence typed = a->dmTypedValue(dc());
  ASSERT_EQ(1u, typed.getLength());
  EXPECT_EQ(AnyAtomicType::UNTYPED_ATOMIC,
            static_cast<const AnyAtomicType *>(typed.first().get())->getPrimitiveTypeIndex());
}

} // namespace

namespace {

TEST_F(FastXDMLoadTest, SchemaTypesReachElementsAttributesAndTypedValues)
{
  // The type il is a list of integers and ul a list whose items are a union of integer and string.
  // Element a has only element content, which the last check relies on.
  write("s.xsd",
        "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
        "<xs:simpleType name='il'><xs:list itemType='xs:integer'/></xs:simpleType>"
        "<xs:simpleType name='ul'><xs:list><xs:simpleType><xs:union memberTypes='xs:integer xs:string'/>"
        "</xs:simpleType></xs:list></xs:simpleType>"
        "<xs:element name='a'><xs:complexType><xs:sequence>"
        "<xs:element name='b' maxOccurs='unbounded'><xs:complexType>"
        "<xs:attribute name='y' type='xs:integer'/><xs:attribute name='q' type='xs:QName'/>"
        "</xs:complexType></xs:element>"
        "<xs:element name='l' type='il'/><xs:element name='u' type='ul'/></xs:sequence>"
        "<xs:attribute name='x' type='xs:integer'/></xs:complexType></xs:element></xs:schema>");
  // The schema location is relative, so s.xsd is found beside typed.xml. The extra spaces in l and
  // the two prefixes on the second b are there for checks further down.
  std::string path = write("typed.xml",
                           "<a x='5' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                           "xsi:noNamespaceSchemaLocation='s.xsd'><b y='1'/><b y='2' xmlns:p='urn:p' xmlns:r='urn:r' q='r:n'/>"
                           "<l> 1  2 3 </l><u>1 x</u></a>");
  Node::Ptr d = static_cast<const Node *>(doc(widen(path)).first().get());
  Node::Ptr a = axis(d, XQStep::CHILD)[0];
  std::vector<Node::Ptr> kids = axis(a, XQStep::CHILD);
  ASSERT_EQ("element:b element:b element:l element:u", describe(kids));
  // The first b has only y and the second has y and q, hence 1 + i attributes; the namespace
  // declarations must not be counted. The parent check shows that each attribute is tied to its
  // own b, although both carry a y.
  for(int i = 0; i < 2; ++i) {
    std::vector<Node::Ptr> y = axis(kids[i], XQStep::ATTRIBUTE);
    ASSERT_EQ(1u + i, y.size()) << i;
    EXPECT_EQ(u"integer", u16(y[0]->getTypeName()));
    EXPECT_TRUE(y[0]->dmParent(dc())->equals(kids[i]));
  }
  // A QName value resolves its prefix against its own element, whichever
  // declaration binds it.
  Sequence q = axis(kids[1], XQStep::ATTRIBUTE)[1]->dmTypedValue(dc());
  // The element declares p before r, so a lookup that simply took its first declaration would give
  // urn:p.
  ASSERT_EQ(1u, q.getLength());
  EXPECT_EQ(u"urn:r", u16(static_cast<const ATQNameOrDerived *>(q.first().get())->getURI()));
  // A list of a union: each token gets the first member type that takes it.
  Sequence u = kids[3]->dmTypedValue(dc());
  ASSERT_EQ(2u, u.getLength());
  EXPECT_EQ(u"integer", u16(u.item(0)->getTypeName()));
  EXPECT_EQ(u"string", u16(u.item(1)->getTypeName()));
  // Whitespace is collapsed before the list is split, so " 1  2 3 " gives three items and no empty
  // ones.
  Sequence list = kids[2]->dmTypedValue(dc());
  ASSERT_EQ(3u, list.getLength());
  EXPECT_EQ(u"3", u16(list.item(2)->asString(dc())));
  EXPECT_EQ(u"integer", u16(list.item(2)->getTypeName()));
  // Asking for the typed value of an element with element-only content is an error by the data
  // model, not an empty result.
  try {
    a->dmTypedValue(dc());
    ADD_FAILURE() << "element-only content has no typed value";
  }
  catch(const XQException &e) {
    EXPECT_NE(std::string::npos, message(e).find("[err:FOTY0012]"));
  }
}

} // namespace

namespace {

TEST_F(FastXDMLoadTest, ADynamicContextParsesWithADerivedCache)
{
  // Turned off before the dynamic context is created, so that the check on the derived cache shows
  // that the setting is inherited.
  dc()->getDocumentCache()->setDoPSVI(false);
  std::unique_ptr<DynamicContext> dyn(dc()->createDynamicContext());
  DocumentCache *derived = dyn->getDocumentCache();
  ASSERT_NE(dc()->getDocumentCache(), derived);
  EXPECT_FALSE(derived->getDoPSVI());
  // The derived cache sees the shared pool through a view of its own: the
  // two hand out the same grammars and strings.
  EXPECT_EQ(dc()->getDocumentCache()->getGrammarResolver()->getGrammarPool()->getURIStringPool(),
            derived->getGrammarResolver()->getGrammarPool()->getURIStringPool());
  std::string xml = "<a><b/></a>";
  // The input source only points at the bytes of xml, so the string must live until the parse is
  // over.
  xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte *>(xml.data()), xml.size(), "d.xml");
  Node::Ptr d = dyn->parseDocument(src);
  EXPECT_EQ("element:b", describe(axis(axis(d, XQStep::CHILD)[0], XQStep::CHILD)));
  d = Node::Ptr();

  // Schemas that a document names load in the derived cache too, although
  // the shared pool is locked.
  derived->setDoPSVI(true);
  write("t.xsd", "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:element name='t'><xs:complexType>"
                 "<xs:attribute name='n' type='xs:integer'/></xs:complexType></xs:element></xs:schema>");
  std::string typed = write("t.xml", "<t xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                                     "xsi:noNamespaceSchemaLocation='t.xsd' n='4'/>");
  // The second pass asks for the same URI in the same context, so the type must hold on a repeated
  // request too.
  for(int i = 0; i < 2; ++i) {
    Sequence out(dyn->getMemoryManager());
    dyn->getDefaultURIResolver()->resolveDocument(out, widen(typed).c_str(), dyn.get(), nullptr);
    Node::Ptr t = axis(static_cast<const Node *>(out.first().get()), XQStep::CHILD)[0];
    EXPECT_EQ(u"integer", u16(find(t, XQStep::ATTRIBUTE, "attribute:n")->getTypeName()));
  }
}

} // namespace

namespace {

// Serves from memory the system ids that end in one suffix.
class OneEntityResolver : public xercesc::XMLEntityResolver
{
public:
  OneEntityResolver(const std::string &suffix, const std::string &content) : suffix_(suffix), content_(content) {}
  // The parser takes ownership of the returned source, and null says that this resolver does not
  // serve the id.
  xercesc::InputSource *resolveEntity(xercesc::XMLResourceIdentifier *id) override
  {
    std::string system = narrow(u16(id->getSystemId()));
    // The length test comes first because the unsigned subtraction would wrap for an id shorter
    // than the suffix. For "/tmp/d/ext.dtd" and "ext.dtd" the comparison starts at 14 - 7 = 7.
    // Matching only the end lets the id be relative or expanded.
    if(system.size() < suffix_.size() || system.compare(system.size() - suffix_.size(), suffix_.size(), suffix_) != 0)
      return nullptr;
    // The final false leaves the bytes with content_, so the resolver must outlive the parse.
    return new xercesc::MemBufInputSource(reinterpret_cast<const XMLByte *>(content_.data()), content_.size(),
                                          id->getSystemId(), false);
  }

private:
  std::string suffix_, content_;
};

// A document's external DTD subset and the external entities it declares
// are read only through the embedder's entity resolver; a file the
// document names is not opened.
TEST_F(FastXDMLoadTest, ExternalDTDsAndEntitiesLoadOnlyThroughTheResolver)
{
  // Both files really exist beside the document, with contents unlike the served ones. If one were
  // opened, 'from-file' or SECRET would show up in the results.
  write("ext.dtd", "<!ATTLIST a d CDATA 'from-file'>");
  write("secret.txt", "SECRET");
  // The brackets make an entity that expands to nothing visible, as "[]".
  const char text[] = "<!DOCTYPE a SYSTEM 'ext.dtd' [<!ENTITY s SYSTEM 'secret.txt'>]><a>[&s;]</a>";
  OneEntityResolver dtd("ext.dtd", "<!ATTLIST a d CDATA 'served'>");
  OneEntityResolver entity("secret.txt", "served");
  // Each case serves at most one of the two, so the other stays unread: with dtd the attribute d
  // appears but the text is still "[]", and with entity the text is filled but there is no default
  // attribute.
  struct Case {
    const char *file;
    OneEntityResolver *resolver;
    const char *attributes;
    const char *text;
  } cases[] = {{"unserved.xml", nullptr, "", "[]"},
               {"dtd.xml", &dtd, "attribute:d", "[]"},
               {"entity.xml", &entity, "", "[served]"}};
  for(const Case &c : cases) {
    // A file per case: documents are cached by URI.
    std::string path = write(c.file, text);
    dc()->setXMLEntityResolver(c.resolver);
    Sequence out = doc(widen(path));
    ASSERT_EQ(1u, out.getLength()) << c.file;
    Node::Ptr a = axis(static_cast<const Node *>(out.first().get()), XQStep::CHILD)[0];
    std::vector<Node::Ptr> attributes = axis(a, XQStep::ATTRIBUTE);
    EXPECT_EQ(c.attributes, describe(attributes)) << c.file;
    // The list is empty in the cases where the DTD is not served, so the index needs the guard.
    if(!attributes.empty()) EXPECT_EQ(u"served", u16(attributes[0]->dmStringValue(dc())));
    EXPECT_EQ(c.text, narrow(a->dmStringValue(dc()))) << c.file;
  }
  // The resolvers are locals of this test while the context lives until TearDown, so the pointer
  // is cleared before they go.
  dc()->setXMLEntityResolver(nullptr);
}

} // namespace

namespace {

// The query option psvi decides whether the documents a query loads carry
// their schema's types.
TEST_F(FastXDMLoadTest, ThePSVIOptionOfAQuerySwitchesSchemaTypes)
{
  write("p.xsd", "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:element name='t'><xs:complexType>"
                 "<xs:attribute name='n' type='xs:integer'/></xs:complexType></xs:element></xs:schema>");
  std::string typed = write("p.xml", "<t xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                                     "xsi:noNamespaceSchemaLocation='p.xsd' n='4'/>");
  // The two answers are opposites: with types, n is an xs:integer and t is not untyped; without
  // them, n fails the integer test and t is xs:untyped.
  struct Case {
    const char16_t *value;
    const char *answer;
  } cases[] = {{u"true", "true false"}, {u"false", "false true"}};
  for(const Case &c : cases) {
    std::u16string text = std::u16string(u"declare option vintrel:psvi '") + c.value + u"'; let $t := doc('" +
                          widen(typed) + u"')/t return ($t/@n instance of attribute(*, xs:integer), "
                                         u"$t instance of element(*, xs:untyped))";
    // Declared in the order query, context, result, so they are destroyed in reverse and nothing
    // outlives what it was made from.
    std::unique_ptr<XQQuery> query(Vintrel::parse(text.c_str()));
    std::unique_ptr<DynamicContext> context(query->createDynamicContext());
    Result result = query->execute(context.get());
    std::string answer;
    // A null item marks the end of the result. The values are joined with single spaces, as in
    // "true false".
    for(Item::Ptr i = result->next(context.get()); i.notNull(); i = result->next(context.get()))
      answer += (answer.empty() ? "" : " ") + narrow(i->asString(context.get()));
    EXPECT_EQ(c.answer, answer) << narrow(c.value);
  }
}

} // namespace
