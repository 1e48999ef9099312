// The full context as a static context: namespaces per language, the
// errors and their texts, collations, templates, functions, generated
// names, and what the context deletes.
#include <gtest/gtest.h>

#include <memory>

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ContextFixtures.hpp"
#include "../support/FakeASTNode.hpp"
#include "context/Collation.hpp"
#include "context/CollationImpl.hpp"
#include "context/ExternalFunctionResolver.hpp"
#include "context/ModuleResolver.hpp"
#include "context/VarStoreImpl.hpp"
#include "context/VariableTypeStore.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "dom-api/VintrelNSResolverImpl.hpp"
#include "events/EventGenerator.hpp"
#include "exceptions/ContextException.hpp"
#include "exceptions/NamespaceLookupException.hpp"
#include "exceptions/StaticErrorException.hpp"
#include "functions/ExternalFunction.hpp"
#include "functions/FunctionLookup.hpp"
#include "ast/VintrelFunction.hpp"
#include "ast/XQFunction.hpp"
#include "ast/XQUserFunction.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "runtime/ResultBufferImpl.hpp"
#include "memory/XPath2Utils.hpp"

using namespace ctxtest;
using xercesc::XMLPlatformUtils;

namespace {

// The context gets a pointer to conf, which must outlive it. The tests pass the fixture's member,
// and their contexts are locals that end earlier. Without a language the result is an XQuery
// context, which is why tests can count on prefixes such as fn.
std::unique_ptr<XQContextImpl> makeContext(VintrelConfiguration *conf, Vintrel::Language lang = Vintrel::XQUERY)
{
  return std::unique_ptr<XQContextImpl>(
    new(XMLPlatformUtils::fgMemoryManager) XQContextImpl(conf, lang, XMLPlatformUtils::fgMemoryManager));
}

// Runs `f` and answers the reason of the T it raises ("" when none).
template <class T, class F>
std::u16string errorOf(F f, std::u16string *function = nullptr)
{
  // Catches T and nothing else: an exception of an unrelated type leaves the helper and fails the
  // test. When nothing is raised, `function` stays as it was and the answer is "", which cannot
  // equal the non-empty messages the tests expect.
  try {
    f();
  }
  catch(T &e) {
    if(function != nullptr) *function = str(e.getCppFunction());
    return str(e.getError());
  }
  return u"";
}

// These URIs are written out in full here, so a changed constant in the library fails the prefix
// test instead of changing the expected value along with it.
const XMLCh kXS[] = u"http://www.w3.org/2001/XMLSchema";
const XMLCh kXSI[] = u"http://www.w3.org/2001/XMLSchema-instance";
const XMLCh kFN[] = u"http://www.w3.org/2005/xpath-functions";
const XMLCh kLocal[] = u"http://www.w3.org/2005/xquery-local-functions";
const XMLCh kXML[] = u"http://www.w3.org/XML/1998/namespace";
const XMLCh kXMLNS[] = u"http://www.w3.org/2000/xmlns/";

class StaticContextTest : public ::testing::Test
{
protected:
  // A member, so that it outlives the contexts the tests create as locals.
  TestConfiguration conf;
};

// Checks five prefixes that depend on the language, and two, xml and xmlns, that must be bound in
// all four. XPath 2.0 keeps vintrel but none of the XQuery prefixes, and XSLT 2.0 starts with just
// the two fixed ones.
TEST_F(StaticContextTest, EachLanguageBindsItsOwnPrefixes)
{
  // Stands for "not bound in this language". The loop below turns it into an expected
  // NamespaceLookupException instead of a URI to compare.
  const XMLCh *none = nullptr;
  struct Case
  {
    const char *name;
    Vintrel::Language lang;
    const XMLCh *xs, *xsi, *fn, *local, *vintrel;
  } cases[] = {
    {"XQuery", Vintrel::XQUERY, kXS, kXSI, kFN, kLocal, VintrelFunction::XMLChFunctionURI},
    {"XQuery update", Vintrel::UPDATE, kXS, kXSI, kFN, kLocal, VintrelFunction::XMLChFunctionURI},
    {"XPath 2.0", Vintrel::XPATH2, none, none, none, none, VintrelFunction::XMLChFunctionURI},
    {"XSLT 2.0", Vintrel::XSLT2, none, none, none, none, none},
  };
  for(const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The language is given at construction, so each row needs a context of its own.
    auto ctx = makeContext(&conf, c.lang);
    std::pair<const XMLCh *, const XMLCh *> expected[] = {
      {u"xs", c.xs}, {u"xsi", c.xsi}, {u"fn", c.fn}, {u"local", c.local}, {u"vintrel", c.vintrel},
      {u"xml", kXML}, {u"xmlns", kXMLNS},
    };
    for(const auto &e : expected) {
      // The trace takes narrow text, so the prefix is copied unit by unit. This works because the
      // prefixes in the table are plain ASCII.
      SCOPED_TRACE(std::string(e.first, e.first + std::char_traits<char16_t>::length(e.first)));
      if(e.second == nullptr) {
        EXPECT_THROW(ctx->getUriBoundToPrefix(e.first, nullptr), NamespaceLookupException);
      }
      else {
        EXPECT_EQ(str(ctx->getUriBoundToPrefix(e.first, nullptr)), str(e.second));
      }
    }
  }
}

TEST_F(StaticContextTest, PrefixLookupErrorsNameThePrefixAndCarryTheLocation)
{
  auto ctx = makeContext(&conf);
  // A null or empty prefix means that there is no prefix. It answers null without an error, unlike
  // an unknown prefix, which throws.
  EXPECT_EQ(ctx->getUriBoundToPrefix(nullptr, nullptr), nullptr);
  EXPECT_EQ(ctx->getUriBoundToPrefix(u"", nullptr), nullptr);

  LocationInfo where(u"q.xq", 7, 3);
  try {
    ctx->getUriBoundToPrefix(u"nope", &where);
    FAIL() << "no error";
  }
  catch(NamespaceLookupException &e) {
    EXPECT_EQ(str(e.getError()), u"No namespace for prefix 'nope' [err:XPST0081]");
    EXPECT_EQ(str(e.getCppFunction()), u"XQContextImpl::getUriBoundToPrefix");
    EXPECT_EQ(e.getXQueryLine(), 7u);
    EXPECT_EQ(e.getXQueryColumn(), 3u);
  }

  // An explicitly unbound prefix is as unbound as one never bound.
  ctx->setNamespaceBinding(u"p", u"urn:p");
  EXPECT_EQ(str(ctx->getUriBoundToPrefix(u"p", nullptr)), u"urn:p");
  EXPECT_EQ(str(ctx->getPrefixBoundToUri(u"urn:p")), u"p");
  // Binding a prefix to the empty URI takes its binding away. The lookup that answered "urn:p" two
  // lines earlier must now throw.
  ctx->setNamespaceBinding(u"p", u"");
  EXPECT_EQ(errorOf<NamespaceLookupException>([&] { ctx->getUriBoundToPrefix(u"p", nullptr); }),
            u"No namespace for prefix 'p' [err:XPST0081]");
}

// Two rules are refused with two messages. The prefix rule is tested first: binding xml to its own
// correct URI still gives the message about prefixes, and the URI message appears for an ordinary
// prefix such as q.
TEST_F(StaticContextTest, FixedBindingsCannotBeChanged)
{
  const std::u16string prefixes = u"The prefixes 'xmlns' and 'xml' cannot be used in a namespace declaration "
                                  u"[err:XQST0070]";
  const std::u16string xmlURI = u"The 'http://www.w3.org/XML/1998/namespace' namespace cannot be bound to any "
                                u"prefix [err:XQST0070]";
  struct Case
  {
    const XMLCh *prefix, *uri;
    std::u16string message;
  } cases[] = {
    {u"xml", u"urn:x", prefixes},
    {u"xmlns", u"urn:x", prefixes},
    {u"xml", kXML, prefixes},
    {u"q", kXML, xmlURI},
  };
  auto ctx = makeContext(&conf);
  for(const Case &c : cases) {
    std::u16string function;
    EXPECT_EQ(errorOf<StaticErrorException>([&] { ctx->setNamespaceBinding(c.prefix, c.uri); }, &function),
              c.message);
    // The error has to name the resolver's check as its source, although the call was made on the
    // context.
    EXPECT_EQ(function, u"VintrelNSResolverImpl::forbiddenBindingCheck");
  }
  // The refused calls bound nothing.
  EXPECT_EQ(str(ctx->getUriBoundToPrefix(u"xml", nullptr)), str(kXML));
  // q was the one ordinary prefix in the table, so it would be bound now if the refused call had
  // stored it before throwing.
  EXPECT_THROW(ctx->getUriBoundToPrefix(u"q", nullptr), NamespaceLookupException);
}

TEST_F(StaticContextTest, DefaultNamespacesAreCopiedNotBorrowed)
{
  auto ctx = makeContext(&conf);
  // The two defaults start differently: there is no element namespace, shown as null, while
  // functions already have the built-in function namespace.
  EXPECT_EQ(ctx->getDefaultElementAndTypeNS(), nullptr);
  EXPECT_EQ(str(ctx->getDefaultFuncNS()), str(XQFunction::XMLChFunctionURI));

  std::u16string element = u"urn:element", function = u"urn:function";
  ctx->setDefaultElementAndTypeNS(element.c_str());
  ctx->setDefaultFuncNS(function.c_str());
  // The context was given pointers into these two strings. Had it kept the pointers instead of
  // copying the text, it could no longer count on reading the old values.
  element.assign(u"overwritten");
  function.assign(u"overwritten too");
  EXPECT_EQ(str(ctx->getDefaultElementAndTypeNS()), u"urn:element");
  EXPECT_EQ(str(ctx->getDefaultFuncNS()), u"urn:function");

  // Null is accepted and clears the setting, so the getter is back to its first answer.
  ctx->setDefaultElementAndTypeNS(nullptr);
  EXPECT_EQ(ctx->getDefaultElementAndTypeNS(), nullptr);
}

// Gives codepoint order under a name of the test's choice, so a lookup can be told apart by name
// alone.
class NamedHelper : public CollationHelper
{
public:
  explicit NamedHelper(const XMLCh *name) : name_(name) {}
  const XMLCh *getCollationName() const override { return name_; }
  int compare(const XMLCh *a, const XMLCh *b) const override { return gCodepoint.compare(a, b); }

private:
  // Kept as a pointer, not copied: the name must outlive the helper. The tests pass string
  // literals, which last for the whole run.
  const XMLCh *name_;
  CodepointCollation gCodepoint;
};

TEST_F(StaticContextTest, CollationsAreFoundByResolvedURI)
{
  auto ctx = makeContext(&conf);
  const XMLCh *codepoint = CodepointCollation::getCodepointCollationName();
  EXPECT_EQ(str(codepoint), u"http://www.w3.org/2005/xpath-functions/collation/codepoint");

  Collation *dflt = ctx->getDefaultCollation(nullptr);
  ASSERT_NE(dflt, nullptr);
  EXPECT_EQ(str(dflt->getCollationName()), str(codepoint));
  // Compares addresses: asking by name must give the very object that serves as the default, not
  // an equal one.
  EXPECT_EQ(ctx->getCollation(codepoint, nullptr), dflt);

  std::u16string function;
  EXPECT_EQ(errorOf<ContextException>([&] { ctx->getCollation(u"urn:none", nullptr); }, &function),
            u"The requested collation ('urn:none') is not defined [err:FOCH0002]");
  EXPECT_EQ(function, u"XQContextImpl::getCollation");

  // Relative URIs resolve against the base URI, in the lookup and in the
  // error.
  ctx->setBaseURI(u"http://example.org/dir/");
  EXPECT_EQ(errorOf<ContextException>([&] { ctx->getCollation(u"mine", nullptr); }),
            u"The requested collation ('http://example.org/dir/mine') is not defined [err:FOCH0002]");
  // Named with the full URI, because that is what the lookup compares after resolving "mine". A
  // helper named just "mine" would not match.
  NamedHelper helper(u"http://example.org/dir/mine");
  Collation *mine = ctx->getMemoryManager()->createCollation(&helper);
  ctx->addCollation(mine);
  EXPECT_EQ(ctx->getCollation(u"mine", nullptr), mine);

  // Naming a default that does not exist succeeds; using it fails.
  ctx->setDefaultCollation(u"urn:missing");
  EXPECT_EQ(errorOf<ContextException>([&] { ctx->getDefaultCollation(nullptr); }),
            u"The requested collation ('urn:missing') is not defined [err:FOCH0002]");
}

// The results are compared with exactly -1, 0 and 1, not just by sign. A null string counts as
// empty: it equals "" and sorts below "a". In the last row the pair for U+10000 begins with
// 0xD800, which is less than 0xFFFD, so the result is -1 although the code point itself is the
// larger one.
TEST(CodepointCollationTest, ComparesCodeUnits)
{
  struct Case
  {
    const XMLCh *a, *b;
    int expected;
  } cases[] = {
    {u"abc", u"abd", -1}, {u"abd", u"abc", 1}, {u"ab", u"abc", -1}, {u"", u"", 0},
    {nullptr, u"", 0},    {nullptr, u"a", -1}, {u"a", nullptr, 1},  {nullptr, nullptr, 0},
    // U+10000 as a surrogate pair sorts below U+FFFD.
    {u"\U00010000", u"\uFFFD", -1},
  };
  CodepointCollation c;
  for(const Case &t : cases) EXPECT_EQ(c.compare(t.a, t.b), t.expected) << narrow(str(t.a)) << " vs " << narrow(str(t.b));
}

// Can be registered and looked up but not called: createInstance answers null, which is enough for
// the test below.
class TestTemplate : public XQUserFunction
{
public:
  TestTemplate(const XMLCh *uri, const XMLCh *name, XPath2MemoryManager *mm) : XQUserFunction(uri, name, 0, mm)
  {
    setLocationInfo(u"t.xsl", 4, 2);
  }
  ASTNode *createInstance(const VectorOfASTNode &, XPath2MemoryManager *) const override { return nullptr; }
};

TEST_F(StaticContextTest, NamedTemplatesAreUniqueAndAllTemplatesAreRules)
{
  auto ctx = makeContext(&conf);
  XPath2MemoryManager *mm = ctx->getMemoryManager();
  // Two templates have neither URI nor name, and both must be accepted. `again` is a different
  // object with the same expanded name as `a`, so it is the one to be refused.
  TestTemplate a(u"urn:t", u"a", mm), unnamed1(nullptr, nullptr, mm), b(u"urn:t", u"b", mm),
    unnamed2(nullptr, nullptr, mm), again(u"urn:t", u"a", mm);

  ctx->addTemplate(&a);
  ctx->addTemplate(&unnamed1);
  ctx->addTemplate(&b);
  ctx->addTemplate(&unnamed2);

  std::u16string function;
  EXPECT_EQ(errorOf<StaticErrorException>([&] { ctx->addTemplate(&again); }, &function),
            u"Multiple templates have the same expanded QName {urn:t}a [err:XTSE0660].");
  EXPECT_EQ(function, u"XQContextImpl::addNamedTemplate");

  const UserFunctions &rules = ctx->getTemplateRules();
  // Four, not five: the refused template must not have entered the rules either. The rest stand in
  // the order they were added. ASSERT stops the test before the indexing below could go past the
  // end.
  ASSERT_EQ(rules.size(), 4u);
  EXPECT_EQ(rules[0], &a);
  EXPECT_EQ(rules[1], &unnamed1);
  EXPECT_EQ(rules[2], &b);
  EXPECT_EQ(rules[3], &unnamed2);

  EXPECT_EQ(ctx->lookUpNamedTemplate(u"urn:t", u"b"), &b);
  // The local name b exists, but under another URI. Both parts have to match, and a miss answers
  // null without an error.
  EXPECT_EQ(ctx->lookUpNamedTemplate(u"urn:other", u"b"), nullptr);
}

// One counter serves all names in a context. Two default names use 0 and 1, so the name asked for
// with "x" gets 2 rather than starting again at 0.
TEST_F(StaticContextTest, TemporaryNamesCountPerContext)
{
  auto ctx = makeContext(&conf);
  EXPECT_EQ(str(ctx->allocateTempVarName()), u"#tmp0");
  EXPECT_EQ(str(ctx->allocateTempVarName()), u"#tmp1");
  EXPECT_EQ(str(ctx->allocateTempVarName(u"x")), u"#x2");
  // A second context starts from 0 while the first has reached 3. The temporary context lives to
  // the end of the full expression, so its name is still there when it is compared.
  EXPECT_EQ(str(makeContext(&conf)->allocateTempVarName()), u"#tmp0");
}

// Answers true even for a URI it has no locations for, and leaves the result untouched then. The
// list for such a module is therefore empty, which is not treated as an error.
class ListResolver : public ModuleResolver
{
public:
  bool findModuleLocations(VectorOfStrings &result, const XMLCh *uri, const StaticContext *) override
  {
    if(XPath2Utils::equals(uri, u"urn:m")) {
      result.push_back(u"a.xq");
      result.push_back(u"b.xq");
    }
    return true;
  }
};

TEST_F(StaticContextTest, ModuleLocationsComeFromTheResolver)
{
  auto ctx = makeContext(&conf);
  // With no resolver installed the answer is still a list, an empty one, so callers can walk it
  // without a null check.
  VectorOfStrings *none = ctx->resolveModuleURI(u"urn:m");
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->empty());

