// fn:doc, fn:doc-available, document, fn:document-uri and fn:collection
// over local files, with a recording resolver in front of the FastXDM one.
#include "../ast/FastXDMPathTest.hpp"

#include <cstdio>
#include <fstream>
#include <unistd.h>

#include "context/URIResolver.hpp"
#include "functions/FunctionDoc.hpp"
#include "functions/FunctionUnparsedText.hpp"

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include "ast/XQFunction.hpp"

using namespace asttest;

namespace {

// Records what it is asked and answers nothing, so the next resolver runs.
class Recorder : public URIResolver
{
public:
  // Both vectors gain one entry per request, so equal indexes describe the same request. The
  // projection pointer is stored and never followed.
  bool resolveDocument(Sequence &, const XMLCh *uri, DynamicContext *, const QueryPathNode *projection) override
  {
    uris.push_back(uri);
    trees.push_back(projection);
    return false;
  }
  bool resolveCollection(Sequence &, const XMLCh *, DynamicContext *, const QueryPathNode *) override { return false; }
  bool resolveDefaultCollection(Sequence &, DynamicContext *, const QueryPathNode *) override { return false; }
  bool putDocument(const Node::Ptr &, const XMLCh *, DynamicContext *) override { return false; }

  std::vector<std::u16string> uris;
  std::vector<const QueryPathNode *> trees;
};

// Each test gets its own temporary directory with the XML files and the schema, and a recorder
// that starts empty. Requests made earlier in the same test stay recorded, so a test clears the
// vectors before it looks at index 0.
class DocFunctionsTest : public FastXDMPathTest
{
protected:
  void SetUp() override
  {
    FastXDMPathTest::SetUp();
    // mkdtemp replaces the six X in place, so this has to be a writable array and not a pointer to
    // a literal.
    char pattern[] = "/tmp/docfnXXXXXX";
    dir = mkdtemp(pattern);
    write("good.xml", "<r><a/></r>");
    // The element a is never closed. The file exists but cannot be parsed, which is a different
    // case from a missing file.
    write("broken.xml", "<r><a></r>");
    // Gives the types that fn:id and fn:idref look for: xs:ID on the attribute of e and on the
    // content of k, xs:IDREFS on the attribute of ref and on the content of refs.
    write("ids.xsd",
          "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:element name='r'><xs:complexType>"
          "<xs:choice maxOccurs='unbounded'>"
          "<xs:element name='e'><xs:complexType><xs:attribute name='id' type='xs:ID'/></xs:complexType></xs:element>"
          "<xs:element name='k' type='xs:ID'/>"
          "<xs:element name='ref'><xs:complexType><xs:attribute name='to' type='xs:IDREFS'/></xs:complexType>"
          "</xs:element><xs:element name='refs' type='xs:IDREFS'/>"
          "</xs:choice></xs:complexType></xs:element></xs:schema>");
    // The schema is named by a relative location, so it has to lie in the same directory. The
    // document holds the IDs a, b and c, references to all three, and a last e without an ID.
    write("ids.xml", "<r xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xsi:noNamespaceSchemaLocation='ids.xsd'>"
                     "<e id='a'/><refs>b</refs><e id='b'/><k>c</k><ref to='a c'/><e/></r>");
    dc()->registerURIResolver(&recorder, false);
  }
  void TearDown() override
  {
    FastXDMPathTest::TearDown();
    // rmdir removes only an empty directory, so a file that a test adds must be listed here too.
    // latin.txt is written by one test; for the others its removal fails without consequence.
    std::remove((dir + "/good.xml").c_str());
    std::remove((dir + "/broken.xml").c_str());
    std::remove((dir + "/ids.xsd").c_str());
    std::remove((dir + "/ids.xml").c_str());
    std::remove((dir + "/latin.txt").c_str());
    rmdir(dir.c_str());
  }
  void write(const char *name, const char *text) { std::ofstream(dir + "/" + name) << text; }
  // Widens the name character by character, which suits ASCII names, and returns a pooled copy
  // because the local string ends with the call. An empty name gives the directory with its
  // trailing slash, the form a base URI needs.
  const XMLCh *path(const std::string &name)
  {
    std::u16string s;
    for(char c : dir + "/" + name) s += static_cast<char16_t>(c);
    return mm->getPooledString(s.c_str());
  }
  ASTNode *call(const XMLCh *name, std::initializer_list<ASTNode *> list)
  {
    ASTNode *node = ctx->lookUpFunction(XQFunction::XMLChFunctionURI, name,
                                        VectorOfASTNode(list.begin(), list.end(), VintrelAllocator<ASTNode *>(mm)));
    EXPECT_NE(node, nullptr) << narrow(name);
    return node;
  }
  // Value and error text share one return value, so a mismatch in a test prints the actual error
  // instead of an empty string.
  std::u16string run(ASTNode *expr)
  {
    std::u16string out;
    std::u16string error = errorOf([&] { out = eval(compile(expr)); });
    return error == u"<no error>" ? out : error;
  }

