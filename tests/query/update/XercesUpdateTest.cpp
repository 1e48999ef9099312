// The updating expressions applied to real documents of the Xerces DOM
// binding: each change shows in the serialised document, puts write files,
// and a refused list leaves the document as it was.
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <cstdio>
#include <unistd.h>

#include <gtest/gtest.h>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "ast/XQNav.hpp"
#include "ast/XQSequence.hpp"
#include "ast/XQStep.hpp"
#include "ast/XQVariable.hpp"
#include "axis/NodeTest.hpp"
#include "context/ItemFactory.hpp"
#include "context/URIResolver.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "items/ATStringOrDerived.hpp"
#include "events/EventSerializer.hpp"
#include "exceptions/XQException.hpp"
#include "simple-api/Vintrel.hpp"
#include "functions/FunctionPut.hpp"
#include "update/UApplyUpdates.hpp"
#include "update/UDelete.hpp"
#include "update/UInsert.hpp"
#include "update/UReplace.hpp"
#include "update/URename.hpp"
#include "update/UTransform.hpp"
#include "xerces/XercesConfiguration.hpp"

#include "UpdateTestSupport.hpp"

namespace {

using updtest::Items;
using updtest::narrow;

// Builds updating expressions by hand, from leaves that yield fixed nodes and strings, and checks
// what applying them does to a document. The fixture gives each test a new context and scratch
// directory; parse and load supply documents, small builders make the operands, and apply takes
// the tree through static resolution, static typing and evaluation and reports the outcome as a
// string. Tests then compare the serialised document, the type names of its nodes or the files on
// disk. Expressions are allocated from the context's memory manager, so they are usable only until
// TearDown resets the context.
std::u16string widen(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// Reads through stream buffer iterators, so whitespace and line ends are kept. A file that cannot
// be opened gives an empty string, which the callers' find() then reports as a failed expectation.
std::string readFile(const std::string &path)
{
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class XercesUpdateTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ctx.reset(new(xercesc::XMLPlatformUtils::fgMemoryManager)
                XQContextImpl(&conf, Vintrel::UPDATE, xercesc::XMLPlatformUtils::fgMemoryManager));
    mm = ctx->getMemoryManager();
    // mkdtemp writes the chosen name over the X's, so the template must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/xupdate-test-XXXXXX";
    dir = mkdtemp(tmpl);
    // The base URI names a file inside the scratch directory that need not exist. It makes a
    // relative URI such as "out.xml" resolve to that directory.
    ctx->setBaseURI(widen("file://" + dir + "/q.xq").c_str());
  }
  void TearDown() override
  {
    // Must run before the context is reset: the leaves were allocated from its memory manager, and
    // their sequences still hold references to nodes and strings.
    for(Items *i : made) i->drop();
    ctx.reset();
    // rmdir removes only an empty directory, so the files go first and each file a test creates
    // has to be listed in files. Removing a path that was never written just fails, and the result
    // is ignored.
    for(const std::string &f : files) std::remove(f.c_str());
    rmdir(dir.c_str());
  }

  // A changed document goes back to its document URI: a file of the
  // scratch directory.
  Node::Ptr parse(const std::string &xml)
  {
    const std::string systemId = "file://" + dir + "/u.xml";
    // u.xml is only ever inserted at the front while write() appends, so looking at front() is
    // enough to list it once. After a load of d.xml and two parses the list is u.xml, d.xml.
    if(files.empty() || files.front() != dir + "/u.xml") files.insert(files.begin(), dir + "/u.xml");
    // The input source refers to the bytes of xml without copying them; the caller's string
    // outlives the parse, which finishes before this method returns.
    xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte *>(xml.data()), xml.size(), systemId.c_str());
    return static_cast<DynamicContext *>(ctx.get())->parseDocument(src);
  }
  // A document read from a file in the scratch directory.
  Node::Ptr load(const std::string &name, const std::string &content)
  {
    // The file has to exist before the resolver is asked for it, and its path becomes the
    // document's URI, which a put with one argument writes to.
    std::string path = write(name, content);
    Sequence out(mm);
    ctx->getDefaultURIResolver()->resolveDocument(out, widen("file://" + path).c_str(), ctx.get(), nullptr);
    // The returned pointer takes its own reference to the node before the local sequence is
    // destroyed.
    return static_cast<const Node *>(out.first().get());
  }
  std::string write(const std::string &name, const std::string &content)
  {
    std::string path = dir + "/" + name;
    // The temporary stream is destroyed at the end of this statement, so the content is flushed
    // and the file closed before anyone reads it. An existing file is replaced; writing one name
    // twice lists it twice, and the second removal does nothing.
    std::ofstream(path) << content;
    files.push_back(path);
    return path;
  }
  std::vector<Node::Ptr> children(const Node::Ptr &n)
  {
    std::vector<Node::Ptr> out;
    Result r = n->dmChildren(ctx.get(), nullptr);
    // A null item marks the end of the result, so a node without children gives an empty vector.
    for(Item::Ptr i = r->next(ctx.get()); i.notNull(); i = r->next(ctx.get()))
      out.push_back(static_cast<const Node *>(i.get()));
    return out;
  }
  // Takes only the first item of the attribute axis. An element without attributes gives a null
  // pointer, so callers pass elements that have one.
  Node::Ptr attribute(const Node::Ptr &n)
  {
    return static_cast<const Node *>(n->dmAttributes(ctx.get(), nullptr)->next(ctx.get()).get());
  }

