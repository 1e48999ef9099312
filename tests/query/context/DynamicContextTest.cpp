// Dynamic contexts: the proxying context's refusals and pass-through, the
// evaluation state of both implementations, external variables, the URI
// resolver chain with its ownership, and derived dynamic contexts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "ContextFixtures.hpp"
#include "context/Collation.hpp"
#include "context/VarStoreImpl.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "context/impl/XQDynamicContextImpl.hpp"
#include "exceptions/ContextException.hpp"
#include "exceptions/DynamicErrorException.hpp"
#include "exceptions/NamespaceLookupException.hpp"
#include "runtime/ResultImpl.hpp"

using namespace ctxtest;
using xercesc::XMLPlatformUtils;

namespace {

// Takes its memory from the Xerces global manager, which exists only once
// XMLPlatformUtils::Initialize() has run. The configuration stays with the caller.
std::unique_ptr<XQContextImpl> makeStatic(VintrelConfiguration *conf)
{
  return std::unique_ptr<XQContextImpl>(new(XMLPlatformUtils::fgMemoryManager) XQContextImpl(
    conf, Vintrel::XQUERY, XMLPlatformUtils::fgMemoryManager));
}

// Looks the variable up in whichever store is installed at the moment. The marker keeps a missing
// variable apart from one bound to an empty sequence, which gives an empty text.
std::u16string valueOf(const DynamicContext *ctx, const XMLCh *uri, const XMLCh *name)
{
  Result r = ctx->getVariableStore()->getVar(uri, name);
  if(r.isNull()) return u"<unbound>";
  return texts(r->toSequence(const_cast<DynamicContext *>(ctx)));
}

// Members are destroyed in reverse order, so the dynamic context goes first, then the static
// context it reads from, then the configuration. Keep the declarations in this order.
class ProxyTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    sctx = makeStatic(&conf);
    dctx.reset(sctx->createDynamicContext(XMLPlatformUtils::fgMemoryManager));
  }

  TestConfiguration conf;
  std::unique_ptr<XQContextImpl> sctx;
  std::unique_ptr<DynamicContext> dctx;
};