  ListResolver resolver;
  ctx->setModuleResolver(&resolver);
  VectorOfStrings *found = ctx->resolveModuleURI(u"urn:m");
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ(str((*found)[1]), u"b.xq");
  EXPECT_TRUE(ctx->resolveModuleURI(u"urn:other")->empty());
}

class TestExternal : public ExternalFunction
{
public:
  // Counts the objects alive across the whole program. The test below expects exact values from
  // it, so a test that uses this class must leave it at 0.
  static inline int live = 0;
  TestExternal(const XMLCh *name, size_t n, XPath2MemoryManager *mm) : ExternalFunction(u"urn:x", name, n, mm)
  {
    ++live;
  }
  ~TestExternal() override { --live; }
};

// Makes a new object for every lookup of "f", whatever the number of arguments, and keeps no
// pointer to it. Whoever asked has to delete it, and the test below expects the context to do so.
class NewEachTime : public ExternalFunctionResolver
{
public:
  explicit NewEachTime(XPath2MemoryManager *mm) : mm_(mm) {}
  ExternalFunction *findExternalFunction(const XMLCh *, const XMLCh *name, size_t numArgs,
                                         const StaticContext *) override
  {
    return XPath2Utils::equals(name, u"f") ? new TestExternal(name, numArgs, mm_) : nullptr;
  }

private:
  XPath2MemoryManager *mm_;
};

