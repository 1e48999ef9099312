// The function registry: the built-in table, context tables, the overlap
// check, keys of different names that read alike, global additions across
// a restart, and external functions.
#include "FunctionTestSupport.hpp"

#include <xercesc/util/NoSuchElementException.hpp>

#include "context/ExternalFunctionResolver.hpp"
#include "functions/ExternalFunction.hpp"
#include "ast/FuncFactory.hpp"
#include "functions/FunctionLookup.hpp"
#include "ast/VintrelFunction.hpp"
#include "functions/XQFunctionCall.hpp"

namespace {

using namespace qtest;

// A factory whose call nodes are sequences of their arguments; it counts
// the nodes it makes.
class TestFactory : public FuncFactory
{
public:
  // The bounds are inclusive: a factory made with 3 and 5 answers calls of 3, 4 or 5 arguments.
  TestFactory(const XMLCh *uri, const XMLCh *name, size_t minArgs, size_t maxArgs, XPath2MemoryManager *mm)
    : FuncFactory(uri, name, minArgs, maxArgs, mm)
  {
  }
  ASTNode *createInstance(const VectorOfASTNode &args, XPath2MemoryManager *mm) const override
  {
    // A lookup that picks this factory shows up here, so a test can tell which of several
    // candidates made a node without looking into the node.
    ++made;
    return new(mm) XQSequence(args, mm);
  }
  // Mutable because createInstance is const, yet has to count.
  mutable int made = 0;
};

// Overrides nothing. The tests tell these objects apart by address or by argument count and never
// run them.
class TestExternal : public ExternalFunction
{
public:
  TestExternal(const XMLCh *uri, const XMLCh *name, size_t numArgs, XPath2MemoryManager *mm)
    : ExternalFunction(uri, name, numArgs, mm)
  {
  }
};

// Decides by argument count alone, whatever the URI and name, so one test can see both an answer
// from the resolver and a fall back to the tables.
class Resolver : public ExternalFunctionResolver
{
public:
  ExternalFunction *findExternalFunction(const XMLCh *uri, const XMLCh *name, size_t numArgs,
                                         const StaticContext *context) override
  {
    // Null means that the resolver has no such function, and the lookup goes on to the tables:
    // with two arguments the global entry is still found.
    if(numArgs != 3) return nullptr;
    return new TestExternal(uri, name, numArgs, context->getMemoryManager());
  }
};

class RegistryTest : public FunctionTest
{
protected:
  // Each argument is its own literal 1. Lookups go by the number of arguments, and the value makes
  // a concat result easy to check: n arguments give n ones.
  VectorOfASTNode integers(size_t n)
  {
    VectorOfASTNode v{VintrelAllocator<ASTNode *>(mm)};
    for(size_t i = 0; i < n; ++i) v.push_back(integer(1));
    return v;
  }
  // Gives the node made for a call with n arguments, or null when no global entry of that name
  // accepts n.
  ASTNode *global(const XMLCh *uri, const XMLCh *name, size_t n)
  {
    return FunctionLookup::lookUpGlobalFunction(uri, name, integers(n), mm, nullptr);
  }
  // Takes the route of a parsed call: the name is resolved in the static context first, so a
  // failed lookup appears as an error message and not as null.
  std::u16string resolveCall(const XMLCh *qname, size_t n)
  {
    // The call node takes a pointer to its arguments, so the vector is built in memory from mm and
    // not as a local of this method.
    VectorOfASTNode *v = new(mm->allocate(sizeof(VectorOfASTNode))) VectorOfASTNode(integers(n));
    return errorOf([&]() { (new(mm) XQFunctionCall(qname, v, mm))->staticResolution(ctx.get()); });
  }
};

TEST_F(RegistryTest, BuiltInArities)
{
  const XMLCh *fnURI = XQFunction::XMLChFunctionURI;
  // The range of concat is 2 to 10000. This test tries 1, 2, 10000 and 10001, the values on either
  // side of both ends.
  EXPECT_EQ(nullptr, global(fnURI, u"concat", 1));
  EXPECT_NE(nullptr, global(fnURI, u"concat", 2));
  EXPECT_EQ(u"1111", fn(u"concat", {integer(1), integer(1), integer(1), integer(1)}));
  ASTNode *widest = global(fnURI, u"concat", 10000);
  // An assertion that stops the test, since the next step compiles this node.
  ASSERT_NE(nullptr, widest);
  // Ten thousand ones in the result show that the widest call also runs and loses no argument.
  EXPECT_EQ(std::u16string(10000, u'1'), eval(compile(widest)));
  EXPECT_EQ(nullptr, global(fnURI, u"concat", 10001));
  // The unprefixed name takes the default function namespace, which is why the message shows the
  // full URI. Too few and too many arguments give the same error code.
  EXPECT_EQ(u"A function called {http://www.w3.org/2005/xpath-functions}concat with 1 arguments is not defined "
            u"[err:XPST0017]",
            resolveCall(u"concat", 1));
  EXPECT_EQ(u"A function called {http://www.w3.org/2005/xpath-functions}concat with 10001 arguments is not defined "
            u"[err:XPST0017]",
            resolveCall(u"concat", 10001));

  // Not in the table: the HTML parser and the standard analyze-string.
  EXPECT_EQ(nullptr, global(VintrelFunction::XMLChFunctionURI, u"parse-html", 1));
  // The table does hold an analyze-string, but in the Vintrel namespace and with 3 or 4 arguments.
  EXPECT_EQ(nullptr, global(fnURI, u"analyze-string", 2));
  EXPECT_EQ(nullptr, global(fnURI, u"put", 2));
}

// Every function of the library's table is registered under its namespace
// with its arity range: found at both ends of the range, not one past it.
TEST_F(RegistryTest, EveryBuiltInFunctionWithItsArities)
{
  struct Row
  {
    // Chooses the namespace for the lookup: the Vintrel one when true, the standard function
    // namespace when false.
    bool vintrel;
    const char16_t *name;
    size_t minArgs, maxArgs;
  };
  static const Row rows[] = {
    {false, u"node-name", 1, 1}, {false, u"nilled", 1, 1}, {false, u"string", 0, 1},
    {false, u"data", 1, 1}, {false, u"base-uri", 0, 1}, {false, u"document-uri", 1, 1},
    {false, u"error", 0, 3}, {false, u"trace", 2, 2}, {false, u"dateTime", 2, 2},
    {false, u"abs", 1, 1}, {false, u"ceiling", 1, 1}, {false, u"floor", 1, 1},
    {false, u"round", 1, 1}, {false, u"round-half-to-even", 1, 2}, {false, u"codepoints-to-string", 1, 1},
    {false, u"string-to-codepoints", 1, 1}, {false, u"compare", 2, 3}, {false, u"codepoint-equal", 2, 2},
    {false, u"concat", 2, 10000}, {false, u"string-join", 2, 2}, {false, u"substring", 2, 3},
    {false, u"string-length", 0, 1}, {false, u"normalize-space", 0, 1}, {false, u"normalize-unicode", 1, 2},
    {false, u"upper-case", 1, 1}, {false, u"lower-case", 1, 1}, {false, u"translate", 3, 3},
    {false, u"encode-for-uri", 1, 1}, {false, u"iri-to-uri", 1, 1}, {false, u"escape-html-uri", 1, 1},
    {false, u"contains", 2, 3}, {false, u"starts-with", 2, 3}, {false, u"ends-with", 2, 3},
    {false, u"substring-before", 2, 3}, {false, u"substring-after", 2, 3}, {false, u"matches", 2, 3},
    {false, u"replace", 3, 4}, {false, u"tokenize", 2, 3}, {false, u"true", 0, 0},
    {false, u"false", 0, 0}, {false, u"not", 1, 1}, {false, u"years-from-duration", 1, 1},
    {false, u"months-from-duration", 1, 1}, {false, u"days-from-duration", 1, 1}, {false, u"hours-from-duration", 1, 1},
    {false, u"minutes-from-duration", 1, 1}, {false, u"seconds-from-duration", 1, 1}, {false, u"year-from-dateTime", 1, 1},
    {false, u"month-from-dateTime", 1, 1}, {false, u"day-from-dateTime", 1, 1}, {false, u"hours-from-dateTime", 1, 1},
    {false, u"minutes-from-dateTime", 1, 1}, {false, u"seconds-from-dateTime", 1, 1}, {false, u"timezone-from-dateTime", 1, 1},
    {false, u"year-from-date", 1, 1}, {false, u"month-from-date", 1, 1}, {false, u"day-from-date", 1, 1},
    {false, u"timezone-from-date", 1, 1}, {false, u"hours-from-time", 1, 1}, {false, u"minutes-from-time", 1, 1},
    {false, u"seconds-from-time", 1, 1}, {false, u"timezone-from-time", 1, 1}, {false, u"adjust-dateTime-to-timezone", 1, 2},
    {false, u"adjust-date-to-timezone", 1, 2}, {false, u"adjust-time-to-timezone", 1, 2}, {false, u"resolve-QName", 2, 2},
    {false, u"QName", 2, 2}, {false, u"prefix-from-QName", 1, 1}, {false, u"local-name-from-QName", 1, 1},
    {false, u"namespace-uri-from-QName", 1, 1}, {false, u"namespace-uri-for-prefix", 2, 2}, {false, u"in-scope-prefixes", 1, 1},
    {false, u"resolve-uri", 1, 2}, {false, u"name", 0, 1}, {false, u"local-name", 0, 1},
    {false, u"namespace-uri", 0, 1}, {false, u"number", 0, 1}, {false, u"lang", 1, 2},
    {false, u"root", 0, 1}, {false, u"zero-or-one", 1, 1}, {false, u"one-or-more", 1, 1},
    {false, u"exactly-one", 1, 1}, {false, u"boolean", 1, 1}, {false, u"index-of", 2, 3},
    {false, u"empty", 1, 1}, {false, u"exists", 1, 1}, {false, u"distinct-values", 1, 2},
    {false, u"insert-before", 3, 3}, {false, u"remove", 2, 2}, {false, u"reverse", 1, 1},
    {false, u"subsequence", 2, 3}, {false, u"unordered", 1, 1}, {false, u"deep-equal", 2, 3},
    {false, u"count", 1, 1}, {false, u"avg", 1, 1}, {false, u"max", 1, 2},
    {false, u"min", 1, 2}, {false, u"sum", 1, 2}, {false, u"id", 1, 2},
    {false, u"idref", 1, 2}, {false, u"doc", 1, 1}, {false, u"doc-available", 1, 1},
    {false, u"collection", 0, 1}, {false, u"position", 0, 0}, {false, u"last", 0, 0},
    {false, u"current-dateTime", 0, 0}, {false, u"current-date", 0, 0}, {false, u"current-time", 0, 0},
    {false, u"implicit-timezone", 0, 0}, {false, u"default-collation", 0, 0}, {false, u"static-base-uri", 0, 0},
    {false, u"unparsed-text", 1, 2}, {false, u"regex-group", 1, 1}, {false, u"document", 1, 2},
    {true, u"parse-xml", 1, 1}, {true, u"parse-json", 1, 1}, {true, u"serialize-json", 1, 1},
    {true, u"time", 2, 2}, {true, u"analyze-string", 3, 4}, {false, u"partial-apply", 2, 3},
    {false, u"function-arity", 1, 1}, {false, u"function-name", 1, 1}};
  // Guards this list against a row lost or added by accident. It does not count the library's own
  // table, so a new built-in needs a row here and a new total.
  EXPECT_EQ(122u, sizeof(rows) / sizeof(rows[0]));
  for(const Row &r : rows) {
    const XMLCh *uri = r.vintrel ? VintrelFunction::XMLChFunctionURI : XQFunction::XMLChFunctionURI;
    // Names the row in a failure message. Copying each char16_t into a char works because the
    // names are plain ASCII.
    SCOPED_TRACE(std::string(r.name, r.name + std::char_traits<char16_t>::length(r.name)));
    EXPECT_NE(nullptr, global(uri, r.name, r.minArgs));
    EXPECT_NE(nullptr, global(uri, r.name, r.maxArgs));
    // For round-half-to-even, with the range 1 to 2, the four checks are: found at 1 and 2, null
    // at 3 and 0.
    EXPECT_EQ(nullptr, global(uri, r.name, r.maxArgs + 1));
    // The counts are unsigned: for a minimum of 0, subtracting 1 would wrap to the largest size_t
    // and integers() would try to build that many nodes.
    if(r.minArgs > 0) EXPECT_EQ(nullptr, global(uri, r.name, r.minArgs - 1));
  }
}

TEST_F(RegistryTest, OverlappingRangesAreRefused)
{
  // A table of its own, so nothing inserted here reaches the global one.
  FunctionLookup table(mm);
  // The ranges 3 to 5 and 2 to 3 share 3, while 1 to 2 lies clear of 3 to 5. The last factory
  // repeats 2 to 3 under another URI.
  TestFactory wide(u"urn:t", u"f", 3, 5, mm), overlapping(u"urn:t", u"f", 2, 3, mm), below(u"urn:t", u"f", 1, 2, mm),
    elsewhere(u"urn:u", u"f", 2, 3, mm);
  table.insertFunction(&wide);
  // The number in the message, 3, is the one argument count that both ranges accept.
  EXPECT_EQ(u"Multiple functions have the same expanded QName and number of arguments {urn:t}f/3 [err:XQST0034].",
            errorOf([&]() { table.insertFunction(&overlapping); }));
  // This range meets the refused 2 to 3 at 2, so its acceptance also shows that the refused
  // factory left nothing in the table.
  table.insertFunction(&below);
  table.insertFunction(&elsewhere);

  EXPECT_NE(nullptr, table.lookUpFunction(u"urn:t", u"f", integers(4), mm));
  EXPECT_EQ(1, wide.made);
  EXPECT_NE(nullptr, table.lookUpFunction(u"urn:t", u"f", integers(1), mm));
  EXPECT_EQ(1, below.made);
  EXPECT_EQ(nullptr, table.lookUpFunction(u"urn:t", u"f", integers(6), mm));
  EXPECT_EQ(0, overlapping.made);

  // Removal goes by more than the name: a factory with the same URI and name is registered, but
  // this one is not, so the call throws.
  EXPECT_THROW(table.removeFunction(&overlapping), xercesc::NoSuchElementException);
  table.removeFunction(&wide);
  EXPECT_EQ(nullptr, table.lookUpFunction(u"urn:t", u"f", integers(4), mm));
  // Removal frees the range, so the same factory can be inserted again.
  table.insertFunction(&wide);
  EXPECT_NE(nullptr, table.lookUpFunction(u"urn:t", u"f", integers(4), mm));
}

TEST_F(RegistryTest, NamesThatJoinToOneKeyStayApart)
{
  // Both join to the key "fhttp://e.org".
  FunctionLookup table(mm);
  TestFactory f(u"http://e.org", u"f", 1, 1, mm), fh(u"ttp://e.org", u"fh", 1, 1, mm);
  // The premise of the test: if the keys differed, the checks below would prove nothing about
  // names that share one.
  ASSERT_EQ(std::u16string(f.getURINameHash()), fh.getURINameHash());
  table.insertFunction(&f);
  // Both factories take one argument, so a check that compared keys alone would report an overlap
  // here.
  EXPECT_EQ(u"<no error>", errorOf([&]() { table.insertFunction(&fh); }));
  table.lookUpFunction(u"ttp://e.org", u"fh", integers(1), mm);
  EXPECT_EQ(0, f.made);
  EXPECT_EQ(1, fh.made);
  EXPECT_EQ(nullptr, table.lookUpFunction(u"ttp://e.org", u"fhh", integers(1), mm));

  // The same pair of names again, now for the table of external functions.
  TestExternal e1(u"http://e.org", u"f", 1, mm), e2(u"ttp://e.org", u"fh", 1, mm);
  table.insertExternalFunction(&e1);
  table.insertExternalFunction(&e2);
  EXPECT_EQ(&e1, table.lookUpExternalFunction(u"http://e.org", u"f", 1));
  EXPECT_EQ(&e2, table.lookUpExternalFunction(u"ttp://e.org", u"fh", 1));
}

TEST_F(RegistryTest, ContextFunctionsAndGlobalAdditions)
{
  // A context function never hides a built-in one of the same name and arity.
  TestFactory concat(XQFunction::XMLChFunctionURI, u"concat", 2, 2, mm), custom(u"urn:t", u"g", 0, 1, mm);
  ctx->addCustomFunction(&concat);
  ctx->addCustomFunction(&custom);
  EXPECT_NE(nullptr, ctx->lookUpFunction(XQFunction::XMLChFunctionURI, u"concat", integers(2)));
  // The context accepted its own concat, but the node came from the built-in factory, so the
  // counter stays at 0.
  EXPECT_EQ(0, concat.made);
  EXPECT_NE(nullptr, ctx->lookUpFunction(u"urn:t", u"g", integers(1)));
  EXPECT_EQ(1, custom.made);

  // Globally added factories and external functions go with a restart.
  TestFactory added(u"urn:t", u"h", 0, 0, mm);
  TestExternal external(u"urn:t", u"x", 0, mm);
  FunctionLookup::insertGlobalFunction(&added);
  FunctionLookup::insertGlobalExternalFunction(&external);
  EXPECT_NE(nullptr, global(u"urn:t", u"h", 0));
  // Ending and starting again rebuilds the built-in table without the additions. It also drops the
  // pointers to added and external, which are locals of this test.
  FunctionLookup::terminate();
  FunctionLookup::initialize();
  EXPECT_EQ(nullptr, global(u"urn:t", u"h", 0));
  EXPECT_EQ(nullptr, FunctionLookup::lookUpGlobalExternalFunction(u"urn:t", u"x", 0, nullptr));
  EXPECT_NE(nullptr, global(XQFunction::XMLChFunctionURI, u"concat", 2));
}

TEST_F(RegistryTest, ExternalFunctions)
{
  // The first two agree in URI, name and argument count; the third differs in the count alone.
  TestExternal two(u"urn:t", u"e", 2, mm), later(u"urn:t", u"e", 2, mm), one(u"urn:t", u"e", 1, mm);
  ctx->addExternalFunction(&two);
  ctx->addExternalFunction(&one);
  EXPECT_EQ(&two, ctx->lookUpExternalFunction(u"urn:t", u"e", 2));
  EXPECT_EQ(&one, ctx->lookUpExternalFunction(u"urn:t", u"e", 1));
  EXPECT_EQ(nullptr, ctx->lookUpExternalFunction(u"urn:t", u"e", 3));
  // Unlike an overlapping factory, a second external function with the same name and count is no
  // error: it replaces the first.
  ctx->addExternalFunction(&later);
  EXPECT_EQ(&later, ctx->lookUpExternalFunction(u"urn:t", u"e", 2));

  // A module context made afterwards inherits them.
  std::unique_ptr<DynamicContext> module(ctx->createModuleContext(xercesc::XMLPlatformUtils::fgMemoryManager));
  EXPECT_EQ(&later, module->lookUpExternalFunction(u"urn:t", u"e", 2));

  // The global table answers before the context's, the resolver before both.
  TestExternal globalTwo(u"urn:t", u"e", 2, mm);
  FunctionLookup::insertGlobalExternalFunction(&globalTwo);
  EXPECT_EQ(&globalTwo, ctx->lookUpExternalFunction(u"urn:t", u"e", 2));
  Resolver resolver;
  ctx->setExternalFunctionResolver(&resolver);
  // Neither table has an entry for three arguments, so a result can come from the resolver alone.
  const ExternalFunction *resolved = ctx->lookUpExternalFunction(u"urn:t", u"e", 3);
  ASSERT_NE(nullptr, resolved);
  EXPECT_EQ(3u, resolved->getNumberOfArguments());
  EXPECT_EQ(&globalTwo, ctx->lookUpExternalFunction(u"urn:t", u"e", 2));
  // The resolver is a local, so the context must let go of it before the test ends.
  ctx->setExternalFunctionResolver(nullptr);
  // Takes the local globalTwo out of the global table, then restores the built-in functions that
  // later tests look up.
  FunctionLookup::terminate();
  FunctionLookup::initialize();
}

} // namespace