TEST_F(ProxyTest, RefusesTheStaticHalf)
{
  // There is one message for changes and one for reads. The message does not follow the
  // operation's name: getVariableTypeStore and allocateTempVarName are refused as changes.
  const std::u16string change = u"You cannot change the static context when using a proxying dynamic context";
  const std::u16string read = u"The static context is not available from a proxying dynamic context";
  StaticType st;
  struct Case
  {
    // Used for the trace and also as the end of the function name expected in the exception, so it
    // must match the method's spelling exactly.
    const char *operation;
    const std::u16string *message;
    std::function<void(DynamicContext *)> call;
  } cases[] = {
    {"setContextItemType", &change, [&](DynamicContext *c) { c->setContextItemType(st); }},
    {"setXPath1CompatibilityMode", &change, [](DynamicContext *c) { c->setXPath1CompatibilityMode(true); }},
    {"setNamespaceBinding", &change, [](DynamicContext *c) { c->setNamespaceBinding(u"p", u"urn:p"); }},
    {"setDefaultFuncNS", &change, [](DynamicContext *c) { c->setDefaultFuncNS(u"urn:f"); }},
    {"setModuleResolver", &change, [](DynamicContext *c) { c->setModuleResolver(nullptr); }},
    {"addSchemaLocation", &change, [](DynamicContext *c) { c->addSchemaLocation(u"urn:s", nullptr, nullptr); }},
    {"getVariableTypeStore", &change, [](DynamicContext *c) { c->getVariableTypeStore(); }},
    {"addTemplate", &change, [](DynamicContext *c) { c->addTemplate(nullptr); }},
    {"addCustomFunction", &change, [](DynamicContext *c) { c->addCustomFunction(nullptr); }},
    {"removeCustomFunction", &change, [](DynamicContext *c) { c->removeCustomFunction(nullptr); }},
    {"setExternalFunctionResolver", &change, [](DynamicContext *c) { c->setExternalFunctionResolver(nullptr); }},
    {"addExternalFunction", &change, [](DynamicContext *c) { c->addExternalFunction(nullptr); }},
    {"addCollation", &change, [](DynamicContext *c) { c->addCollation(nullptr); }},
    {"setBaseURI", &change, [](DynamicContext *c) { c->setBaseURI(u"urn:b"); }},
    {"setNodeSetOrdering", &change,
     [](DynamicContext *c) { c->setNodeSetOrdering(StaticContext::ORDERING_UNORDERED); }},
    {"setConstructionMode", &change,
     [](DynamicContext *c) { c->setConstructionMode(StaticContext::CONSTRUCTION_MODE_STRIP); }},
    {"setPreserveBoundarySpace", &change, [](DynamicContext *c) { c->setPreserveBoundarySpace(true); }},
    {"setDefaultFLWOROrderingMode", &change,
     [](DynamicContext *c) { c->setDefaultFLWOROrderingMode(StaticContext::FLWOR_ORDER_EMPTY_GREATEST); }},
    {"setInheritNamespaces", &change, [](DynamicContext *c) { c->setInheritNamespaces(false); }},
    {"setPreserveNamespaces", &change, [](DynamicContext *c) { c->setPreserveNamespaces(false); }},
    {"setRevalidationMode", &change,
     [](DynamicContext *c) { c->setRevalidationMode(DocumentCache::VALIDATION_SKIP); }},
    {"setDoLintWarnings", &change, [](DynamicContext *c) { c->setDoLintWarnings(true); }},
    {"allocateTempVarName", &change, [](DynamicContext *c) { c->allocateTempVarName(); }},
    {"getContextItemType", &read, [](DynamicContext *c) { c->getContextItemType(); }},
    {"getXPath1CompatibilityMode", &read, [](DynamicContext *c) { c->getXPath1CompatibilityMode(); }},
    {"getDefaultFuncNS", &read, [](DynamicContext *c) { c->getDefaultFuncNS(); }},
    {"getModuleResolver", &read, [](DynamicContext *c) { c->getModuleResolver(); }},
    {"lookUpFunction", &read,
     [](DynamicContext *c) {
       // The argument vector needs an allocator, and the context's memory manager can be had even
       // though the lookup itself is refused.
       VectorOfASTNode args(VintrelAllocator<ASTNode *>(c->getMemoryManager()));
       c->lookUpFunction(u"urn:f", u"f", args);
     }},
    {"getExternalFunctionResolver", &read, [](DynamicContext *c) { c->getExternalFunctionResolver(); }},
    {"lookUpExternalFunction", &read, [](DynamicContext *c) { c->lookUpExternalFunction(u"urn:f", u"f", 0); }},
    {"getNodeSetOrdering", &read, [](DynamicContext *c) { c->getNodeSetOrdering(); }},
    {"getPreserveBoundarySpace", &read, [](DynamicContext *c) { c->getPreserveBoundarySpace(); }},
    {"getDefaultFLWOROrderingMode", &read, [](DynamicContext *c) { c->getDefaultFLWOROrderingMode(); }},
    {"getRevalidationMode", &read, [](DynamicContext *c) { c->getRevalidationMode(); }},
    {"getDoLintWarnings", &read, [](DynamicContext *c) { c->getDoLintWarnings(); }},
  };
  // Guards the table itself: a row that is lost or added without thought shows up here.
  EXPECT_EQ(sizeof(cases) / sizeof(cases[0]), 35u);
  for(const Case &c : cases) {
    SCOPED_TRACE(c.operation);
    try {
      // Many rows pass null, so they depend on the refusal coming before the argument is used.
      c.call(dctx.get());
      ADD_FAILURE() << "not refused";
    }
    catch(ContextException &e) {
      EXPECT_EQ(str(e.getError()), *c.message);
      // The range constructor widens the plain ASCII name unit by unit, giving for example
      // "XQDynamicContextImpl::setBaseURI".
      EXPECT_EQ(str(e.getCppFunction()),
                u"XQDynamicContextImpl::" + std::u16string(c.operation, c.operation + std::strlen(c.operation)));
      EXPECT_EQ(e.getXQueryLine(), 0u);
    }
  }
}