// The count follows ownership. Two lookups make it 2 and `added` makes it 3. At the end of the
// block `added` goes first, leaving 2, and the context then deletes its two, leaving 0. Deleting
// one twice, or deleting `added` too, would take the count below 0.
TEST_F(StaticContextTest, ResolvedExternalFunctionsAreDeletedOnceWithTheContext)
{
  {
    auto ctx = makeContext(&conf);
    NewEachTime resolver(ctx->getMemoryManager());
    ctx->setExternalFunctionResolver(&resolver);
    const ExternalFunction *f1 = ctx->lookUpExternalFunction(u"urn:x", u"f", 1);
    const ExternalFunction *f2 = ctx->lookUpExternalFunction(u"urn:x", u"f", 1);
    ASSERT_NE(f1, nullptr);
    // The same question asked twice gives two objects, so the context passes each lookup on to the
    // resolver and must keep track of both results.
    EXPECT_NE(f1, f2);
    EXPECT_EQ(TestExternal::live, 2);

    // Not found by the resolver: the function tables answer.
    TestExternal added(u"g", 2, ctx->getMemoryManager());
    ctx->addExternalFunction(&added);
    EXPECT_EQ(ctx->lookUpExternalFunction(u"urn:x", u"g", 2), &added);
    // The name matches but g was registered for two arguments, so asking with one finds nothing.
    EXPECT_EQ(ctx->lookUpExternalFunction(u"urn:x", u"g", 1), nullptr);
  }
  EXPECT_EQ(TestExternal::live, 0);
}