  std::string serialise(const Node::Ptr &n)
  {
    // The serialiser lives in an inner block so that it is finished and destroyed before the
    // target's buffer is read.
    xercesc::MemBufFormatTarget target;
    {
      EventSerializer out("UTF-8", "1.0", &target);
      // An XML declaration at the front would break the exact comparisons with bare markup.
      out.addXMLDeclarations(false);
      n->generateEvents(&out, ctx.get(), true, false);
      out.endEvent();
    }
    return std::string(reinterpret_cast<const char *>(target.getRawBuffer()), target.getLen());
  }

  // The static type states the exact number of items: two nodes give a minimum and maximum of 2.
  // Each leaf is recorded in made so that TearDown can empty it.
  Items *nodes(const std::vector<Item::Ptr> &items)
  {
    made.push_back(new(mm) Items(items, StaticType(StaticType::NODE_TYPE, items.size(), items.size()), mm));
    return made.back();
  }
  Items *node(const Node::Ptr &n) { return nodes({n}); }
  Items *string(const std::string &s)
  {
    made.push_back(new(mm) Items({ctx->getItemFactory()->createString(widen(s).c_str(), ctx.get())},
                                 StaticType(StaticType::STRING_TYPE, 1, 1), mm));
    return made.back();
  }
  // A null uri builds the one-argument form of the call, not a call with an empty second argument.
  ASTNode *put(ASTNode *n, ASTNode *uri = nullptr)
  {
    VectorOfASTNode args{VintrelAllocator<ASTNode *>(mm)};
    args.push_back(n);
    if(uri != nullptr) args.push_back(uri);
    return new(mm) FunctionPut(args, mm);
  }
  // Joins two updating expressions in one sequence, so their updates are collected into a single
  // list and applied together. Two separate calls to apply would never bring a conflict between
  // them to light.
  ASTNode *both(ASTNode *a, ASTNode *b)
  {
    XQSequence *s = new(mm) XQSequence(mm);
    s->addItem(a);
    s->addItem(b);
    return s;
  }

  // Applies the updating `expr`: "applied", or the error's message.
  std::string apply(ASTNode *expr)
  {
    try {
      // Resolution and typing may each return a different node from the one they were called on,
      // so the returned pointer is the one to continue with.
      ASTNode *n = (new(mm) UApplyUpdates(expr, mm))->staticResolution(ctx.get());
      n = n->staticTyping(ctx.get(), nullptr);
      // Results are pulled item by item; asking for the first item makes sure that the updates are
      // carried out.
      n->createResult(ctx.get(), 0)->next(ctx.get());
    }
    catch(const XQException &e) {
      // Only the engine's own exceptions become text; any other exception escapes and fails the
      // test.
      return narrow(e.getError());
    }
    return "applied";
  }

  // Declared before ctx because the context is given its address: members are destroyed in reverse
  // order, so the configuration outlives the context.
  XercesConfiguration conf;
  std::unique_ptr<XQContextImpl> ctx;
  // Belongs to ctx and must not be used once ctx has been reset.
  XPath2MemoryManager *mm = nullptr;
  std::vector<Items *> made;
  std::string dir;
  std::vector<std::string> files;
};