TEST_F(ProxyTest, ReadsTheStaticHalfThrough)
{
  // Everything is set on the static context and read back through the dynamic one.
  sctx->setBaseURI(u"http://example.org/");
  sctx->setConstructionMode(StaticContext::CONSTRUCTION_MODE_STRIP);
  sctx->setNamespaceBinding(u"p", u"urn:p");
  sctx->setDefaultElementAndTypeNS(u"urn:default");
  // A dynamic context copies the namespace setting when it is made.
  dctx.reset(sctx->createDynamicContext(XMLPlatformUtils::fgMemoryManager));

  EXPECT_EQ(str(dctx->getBaseURI()), u"http://example.org/");
  EXPECT_EQ(dctx->getConstructionMode(), StaticContext::CONSTRUCTION_MODE_STRIP);
  EXPECT_EQ(str(dctx->getUriBoundToPrefix(u"p", nullptr)), u"urn:p");
  EXPECT_EQ(str(dctx->getDefaultElementAndTypeNS()), u"urn:default");
  const XMLCh *codepoint = u"http://www.w3.org/2005/xpath-functions/collation/codepoint";
  // Compares pointers: the proxy must hand out the very collation object of the static context,
  // not an equal one.
  EXPECT_EQ(dctx->getCollation(codepoint, nullptr), sctx->getCollation(codepoint, nullptr));
  EXPECT_EQ(dctx->getDefaultCollation(nullptr), sctx->getDefaultCollation(nullptr));

  // Stays empty when nothing is thrown, so the comparison after the catch also fails if the lookup
  // succeeds.
  std::u16string reason;
  try {
    dctx->getUriBoundToPrefix(u"zz", nullptr);
  }
  catch(NamespaceLookupException &e) {
    reason = str(e.getError());
    // The error names the proxy's own method, so the lookup fails there and is not passed on to
    // the static context.
    EXPECT_EQ(str(e.getCppFunction()), u"XQDynamicContextImpl::getUriBoundToPrefix");
  }
  EXPECT_EQ(reason, u"No namespace for prefix 'zz' [err:XPST0081]");

  // One call came from the context made in SetUp and one from the context made in this test.
  // Making the static context adds none.
  EXPECT_EQ(conf.dynamicPopulated, 2);
  // The interrupt check reaches the configuration through the proxy, once for each call.
  dctx->testInterrupt();
  EXPECT_EQ(conf.interrupts, 1);
}

TEST_F(ProxyTest, DefaultCollationOfItsOwnSurvivesClearing)
{
  // No collation has this URI, yet setting it succeeds and only the lookup fails. That the lookup
  // still throws after the clearing shows that the name was kept, while the variable is gone.
  dctx->setDefaultCollation(u"urn:none");
  dctx->setExternalVariable(nullptr, u"x", seqOf({u"1"}));
  dctx->clearDynamicContext();
  EXPECT_EQ(valueOf(dctx.get(), nullptr, u"x"), u"<unbound>");
  EXPECT_THROW(dctx->getDefaultCollation(nullptr), ContextException);
}

// Both implementations hold the evaluation state the same way.
struct Kind
{
  const char *name;
  bool proxy;
};

// A full context and, for the proxy kind, a dynamic context over it; the
// dynamic one dies first.
struct Contexts
{
  // Used by tests that must see the contexts die before they end, which the fixture's own members
  // do not allow. Without proxy the dynamic pointer stays null and get() falls back to the full
  // context.
  Contexts(VintrelConfiguration *conf, bool proxy) : full(makeStatic(conf))
  {
    if(proxy) dynamic.reset(full->createDynamicContext(XMLPlatformUtils::fgMemoryManager));
  }
  DynamicContext *get() { return dynamic ? dynamic.get() : full.get(); }

  std::unique_ptr<XQContextImpl> full;
  std::unique_ptr<DynamicContext> dynamic;
};

class EvaluationStateTest : public ::testing::TestWithParam<Kind>
{
protected:
  void SetUp() override
  {
    // Set before any context is made, because the configuration passes this pointer on to the
    // default resolvers it creates.
    conf.log = &log;
    sctx = makeStatic(&conf);
    if(GetParam().proxy) owned.reset(sctx->createDynamicContext(XMLPlatformUtils::fgMemoryManager));
    // A plain alias without ownership: it points to owned for the proxy kind and to sctx
    // otherwise.
    ctx = GetParam().proxy ? owned.get() : sctx.get();
  }

  std::vector<std::string> log;
  TestConfiguration conf;
  std::unique_ptr<XQContextImpl> sctx;
  std::unique_ptr<DynamicContext> owned;
  DynamicContext *ctx = nullptr;
};