// Carries a number that tells which factory answered a lookup. The other members are there to make
// the class concrete.
class MarkerNode : public FakeASTNode
{
public:
  explicit MarkerNode(int id) : id(id) {}
  Result createResult(DynamicContext *, int) const override { return Result(); }
  RefCountPointer<EventGenerator> generateEvents(EventHandler *, DynamicContext *, bool, bool) const override
  {
    return RefCountPointer<EventGenerator>();
  }
  // Has to return a reference and has no analysis to refer to, so it throws if anything asks for
  // one.
  const StaticAnalysis &getStaticAnalysis() const override { throw 0; }
  int id;
};

// Hands out its own member node, the same one on each call, and ignores the arguments. The node
// belongs to the factory: callers must not delete it, and it is gone once the factory is.
class MarkerFactory : public FuncFactory
{
public:
  MarkerFactory(const XMLCh *name, size_t minArgs, size_t maxArgs, int id, XPath2MemoryManager *mm)
    : FuncFactory(u"urn:f", name, minArgs, maxArgs, mm), node_(id) {}
  ASTNode *createInstance(const VectorOfASTNode &, XPath2MemoryManager *) const override
  {
    return const_cast<MarkerNode *>(&node_);
  }

private:
  MarkerNode node_;
};

// Uses 0 for "nothing found", so real markers need other ids. The cast is unchecked and relies on
// the node coming from a MarkerFactory, as those found under urn:f in this test do.
int idOf(ASTNode *node) { return node == nullptr ? 0 : static_cast<MarkerNode *>(node)->id; }