TEST_F(XercesUpdateTest, ChangesShowInTheSerialisedDocument)
{
  const std::string source = "<a><b/><c x=\"1\"/>t</a>";
  // Each case gets the parsed document's nodes: the document, a, b, c, t.
  struct Case {
    const char *name;
    // A function and not a ready expression, because the targets must be nodes of the document
    // parsed for that very case.
    std::function<ASTNode *(const std::vector<Node::Ptr> &)> expr;
    std::string result;
  } cases[] = {
    {"insert as last", [&](const std::vector<Node::Ptr> &n) {
       return new(mm) UInsertAsLast(node(children(parse("<n/>"))[0]), node(n[1]), mm);
     }, "<a><b/><c x=\"1\"/>t<n/></a>"},
    {"insert before, with an attribute", [&](const std::vector<Node::Ptr> &n) {
       // An attribute in the source of an insert before goes to the target's parent: y lands on a,
       // while n is placed in front of c.
       Node::Ptr y = attribute(children(parse("<z y=\"2\"/>"))[0]);
       return new(mm) UInsertBefore(nodes({y, children(parse("<n/>"))[0]}), node(n[3]), mm);
     }, "<a y=\"2\"><b/><n/><c x=\"1\"/>t</a>"},
    {"delete", [&](const std::vector<Node::Ptr> &n) { return new(mm) UDelete(node(n[2]), mm); },
     "<a><c x=\"1\"/>t</a>"},
    {"replace", [&](const std::vector<Node::Ptr> &n) {
       return new(mm) UReplace(node(n[3]), node(children(parse("<n>m</n>"))[0]), mm);
     }, "<a><b/><n>m</n>t</a>"},
    {"replace value of an attribute", [&](const std::vector<Node::Ptr> &n) {
       return new(mm) UReplaceValueOf(node(attribute(n[3])), string("2"), mm);
     }, "<a><b/><c x=\"2\"/>t</a>"},
    {"replace element content", [&](const std::vector<Node::Ptr> &n) {
       // All children of a, here b, c and the text t, give way to one text node.
       return new(mm) UReplaceValueOf(node(n[1]), string("v"), mm);
     }, "<a>v</a>"},
    {"rename an element and its attribute", [&](const std::vector<Node::Ptr> &n) {
       // Both targets are picked from the unchanged tree, so renaming the element does not get in
       // the way of renaming its attribute.
       return both(new(mm) URename(node(n[3]), string("d"), mm),
                   new(mm) URename(node(attribute(n[3])), string("y"), mm));
     }, "<a><b/><d y=\"1\"/>t</a>"},
    {"delete and rename one node", [&](const std::vector<Node::Ptr> &n) {
       // Deleting and renaming one node is no conflict; the node is gone in the end, whatever its
       // new name.
       return both(new(mm) UDelete(node(n[2]), mm), new(mm) URename(node(n[2]), string("d"), mm));
     }, "<a><c x=\"1\"/>t</a>"},
  };
  for(Case &k : cases) {
    // Parsed afresh for each case, since an applied change would otherwise carry over into the
    // next one.
    Node::Ptr doc = parse(source);
    Node::Ptr a = children(doc)[0];
    std::vector<Node::Ptr> kids = children(a);
    std::vector<Node::Ptr> n = {doc, a, kids[0], kids[1], kids[2]};
    EXPECT_EQ("applied", apply(k.expr(n))) << k.name;
    EXPECT_EQ(k.result, serialise(doc)) << k.name;
  }
}

TEST_F(XercesUpdateTest, ARefusedListLeavesTheDocumentAsItWas)
{
  Node::Ptr doc = parse("<a><b/><c/></a>");
  std::vector<Node::Ptr> kids = children(children(doc)[0]);
  const std::string uri = "file://" + dir + "/out.xml";
  // Each expression holds two updates that clash: two puts to one URI, two renames of one node,
  // two replacements of one node. All share one document, which works only because a refused list
  // changes nothing.
  struct Case {
    ASTNode *expr;
    std::string error;
  } cases[] = {
    {both(put(node(doc), string("out.xml")), put(node(doc), string(uri))),
     "fn:put() called with the URI \"" + uri + "\" twice. [err:XUDY0031]"},
    {both(new(mm) URename(node(kids[0]), string("x"), mm), new(mm) URename(node(kids[0]), string("y"), mm)),
     "[err:XUDY0015]"},
    {both(new(mm) UReplace(node(kids[0]), node(kids[1]), mm), new(mm) UReplace(node(kids[0]), node(kids[1]), mm)),
     "[err:XUDY0016]"},
  };
  for(Case &k : cases) {
    std::string got = apply(k.expr);
    EXPECT_NE(std::string::npos, got.find(k.error)) << got;
    EXPECT_EQ("<a><b/><c/></a>", serialise(doc));
  }
  // access returns 0 for a file that exists. Neither of the two puts may have written out.xml, not
  // even the first.
  EXPECT_NE(0, access((dir + "/out.xml").c_str(), F_OK));
}