TEST_P(EvaluationStateTest, ExternalVariablesGoToTheContextsOwnStore)
{
  // Remembered so that the test can put it back later and can recognize it after the clearing.
  const VariableStore *own = ctx->getVariableStore();
  EXPECT_EQ(own, ctx->getGlobalVariableStore());

  // The own store is written even while another one is installed.
  VarStoreImpl other(ctx->getMemoryManager(), nullptr);
  ctx->setVariableStore(&other);
  // An empty URI and a null URI both mean no namespace, so the second call replaces the value of
  // the first and x ends up as "3", not "1,2".
  ctx->setExternalVariable(u"", u"x", seqOf({u"1", u"2"}));
  ctx->setExternalVariable(nullptr, u"x", seqOf({u"3"}));
  // This form takes a lexical name and resolves its prefix. fn is known without having been
  // declared here.
  ctx->setExternalVariable(u"fn:y", seqOf({u"4"}));
  // Reading goes through the installed store, which knows no x. The value appears once the own
  // store is back.
  EXPECT_EQ(valueOf(ctx, nullptr, u"x"), u"<unbound>");
  ctx->setVariableStore(own);
  EXPECT_EQ(valueOf(ctx, nullptr, u"x"), u"3");
  EXPECT_EQ(valueOf(ctx, u"http://www.w3.org/2005/xpath-functions", u"y"), u"4");
  // Readable any number of times.
  EXPECT_EQ(valueOf(ctx, nullptr, u"x"), u"3");

  // A name without a prefix stays in no namespace: the default for elements and types does not
  // apply to variables.
  ctx->setDefaultElementAndTypeNS(u"urn:default");
  ctx->setExternalVariable(u"plain", seqOf({u"5"}));
  EXPECT_EQ(valueOf(ctx, nullptr, u"plain"), u"5");

  // An unknown prefix throws before anything is bound, which the lookup of z after the catch
  // confirms.
  try {
    ctx->setExternalVariable(u"nope:z", seqOf({u"6"}));
    FAIL() << "bound";
  }
  catch(NamespaceLookupException &e) {
    EXPECT_EQ(str(e.getError()), u"No namespace for prefix 'nope' [err:XPST0081]");
  }
  EXPECT_EQ(valueOf(ctx, nullptr, u"z"), u"<unbound>");

  // Moves each part of the state away from its initial value, so that the checks after the
  // clearing prove a reset: the store is the own one again, the position goes from 4 to 1, and the
  // item and the variables are gone.
  ctx->setVariableStore(&other);
  ctx->setContextPosition(4);
  ctx->setContextItem(Text::make(u"i"));
  ctx->clearDynamicContext();
  EXPECT_EQ(ctx->getVariableStore(), own);
  EXPECT_EQ(ctx->getGlobalVariableStore(), own);
  EXPECT_EQ(ctx->getContextPosition(), 1u);
  EXPECT_TRUE(ctx->getContextItem().isNull());
  EXPECT_EQ(valueOf(ctx, nullptr, u"x"), u"<unbound>");
}

// One chain of resolvers and what it should do. asked and items describe resolveDocument,
// putAnswer describes the putDocument call that follows it.
struct ChainCase
{
  const char *name;
  // Registered resolvers, in registration order: name, answer, item added.
  std::vector<std::tuple<const char *, bool, const char16_t *>> registered;
  bool withDefault;
  bool defaultAnswer;
  const char16_t *defaultItem;
  std::vector<std::string> asked;
  std::u16string items;
  bool putAnswer;
};