TEST_F(StaticContextTest, CustomFunctionsNeverHideBuiltInOnes)
{
  auto ctx = makeContext(&conf);
  XPath2MemoryManager *mm = ctx->getMemoryManager();
  // The numbers are minimum arguments, maximum arguments and id. custom takes 1 to 2, overlapping
  // 2 to 3, so the two clash at 2 and the second is refused. builtIn takes exactly 2.
  MarkerFactory custom(u"f", 1, 2, 1, mm), overlapping(u"f", 2, 3, 2, mm), builtIn(u"f", 2, 2, 3, mm);

  ctx->addCustomFunction(&custom);
  std::u16string reason = errorOf<StaticErrorException>([&] { ctx->addCustomFunction(&overlapping); });
  EXPECT_NE(reason.find(u"[err:XQST0034]"), std::u16string::npos) << narrow(reason);

  // The lookups depend on how many arguments there are, not on what they are, so the vectors are
  // filled with null.
  VectorOfASTNode one(1, nullptr, VintrelAllocator<ASTNode *>(mm)), two(2, nullptr, VintrelAllocator<ASTNode *>(mm)),
    three(3, nullptr, VintrelAllocator<ASTNode *>(mm));
  EXPECT_EQ(idOf(ctx->lookUpFunction(u"urn:f", u"f", one)), 1);
  // Of the custom functions only the refused one accepts three arguments. Finding nothing shows
  // that it was not registered in part.
  EXPECT_EQ(idOf(ctx->lookUpFunction(u"urn:f", u"f", three)), 0);

  FunctionLookup *global = FunctionLookup::getGlobalTable();
  ASSERT_NE(global, nullptr);
  // The global table outlasts this test while builtIn is a local, so it has to be removed again
  // below. While it is there it wins for two arguments, giving id 3, and custom still answers for
  // one.
  global->insertFunction(&builtIn);
  EXPECT_EQ(idOf(ctx->lookUpFunction(u"urn:f", u"f", two)), 3);
  EXPECT_EQ(idOf(ctx->lookUpFunction(u"urn:f", u"f", one)), 1);
  global->removeFunction(&builtIn);
  // custom was covered, not replaced: once the built-in function is gone, two arguments find id 1
  // again.
  EXPECT_EQ(idOf(ctx->lookUpFunction(u"urn:f", u"f", two)), 1);

  ctx->removeCustomFunction(&custom);
  EXPECT_EQ(idOf(ctx->lookUpFunction(u"urn:f", u"f", one)), 0);
}

