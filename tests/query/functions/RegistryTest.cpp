// The function registry: the built-in table, context tables, the overlap
// check, keys of different names that read alike, global additions across
// a restart, and external functions.
#include "FunctionTestSupport.hpp"

#include <xercesc/util/NoSuchElementException.hpp>

#include "context/ExternalFunctionResolver.hpp"
#include "functions/ExternalFunction.hpp"
#include "functions/FuncFactory.hpp"
#include "functions/FunctionLookup.hpp"
#include "functions/VintrelFunction.hpp"
#include "functions/XQFunctionCall.hpp"

namespace {

using namespace qtest;

// A factory whose call nodes are sequences of their arguments; it counts
// the nodes it makes.
class TestFactory : public FuncFactory
{
public:
  TestFactory(const XMLCh *uri, const XMLCh *name, size_t minArgs, size_t maxArgs, XPath2MemoryManager *mm)
    : FuncFactory(uri, name, minArgs, maxArgs, mm)
  {
  }
  ASTNode *createInstance(const VectorOfASTNode &args, XPath2MemoryManager *mm) const override
  {
    ++made;
    return new(mm) XQSequence(args, mm);
  }
  mutable int made = 0;
};

class TestExternal : public ExternalFunction
{
public:
  TestExternal(const XMLCh *uri, const XMLCh *name, size_t numArgs, XPath2MemoryManager *mm)
    : ExternalFunction(uri, name, numArgs, mm)
  {
  }
};

class Resolver : public ExternalFunctionResolver
{
public:
  ExternalFunction *findExternalFunction(const XMLCh *uri, const XMLCh *name, size_t numArgs,
                                         const StaticContext *context) override
  {
    if(numArgs != 3) return nullptr;
    return new TestExternal(uri, name, numArgs, context->getMemoryManager());
  }
};

class RegistryTest : public FunctionTest
{
protected:
  VectorOfASTNode integers(size_t n)
  {
    VectorOfASTNode v{VintrelAllocator<ASTNode *>(mm)};
    for(size_t i = 0; i < n; ++i) v.push_back(integer(1));
    return v;
  }
  ASTNode *global(const XMLCh *uri, const XMLCh *name, size_t n)
  {
    return FunctionLookup::lookUpGlobalFunction(uri, name, integers(n), mm, nullptr);
  }
  std::u16string resolveCall(const XMLCh *qname, size_t n)
  {
    VectorOfASTNode *v = new(mm->allocate(sizeof(VectorOfASTNode))) VectorOfASTNode(integers(n));
    return errorOf([&]() { (new(mm) XQFunctionCall(qname, v, mm))->staticResolution(ctx.get()); });
  }
};

TEST_F(RegistryTest, BuiltInArities)
{
  const XMLCh *fnURI = XQFunction::XMLChFunctionURI;
  EXPECT_EQ(nullptr, global(fnURI, u"concat", 1));
  EXPECT_NE(nullptr, global(fnURI, u"concat", 2));
  EXPECT_EQ(u"1111", fn(u"concat", {integer(1), integer(1), integer(1), integer(1)}));
  ASTNode *widest = global(fnURI, u"concat", 10000);
  ASSERT_NE(nullptr, widest);
  EXPECT_EQ(std::u16string(10000, u'1'), eval(compile(widest)));
  EXPECT_EQ(nullptr, global(fnURI, u"concat", 10001));
  EXPECT_EQ(u"A function called {http://www.w3.org/2005/xpath-functions}concat with 1 arguments is not defined "
            u"[err:XPST0017]",
            resolveCall(u"concat", 1));
  EXPECT_EQ(u"A function called {http://www.w3.org/2005/xpath-functions}concat with 10001 arguments is not defined "
            u"[err:XPST0017]",
            resolveCall(u"concat", 10001));

  // Not in the table: the HTML parser and the standard analyze-string.
  EXPECT_EQ(nullptr, global(VintrelFunction::XMLChFunctionURI, u"parse-html", 1));
  EXPECT_EQ(nullptr, global(fnURI, u"analyze-string", 2));
  EXPECT_EQ(nullptr, global(fnURI, u"put", 2));
}

TEST_F(RegistryTest, OverlappingRangesAreRefused)
{
  FunctionLookup table(mm);
  TestFactory wide(u"urn:t", u"f", 3, 5, mm), overlapping(u"urn:t", u"f", 2, 3, mm), below(u"urn:t", u"f", 1, 2, mm),
    elsewhere(u"urn:u", u"f", 2, 3, mm);
  table.insertFunction(&wide);
  EXPECT_EQ(u"Multiple functions have the same expanded QName and number of arguments {urn:t}f/3 [err:XQST0034].",
            errorOf([&]() { table.insertFunction(&overlapping); }));
  table.insertFunction(&below);
  table.insertFunction(&elsewhere);

  EXPECT_NE(nullptr, table.lookUpFunction(u"urn:t", u"f", integers(4), mm));
  EXPECT_EQ(1, wide.made);
  EXPECT_NE(nullptr, table.lookUpFunction(u"urn:t", u"f", integers(1), mm));
  EXPECT_EQ(1, below.made);
  EXPECT_EQ(nullptr, table.lookUpFunction(u"urn:t", u"f", integers(6), mm));
  EXPECT_EQ(0, overlapping.made);

  EXPECT_THROW(table.removeFunction(&overlapping), xercesc::NoSuchElementException);
  table.removeFunction(&wide);
  EXPECT_EQ(nullptr, table.lookUpFunction(u"urn:t", u"f", integers(4), mm));
  table.insertFunction(&wide);
  EXPECT_NE(nullptr, table.lookUpFunction(u"urn:t", u"f", integers(4), mm));
}

TEST_F(RegistryTest, NamesThatJoinToOneKeyStayApart)
{
  // Both join to the key "fhttp://e.org".
  FunctionLookup table(mm);
  TestFactory f(u"http://e.org", u"f", 1, 1, mm), fh(u"ttp://e.org", u"fh", 1, 1, mm);
  ASSERT_EQ(std::u16string(f.getURINameHash()), fh.getURINameHash());
  table.insertFunction(&f);
  EXPECT_EQ(u"<no error>", errorOf([&]() { table.insertFunction(&fh); }));
  table.lookUpFunction(u"ttp://e.org", u"fh", integers(1), mm);
  EXPECT_EQ(0, f.made);
  EXPECT_EQ(1, fh.made);
  EXPECT_EQ(nullptr, table.lookUpFunction(u"ttp://e.org", u"fhh", integers(1), mm));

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
  EXPECT_EQ(0, concat.made);
  EXPECT_NE(nullptr, ctx->lookUpFunction(u"urn:t", u"g", integers(1)));
  EXPECT_EQ(1, custom.made);

  // Globally added factories and external functions go with a restart.
  TestFactory added(u"urn:t", u"h", 0, 0, mm);
  TestExternal external(u"urn:t", u"x", 0, mm);
  FunctionLookup::insertGlobalFunction(&added);
  FunctionLookup::insertGlobalExternalFunction(&external);
  EXPECT_NE(nullptr, global(u"urn:t", u"h", 0));
  FunctionLookup::terminate();
  FunctionLookup::initialize();
  EXPECT_EQ(nullptr, global(u"urn:t", u"h", 0));
  EXPECT_EQ(nullptr, FunctionLookup::lookUpGlobalExternalFunction(u"urn:t", u"x", 0, nullptr));
  EXPECT_NE(nullptr, global(XQFunction::XMLChFunctionURI, u"concat", 2));
}

TEST_F(RegistryTest, ExternalFunctions)
{
  TestExternal two(u"urn:t", u"e", 2, mm), later(u"urn:t", u"e", 2, mm), one(u"urn:t", u"e", 1, mm);
  ctx->addExternalFunction(&two);
  ctx->addExternalFunction(&one);
  EXPECT_EQ(&two, ctx->lookUpExternalFunction(u"urn:t", u"e", 2));
  EXPECT_EQ(&one, ctx->lookUpExternalFunction(u"urn:t", u"e", 1));
  EXPECT_EQ(nullptr, ctx->lookUpExternalFunction(u"urn:t", u"e", 3));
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
  const ExternalFunction *resolved = ctx->lookUpExternalFunction(u"urn:t", u"e", 3);
  ASSERT_NE(nullptr, resolved);
  EXPECT_EQ(3u, resolved->getNumberOfArguments());
  EXPECT_EQ(&globalTwo, ctx->lookUpExternalFunction(u"urn:t", u"e", 2));
  ctx->setExternalFunctionResolver(nullptr);
  FunctionLookup::terminate();
  FunctionLookup::initialize();
}

} // namespace