  std::string dir;
  Recorder recorder;
};

TEST_F(DocFunctionsTest, DocAndItsUri)
{
  ASTNode *doc = compile(call(u"doc", {str(path("good.xml"))}));
  EXPECT_EQ(typeOf(doc), u"document-node()");
  // The static type follows the argument: one string promises exactly one document, while an
  // argument that may be empty makes the result optional.
  EXPECT_EQ(typeOf(compile(call(u"doc", {seq({})}))), u"document-node()?");
  Item::Ptr node = doc->createResult(dc(), 0)->next(dc());
  ASSERT_TRUE(node.notNull());
  EXPECT_EQ(std::u16string(static_cast<const Node *>(node.get())->dmNodeKind()), u"document");
  // Only the file name is searched for, as the rest of the URI contains the random directory name.
  EXPECT_NE(run(call(u"document-uri", {call(u"doc", {str(path("good.xml"))})})).find(u"good.xml"),
            std::u16string::npos);
  EXPECT_EQ(run(call(u"doc", {seq({})})), u"");
  EXPECT_EQ(run(call(u"document-uri", {seq({})})), u"");

  // A backslash is a slash for the resolvers.
  recorder.uris.clear();
  // The answer is dropped, since no such file is expected; what counts is the URI the recorder was
  // asked for.
  run(call(u"doc", {str(u"dir\\file.xml")}));
  ASSERT_FALSE(recorder.uris.empty());
  EXPECT_EQ(recorder.uris[0], u"dir/file.xml");
  // The bracket opens an IP literal that is never closed, so the string is no valid URI and is
  // refused as an argument, not as an unreadable document.
  EXPECT_EQ(run(call(u"doc", {str(u"http://[x")})), u"Invalid argument to fn:doc function [err:FODC0005]");
}

TEST_F(DocFunctionsTest, DocAvailable)
{
  // An empty argument answers false, not the empty sequence. Documents that are malformed or
  // missing also give false, but an invalid URI is still an error.
  EXPECT_EQ(run(call(u"doc-available", {seq({})})), u"false");
  EXPECT_EQ(run(call(u"doc-available", {str(path("good.xml"))})), u"true");
  EXPECT_EQ(run(call(u"doc-available", {str(path("broken.xml"))})), u"false");
  EXPECT_EQ(run(call(u"doc-available", {str(path("missing.xml"))})), u"false");
  EXPECT_EQ(run(call(u"doc-available", {str(u"http://[x")})),
            u"Invalid argument to fn:doc-available function [err:FODC0005]");
}

TEST_F(DocFunctionsTest, ProjectionTreeOnlyWhenProjectionIsOn)
{
  FunctionDoc *doc = static_cast<FunctionDoc *>(call(u"doc", {str(path("good.xml"))}));
  // A non-null pointer is needed: with null, the check of trees[0] below would pass whatever the
  // projection switch does.
  QueryPathNode *tree = reinterpret_cast<QueryPathNode *>(&recorder);
  doc->setQueryPathTree(tree);
  ASTNode *compiled = compile(doc);
  // Switched off after compiling, so the call has to consult the setting when it is evaluated.
  // Projection must be off here, because the pointer set above is no real tree.
  ctx->setProjection(false);
  // Drops requests made up to here, so that trees[0] belongs to the evaluation that follows.
  recorder.trees.clear();
  eval(compiled);
  ASSERT_FALSE(recorder.trees.empty());
  EXPECT_EQ(recorder.trees[0], nullptr);
}

TEST_F(DocFunctionsTest, DocumentResolvesAgainstABase)
{
  // No static base URI: every item is FORG0002.
  EXPECT_EQ(run(call(u"document", {str(u"good.xml")})), u"Invalid argument to resolve-uri [err:FORG0002]");
  std::u16string base = u"file://";
  base += path("");
  ctx->setBaseURI(mm->getPooledString(base.c_str()));
  recorder.uris.clear();
  ASTNode *twice = compile(call(u"document", {seq({str(u"good.xml"), str(u"good.xml")})}));
  EXPECT_EQ(typeOf(twice), u"document-node()*");
  // Equal URIs are not merged: two items give two results, and the resolver is asked twice.
  EXPECT_EQ(twice->createResult(dc(), 0)->toSequence(dc()).getLength(), 2u);
  ASSERT_EQ(recorder.uris.size(), 2u);
  EXPECT_EQ(recorder.uris[0], base + u"good.xml");
}

TEST_F(DocFunctionsTest, IdAndIdrefOverATypedDocument)
{
  ASTNode *doc = compile(call(u"doc", {str(path("ids.xml"))}));
  Item::Ptr d = doc->createResult(dc(), 0)->next(dc());
  ASSERT_TRUE(d.notNull());
  // Writes each node as kind:name in result order, so one string checks the number, the order and
  // the kind of the nodes. The cast requires that the expression yields nodes only.
  auto names = [&](ASTNode *expr) {
    std::string out;
    Result r = compile(expr)->createResult(dc(), 0);
    for(Item::Ptr i = r->next(dc()); i.notNull(); i = r->next(dc())) {
      const Node *n = static_cast<const Node *>(i.get());
      out += (out.empty() ? "" : " ") + narrow(n->dmNodeKind()) + ":" + narrow(n->dmNodeName(dc())->getName());
    }
    return out;
  };
  // Wraps the one loaded document in a new expression for each call, with the static type of
  // exactly one document.
  auto docExpr = [&] { return items({d}, StaticType(StaticType::DOCUMENT_TYPE, 1, 1)); };
  // Each value once, in document order, elements only.
  EXPECT_EQ(names(call(u"id", {seq({str(u"c b"), str(u"b a")}), docExpr()})), "element:e element:e element:k");
  // The attribute `to` holds "a c", which counts as two references; the token a matches. fn:idref
  // answers the attribute node itself, whereas fn:id answers the element that carries the ID.
  EXPECT_EQ(names(call(u"idref", {str(u"a"), docExpr()})),
            "attribute:to");
  // b is found in refs and c in the attribute of ref. The result follows the document, where refs
  // comes first.
  EXPECT_EQ(names(call(u"idref", {seq({str(u"b"), str(u"c")}), docExpr()})),
            "element:refs attribute:to");
  // Not an xs:ID: ignored.
  EXPECT_EQ(names(call(u"idref", {str(u"a c"), docExpr()})), "");
  // The one-argument form searches the document of the context item, so the focus is set for this
  // call and removed again to provoke the error below.
  ctx->setContextItem(d);
  EXPECT_EQ(names(call(u"id", {str(u"c")})), "element:k");
  ctx->setContextItem(nullptr);
  EXPECT_EQ(run(call(u"id", {str(u"c")})), u"Undefined context item in fn:id [err:XPDY0002]");
}

TEST_F(DocFunctionsTest, UnparsedTextAndItsEncoding)
{
  // The last byte is é in ISO-8859-1, but in UTF-8 it would begin a longer sequence that never
  // follows.
  write("latin.txt", "caf\xe9");
  const std::u16string url = u"file://" + std::u16string(path("latin.txt"));
  // A null encoding selects the one-argument call. The URI is pooled because the string passed in
  // may be a temporary.
  auto text = [&](const std::u16string &uri, ASTNode *encoding) {
    const XMLCh *pooled = mm->getPooledString(uri.c_str());
    return encoding == nullptr ? run(call(u"unparsed-text", {str(pooled)}))
                               : run(call(u"unparsed-text", {str(pooled), encoding}));
  };
  EXPECT_EQ(run(call(u"unparsed-text", {seq({})})), u"");
  // A local file has no content type: the second argument, else UTF-8,
  // which these bytes are not.
  EXPECT_EQ(text(url, str(u"ISO-8859-1")), u"caf\u00e9");
  EXPECT_NE(text(url, nullptr).find(u"[err:XTDE1190]"), std::u16string::npos);
  // Comparing the position with 0 checks the start of the message and leaves its remaining text
  // open.
  EXPECT_EQ(text(url, str(u"no-such-encoding")).find(u"Exception reading unparsed content: "), 0u);
  // Text that is no encoding name is refused as an unknown name is, even
  // when its code-page form is longer than any encoding name.
  for(const std::u16string &name : {std::u16string(42, u'\u00b7'), std::u16string(u"utf\u00a08")})
    EXPECT_EQ(text(url, str(mm->getPooledString(name.c_str()))).find(u"Exception reading unparsed content: "), 0u);
  EXPECT_EQ(text(u"http://[x", nullptr), u"The argument to fn:unparsed-text() is not a valid URI [err:XTDE1170]");
  // Without a base URI a plain path names a local file, as for fn:doc; a
  // missing one is reported as unreadable.
  EXPECT_EQ(text(path("latin.txt"), str(u"ISO-8859-1")), u"caf\u00e9");
  EXPECT_EQ(text(path("missing.txt"), nullptr).find(u"Cannot read unparsed content from "), 0u);
  // Relative to the static base URI.
  ctx->setBaseURI(mm->getPooledString((u"file://" + std::u16string(path(""))).c_str()));
  EXPECT_EQ(text(u"latin.txt", str(u"ISO-8859-1")), u"caf\u00e9");

  // The finder stops the parse at its start and answers the encoding the
  // parser reports; a resource that cannot be read has none.
  std::string xml = "<?xml version='1.0'?><r/>";
  // The source reads the bytes of `xml` without copying them, so that string has to outlive it.
  // The declaration names no encoding, and the parser then reports UTF-8.
  xercesc::MemBufInputSource declared(reinterpret_cast<const XMLByte *>(xml.data()), xml.size(), "x.xml");
  const XMLCh *found = FindXMLEncoding::find(declared, dc());
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(std::u16string(found), u"UTF-8");
  xercesc::LocalFileInputSource missing(path("missing.xml"));
  EXPECT_EQ(FindXMLEncoding::find(missing, dc()), nullptr);
}

} // namespace