// Pins the starting values that other tests build on, such as the ordered mode and the item type
// that the guard tests expect to find restored.
TEST_F(StaticContextTest, FreshContextDefaults)
{
  auto ctx = makeContext(&conf);
  EXPECT_EQ(ctx->getNodeSetOrdering(), StaticContext::ORDERING_ORDERED);
  EXPECT_EQ(ctx->getConstructionMode(), StaticContext::CONSTRUCTION_MODE_PRESERVE);
  EXPECT_EQ(ctx->getDefaultFLWOROrderingMode(), StaticContext::FLWOR_ORDER_EMPTY_LEAST);
  EXPECT_EQ(ctx->getRevalidationMode(), DocumentCache::VALIDATION_LAX);
  EXPECT_TRUE(ctx->getPreserveNamespaces());
  EXPECT_TRUE(ctx->getInheritNamespaces());
  EXPECT_FALSE(ctx->getPreserveBoundarySpace());
  EXPECT_TRUE(ctx->getProjection());
  EXPECT_FALSE(ctx->getDoLintWarnings());
  EXPECT_FALSE(ctx->getXPath1CompatibilityMode());
  EXPECT_EQ(ctx->getContextItemType(), StaticType(StaticType::ITEM_TYPE, 0, 1));
  EXPECT_EQ(ctx->getBaseURI(), nullptr);
  // A new context has no separate local store; its current variable store is the global one.
  // Comparing the two is how the guard tests tell that the store was put back.
  EXPECT_EQ(ctx->getVariableStore(), ctx->getGlobalVariableStore());
  EXPECT_EQ(ctx->getContextPosition(), 1u);
  EXPECT_EQ(ctx->getContextSize(), 1u);
  EXPECT_TRUE(ctx->getContextItem().isNull());
}