TEST_P(EvaluationStateTest, ResolversAreAskedNewestFirstThenTheDefault)
{
  // In the third row B is asked first, refuses but leaves "b", then A accepts and adds "a". This
  // gives "b,a", and the default is not reached. In the last row both refuse, yet the item of the
  // default is in the result and only the put answer is false.
  const ChainCase cases[] = {
    {"none", {}, false, false, u"", {}, u"", false},
    {"both accept: only the last registered is asked",
     {{"A", true, u"a"}, {"B", true, u"b"}}, true, true, u"d", {"B:doc"}, u"b", true},
    {"refusals keep their items for the next",
     {{"A", true, u"a"}, {"B", false, u"b"}}, true, true, u"d", {"B:doc", "A:doc"}, u"b,a", true},
    {"the default answers last whatever it says",
     {{"A", false, u""}}, true, false, u"d", {"A:doc", "default:doc"}, u"d", false},
  };
  // Taken before any context exists, so that the check after the loop shows that each adopted
  // resolver and each default was deleted with its context.
  int before = RecordingResolver::live;
  for(const ChainCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Also drops what putDocument logged in the previous row.
    log.clear();
    // These must be set before the contexts are built, because the configuration reads them when
    // it is asked for the default resolver.
    conf.withDefaultResolver = c.withDefault;
    conf.defaultAnswer = c.defaultAnswer;
    conf.defaultItem = c.defaultItem;
    Contexts made(&conf, GetParam().proxy);
    DynamicContext *target = made.get();
    for(const auto &r : c.registered)
      target->registerURIResolver(new RecordingResolver(std::get<0>(r), &log, std::get<1>(r), std::get<2>(r)),
                                  true);
    // Registering null must be ignored. If it took a place in the chain, it would be the first one
    // asked.
    target->registerURIResolver(nullptr, true);

    EXPECT_EQ(texts(target->resolveDocument(u"urn:doc", nullptr, nullptr)), c.items);
    // Checked before putDocument, which asks the chain again and would add entries such as
    // "B:put".
    EXPECT_EQ(log, c.asked);
    EXPECT_EQ(target->putDocument(Node::Ptr(), u"urn:doc"), c.putAnswer);
  }
  EXPECT_EQ(RecordingResolver::live, before);
}

TEST_P(EvaluationStateTest, ResolverErrorsGetTheCallersPositionWhenTheyHaveNone)
{
  // Both live on the stack, so they are registered without being adopted.
  RecordingResolver noPosition("n", &log, true), withPosition("w", &log, true);
  // Thrown with a null location, so the context has to fill in the position of the caller, 3 and
  // 14.
  noPosition.hook = [] { throw DynamicErrorException(u"R", u"failed [err:FODC0002]", nullptr, __FILE__, __LINE__); };
  LocationInfo own(u"r.xq", 9, 9);
  withPosition.hook = [&] { throw DynamicErrorException(u"R", u"failed [err:FODC0002]", &own, __FILE__, __LINE__); };
  LocationInfo caller(u"q.xq", 3, 14);

  ctx->registerURIResolver(&noPosition, false);
  try {
    ctx->resolveCollection(u"urn:c", &caller, nullptr);
    FAIL() << "no error";
  }
  catch(XQException &e) {
    EXPECT_EQ(e.getXQueryLine(), 3u);
    EXPECT_EQ(e.getXQueryColumn(), 14u);
  }
  // As the newest entry this resolver is asked first, and its exception ends the lookup before
  // noPosition gets its turn.
  ctx->registerURIResolver(&withPosition, false);
  try {
    ctx->resolveDocument(u"urn:d", &caller, nullptr);
    FAIL() << "no error";
  }
  catch(XQException &e) {
    EXPECT_EQ(e.getXQueryLine(), 9u);
  }
}

TEST_P(EvaluationStateTest, ResolversAreDeletedOnceAndOnlyWhenAdopted)
{
  int before = RecordingResolver::live;
  // On the stack and never adopted, so it is the one resolver left after the block. A context that
  // deleted it would free memory that was not allocated.
  RecordingResolver callers("callers", &log, false);
  {
    Contexts made(&conf, GetParam().proxy);
    DynamicContext *c = made.get();

    RecordingResolver *r = new RecordingResolver("r", &log, true, u"r");
    // Setting the resolver that is already the default must not delete it as the old value. The
    // lookup below would then use a dead object.
    c->setDefaultURIResolver(r, true);
    c->setDefaultURIResolver(r, true);  // the same again: still in use
    EXPECT_EQ(texts(c->resolveDocument(u"urn:x", nullptr, nullptr)), u"r");

    // Adopted twice under one address, so deleting by entry instead of by object would free it
    // twice.
    RecordingResolver *twice = new RecordingResolver("twice", &log, false);
    c->registerURIResolver(twice, true);
    c->registerURIResolver(twice, true);

    // Replacing a default that is also registered keeps it alive for the
    // registered entry.
    c->registerURIResolver(r, false);
    // The context adopted r as its default, and that ownership lasts although the registration
    // passed false: r is still deleted with the context.
    c->setDefaultURIResolver(&callers, false);
    log.clear();
    c->resolveDocument(u"urn:x", nullptr, nullptr);
    // r is now the newest registered entry and accepts, so neither twice nor the new default is
    // asked.
    EXPECT_EQ(log, (std::vector<std::string>{"r:doc"}));
    // The three are callers, r and twice. The replaced default is still among them.
    EXPECT_EQ(RecordingResolver::live, before + 3);
  }
  // r and twice went with the context, each once; the caller's stayed.
  EXPECT_EQ(RecordingResolver::live, before + 1);
}