TEST_F(XercesUpdateTest, PutWithOneArgumentWritesToTheDocumentURI)
{
  Node::Ptr doc = load("d.xml", "<a><b/></a>");
  // Replaces the file behind the loaded document, so finding the markup there again proves that
  // put wrote it.
  write("d.xml", "overwritten");
  ASSERT_EQ("applied", apply(put(node(doc))));
  EXPECT_NE(std::string::npos, readFile(dir + "/d.xml").find("<a><b/></a>")) << readFile(dir + "/d.xml");
}

TEST_F(XercesUpdateTest, InsertIntoATypedElementRetypesItUnderLaxRevalidation)
{
  // The type at allows one or more b elements holding integers and nothing else. The document
  // names the schema by a relative location, so s.xsd must be in the same directory before t.xml
  // is loaded.
  write("s.xsd", "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
                 "<xs:complexType name='at'><xs:sequence><xs:element name='b' type='xs:integer' "
                 "maxOccurs='unbounded'/></xs:sequence></xs:complexType><xs:element name='a' type='at'/></xs:schema>");
  Node::Ptr doc = load("t.xml", "<a xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                                "xsi:noNamespaceSchemaLocation='s.xsd'><b>1</b></a>");
  Node::Ptr a = children(doc)[0];
  // The rest has meaning only if loading has already typed the element by the schema.
  ASSERT_EQ("at", narrow(a->getTypeName()));
  ctx->setRevalidationMode(DocumentCache::VALIDATION_LAX);

  // The new b comes from a document without a schema; the integer type expected below can only
  // come from revalidation.
  ASSERT_EQ("applied", apply(new(mm) UInsertAsLast(node(children(parse("<b>2</b>"))[0]), node(a), mm)));
  std::vector<Node::Ptr> bs = children(a);
  ASSERT_EQ(2u, bs.size());
  EXPECT_EQ("at", narrow(a->getTypeName()));
  EXPECT_EQ("integer", narrow(bs[1]->getTypeName()));

  // Content the type does not allow leaves the element untyped.
  ASSERT_EQ("applied", apply(new(mm) UInsertAsFirst(node(children(parse("<c/>"))[0]), node(a), mm)));
  EXPECT_EQ("untyped", narrow(a->getTypeName()));
}

// Revalidation after an update of a typed document, by mode: strict and
// lax give the changed nodes the schema's types; an invalid result is
// XQDY0027 under strict, while lax leaves the invalid element and its
// ancestors untyped (a simple value that fails its type is XQDY0027 under
// both); skip validates nothing and leaves the changed nodes
// xs:anyType (the new ones keep their own annotation).
TEST_F(XercesUpdateTest, RevalidationByMode)
{
  write("s.xsd", "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
                 "<xs:complexType name='at'><xs:sequence><xs:element name='b' type='xs:integer' "
                 "maxOccurs='unbounded'/></xs:sequence></xs:complexType><xs:element name='a' type='at'/></xs:schema>");
  const char *const doc = "<a xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                          "xsi:noNamespaceSchemaLocation='s.xsd'><b>1</b></a>";
  // INSERT_B keeps a valid; INSERT_C breaks its content model; BAD_VALUE puts "x" where an integer
  // is required; NEW_ATTRIBUTE adds a y that the type does not declare.
  enum Change { INSERT_B, INSERT_C, BAD_VALUE, NEW_ATTRIBUTE };
  struct Case {
    DocumentCache::ValidationMode mode;
    Change change;
    const char *result;  // the type names of a and of its last b, or the error code
  } cases[] = {
    {DocumentCache::VALIDATION_LAX, INSERT_B, "at integer"},
    {DocumentCache::VALIDATION_STRICT, INSERT_B, "at integer"},
    {DocumentCache::VALIDATION_SKIP, INSERT_B, "anyType untyped"},
    {DocumentCache::VALIDATION_LAX, INSERT_C, "untyped integer"},
    {DocumentCache::VALIDATION_STRICT, INSERT_C, "[err:XQDY0027]"},
    {DocumentCache::VALIDATION_SKIP, INSERT_C, "anyType integer"},
    {DocumentCache::VALIDATION_LAX, BAD_VALUE, "[err:XQDY0027]"},
    {DocumentCache::VALIDATION_STRICT, BAD_VALUE, "[err:XQDY0027]"},
    {DocumentCache::VALIDATION_SKIP, BAD_VALUE, "anyType anyType"},
    {DocumentCache::VALIDATION_LAX, NEW_ATTRIBUTE, "untyped integer"},
    {DocumentCache::VALIDATION_STRICT, NEW_ATTRIBUTE, "[err:XQDY0027]"},
    {DocumentCache::VALIDATION_SKIP, NEW_ATTRIBUTE, "anyType integer"},
  };
  int n = 0;
  for(const Case &k : cases) {
    // Each case gets its own file, t0.xml, t1.xml and so on. As n is incremented here, the number
    // in a failure message is one more than the case's index.
    Node::Ptr a = children(load("t" + std::to_string(n++) + ".xml", doc))[0];
    ASSERT_EQ("at", narrow(a->getTypeName()));
    ctx->setRevalidationMode(k.mode);
    ASTNode *change = nullptr;
    switch(k.change) {
    case INSERT_B: change = new(mm) UInsertAsLast(node(children(parse("<b>2</b>"))[0]), node(a), mm); break;
    // Inserted first so that the last child is still the b whose type name is reported.
    case INSERT_C: change = new(mm) UInsertAsFirst(node(children(parse("<c/>"))[0]), node(a), mm); break;
    case BAD_VALUE: change = new(mm) UReplaceValueOf(node(children(a)[0]), string("x"), mm); break;
    case NEW_ATTRIBUTE:
      change = new(mm) UInsertInto(node(attribute(children(parse("<z y=\"2\"/>"))[0])), node(a), mm);
      break;
    }
    std::string got = apply(change);
    // Type names are read only after a successful update; otherwise got keeps the error message.
    if(got == "applied") got = narrow(a->getTypeName()) + " " + narrow(children(a).back()->getTypeName());
    // A leading bracket marks an expected error code, which is searched for inside the longer
    // message. An update that wrongly succeeds yields type names, and the search fails.
    if(k.result[0] == '[')
      EXPECT_NE(std::string::npos, got.find(k.result)) << n << ": " << got;
    else
      EXPECT_EQ(k.result, got) << n;
  }
}

TEST_F(XercesUpdateTest, ACopyBindingOverAnEarlierCopyIsASeparateCopy)
{
  Node::Ptr doc = parse("<a><b/><c x=\"1\"/>t</a>");
  Node::Ptr a = children(doc)[0];
  auto var = [this](const XMLCh *name) { return new(mm) XQVariable(static_cast<const XMLCh *>(0), name, mm); };
  // copy $a := a, $b := $a/c modify rename node $b as "z" return ($a, $b)
  XQNav *path = new(mm) XQNav(mm);
  // The path is $a/c, so the second binding copies the c inside the first copy and not the c of
  // the source document.
  path->addStep(var(u"a"));
  path->addStep(new(mm) XQStep(XQStep::CHILD, new(mm) NodeTest(Node::element_string, nullptr, u"c"), mm));
  VectorOfCopyBinding *bindings =
    new(mm->allocate(sizeof(VectorOfCopyBinding))) VectorOfCopyBinding(VintrelAllocator<CopyBinding *>(mm));
  // The binding of $a must come first, because the path bound to $b refers to it.
  bindings->push_back(new(mm->allocate(sizeof(CopyBinding))) CopyBinding(mm, u"a", node(a)));
  bindings->push_back(new(mm->allocate(sizeof(CopyBinding))) CopyBinding(mm, u"b", path));
  // The arguments are the bindings, the modify expression and the return expression. Each use of a
  // variable gets its own node in the tree.
  ASTNode *t =
    new(mm) UTransform(bindings, new(mm) URename(var(u"b"), string("z"), mm), both(var(u"a"), var(u"b")), mm);
  t = t->staticResolution(ctx.get())->staticTyping(ctx.get(), nullptr);

  std::vector<std::string> out;
  Result r = t->createResult(ctx.get(), 0);
  for(Item::Ptr i = r->next(ctx.get()); i.notNull(); i = r->next(ctx.get()))
    out.push_back(serialise(static_cast<const Node *>(i.get())));
  // Were $b the very node inside the first copy, the rename would show as z in the first string as
  // well.
  EXPECT_EQ((std::vector<std::string>{"<a><b/><c x=\"1\"/>t</a>", "<z x=\"1\"/>"}), out);
  EXPECT_EQ("<a><b/><c x=\"1\"/>t</a>", serialise(doc));
}

} // namespace