TEST_F(StaticContextTest, CallerInstalledCachesAreNeverDeleted)
{
  // The counter is shared by all tests, so the checks are made relative to its value here instead
  // of to 0.
  int before = CountingCache::live;
  CountingCache mine;
  {
    auto ctx = makeContext(&conf);
    // One is `mine`, the other is the cache the context got when it was made.
    EXPECT_EQ(CountingCache::live, before + 2);
    ctx->setDocumentCache(&mine);
    // Installing the same cache again makes it the one being replaced. A context that deleted
    // whatever it replaced would destroy `mine` here.
    ctx->setDocumentCache(&mine);
    EXPECT_EQ(ctx->getDocumentCache(), &mine);
  }
  // The context deleted the cache it made, not the one it was given.
  EXPECT_EQ(CountingCache::live, before + 1);
}

TEST_F(StaticContextTest, ModuleContextTakesCollationsAndManagerNotBindings)
{
  auto ctx = makeContext(&conf);
  NamedHelper helper(u"urn:coll");
  ctx->addCollation(ctx->getMemoryManager()->createCollation(&helper));
  ctx->setNamespaceBinding(u"p", u"urn:p");

  // Declared after ctx and so destroyed before it. The order matters because the module context
  // uses the memory manager of ctx.
  std::unique_ptr<DynamicContext> module(ctx->createModuleContext(XMLPlatformUtils::fgMemoryManager));
  EXPECT_EQ(module->getMemoryManager(), ctx->getMemoryManager());
  EXPECT_EQ(str(module->getCollation(u"urn:coll", nullptr)->getCollationName()), u"urn:coll");
  EXPECT_THROW(module->getUriBoundToPrefix(u"p", nullptr), NamespaceLookupException);
  // p was bound on the parent and is not passed on, but fn is found, since the module context has
  // the starting bindings of its language.
  EXPECT_EQ(str(module->getUriBoundToPrefix(u"fn", nullptr)), str(kFN));
}

} // namespace