TEST_P(EvaluationStateTest, CallerCachesAndFactoriesAreNeverDeleted)
{
  int before = CountingCache::live;
  // Belongs to the test, so it must survive both being set twice and the end of the contexts.
  CountingCache mine;
  {
    Contexts made(&conf, GetParam().proxy);
    DynamicContext *c = made.get();
    // Setting a cache replaces the one made for the context. Setting the same one again must not
    // delete it as the old value.
    c->setDocumentCache(&mine);
    c->setDocumentCache(&mine);
    c->setItemFactory(nullptr);
  }
  // The contexts deleted the caches made for them, not the one they were
  // given.
  EXPECT_EQ(CountingCache::live, before + 1);
}

// Runs each test of the fixture once for each kind. The last argument puts the kind's name into
// the test name, which may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Contexts, EvaluationStateTest,
                         ::testing::Values(Kind{"full", false}, Kind{"proxy", true}),
                         [](const ::testing::TestParamInfo<Kind> &info) { return std::string(info.param.name); });

TEST(ModuleDynamicContextTest, SharesTheImportersResolversWithoutOwningThem)
{
  std::vector<std::string> log;
  TestConfiguration conf;
  conf.log = &log;
  auto sctx = makeStatic(&conf);
  std::unique_ptr<DynamicContext> importer(sctx->createDynamicContext(XMLPlatformUtils::fgMemoryManager));
  importer->registerURIResolver(new RecordingResolver("A", &log, false), true);
  importer->registerURIResolver(new RecordingResolver("B", &log, false), true);
  importer->setDefaultURIResolver(new RecordingResolver("D", &log, false), true);
  // Counted after the importer has adopted A, B and D, so a module context that deleted a shared
  // resolver would lower the count.
  int live = RecordingResolver::live;

  std::unique_ptr<DynamicContext> moduleStatic(sctx->createModuleContext(XMLPlatformUtils::fgMemoryManager));
  {
    // The module context sits in its own block so that it dies before its importer, which must go
    // on working afterwards.
    std::unique_ptr<DynamicContext> module(
      importer->createModuleDynamicContext(moduleStatic.get(), XMLPlatformUtils::fgMemoryManager));
    EXPECT_EQ(module->getMemoryManager(), importer->getMemoryManager());
    module->resolveDocument(u"urn:x", nullptr, nullptr);
    // The module asks the importer's whole chain in the same order, newest first and the default
    // last. All three refuse, so each one is reached.
    EXPECT_EQ(log, (std::vector<std::string>{"B:doc", "A:doc", "D:doc"}));
  }
  EXPECT_EQ(RecordingResolver::live, live);
  log.clear();
  importer->resolveDocument(u"urn:x", nullptr, nullptr);
  // The same three resolvers answer again after the module is gone, so its end did not empty the
  // importer's chain either.
  EXPECT_EQ(log.size(), 3u);
}

TEST(DynamicContextTest, ConfigurationFillsNewDynamicContexts)
{
  TestConfiguration conf;
  // The configuration calls this while createDynamicContext runs, so the variable is bound before
  // the caller gets the context.
  conf.populate = [](DynamicContext *c) { c->setExternalVariable(u"urn:c", u"v", seqOf({u"from conf"})); };
  auto sctx = makeStatic(&conf);
  std::unique_ptr<DynamicContext> d(sctx->createDynamicContext(XMLPlatformUtils::fgMemoryManager));
  EXPECT_EQ(valueOf(d.get(), u"urn:c", u"v"), u"from conf");
}

} // namespace