namespace {

TEST_F(StaticContextTest, DebugQueryContextSeesTheFrameOnly)
{
  auto ctx = makeContext(&conf);
  // Differs from the built-in default, so the check further down can tell that the debug context
  // took its function namespace from ctx.
  ctx->setDefaultFuncNS(u"urn:functions");
  XPath2MemoryManager *mm = ctx->getMemoryManager();

  VarStoreImpl frameVars(mm, nullptr);
  // Set in the frame's store alone. The debug context must offer it as a value and also declare it
  // in its type store as a global variable, or a query naming it could not be analysed.
  frameVars.setVar(u"urn:v", u"x", Result(seqOf({u"1"})), ResultBufferImpl::UNLIMITED_COUNT);
  VintrelNSResolverImpl frameNS(mm, nullptr, nullptr);
  frameNS.addNamespaceBinding(u"f", u"urn:frame");
  int cachesBefore = CountingCache::live;

  // The item, position 2, size 3, variables, resolver and element namespace come from the
  // arguments. The two different numbers would reveal a swap of position and size.
  std::unique_ptr<DynamicContext> debug(ctx->createDebugQueryContext(
    Text::make(u"item"), 2, 3, &frameVars, &frameNS, u"urn:elements", XMLPlatformUtils::fgMemoryManager));
  // It borrows the cache and factory of the context it came from.
  EXPECT_EQ(CountingCache::live, cachesBefore);
  EXPECT_EQ(debug->getDocumentCache(), ctx->getDocumentCache());

  EXPECT_NE(debug->getVariableTypeStore()->getGlobalVar(u"urn:v", u"x"), nullptr);
  EXPECT_EQ(debug->getVariableStore(), &frameVars);
  EXPECT_EQ(str(debug->getUriBoundToPrefix(u"f", nullptr)), u"urn:frame");
  // ctx binds fn, but the frame's resolver does not. The lookup has to fail, because the debug
  // context uses the frame's bindings in place of the usual ones.
  EXPECT_THROW(debug->getUriBoundToPrefix(u"fn", nullptr), NamespaceLookupException);
  EXPECT_EQ(str(debug->getDefaultElementAndTypeNS()), u"urn:elements");
  EXPECT_EQ(str(debug->getDefaultFuncNS()), u"urn:functions");
  EXPECT_EQ(debug->getContextPosition(), 2u);
  EXPECT_EQ(debug->getContextSize(), 3u);
  EXPECT_EQ(str(debug->getContextItem()->asString(nullptr)), u"item");

  // Destroyed by hand so the count can be checked while ctx is alive. An unchanged count means
  // that the borrowed cache was left to its owner.
  debug.reset();
  EXPECT_EQ(CountingCache::live, cachesBefore);
}

TEST_F(StaticContextTest, ClearingPutsBackTheContextsOwnResolver)
{
  auto ctx = makeContext(&conf);
  VintrelNSResolverImpl other(ctx->getMemoryManager(), nullptr, nullptr);
  const xercesc::DOMXPathNSResolver *own = ctx->getNSResolver();
  ctx->setNSResolver(&other);
  // The other resolver has no bindings, so fn fails while it is installed. This shows that the
  // context really asks it and does not fall back on its own.
  EXPECT_THROW(ctx->getUriBoundToPrefix(u"fn", nullptr), NamespaceLookupException);
  ctx->clearDynamicContext();
  EXPECT_EQ(ctx->getNSResolver(), own);
  // The bindings made at construction are still in the context's own resolver: clearing put it
  // back without emptying it.
  EXPECT_EQ(str(ctx->getUriBoundToPrefix(u"fn", nullptr)), str(kFN));
}

} // namespace
