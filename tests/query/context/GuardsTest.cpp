// Context guards: each one restores its setting when its scope ends,
// also when an exception leaves it, and does nothing for a null context.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "ContextFixtures.hpp"
#include "context/ContextHelpers.hpp"
#include "context/VarStoreImpl.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "dom-api/VintrelNSResolverImpl.hpp"
#include "memory/XPath2MemoryManager.hpp"

using namespace ctxtest;
using xercesc::XMLPlatformUtils;

namespace {

// Holds no groups: getGroup answers null for whatever number is asked. The tests need its address,
// as a value that differs from null.
class Groups : public RegexGroupStore
{
public:
  const XMLCh *getGroup(int) const override { return nullptr; }
};

// gtest builds a new fixture object for each test, so settings left behind in one test cannot
// reach the next one.
class GuardsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ctx.reset(new(XMLPlatformUtils::fgMemoryManager) XQContextImpl(&conf, Vintrel::XQUERY,
                                                                   XMLPlatformUtils::fgMemoryManager));
  }

  // The context is given a pointer to conf, so conf is declared first. Members are destroyed in
  // reverse order, which means the context goes while its configuration still exists.
  TestConfiguration conf;
  std::unique_ptr<XQContextImpl> ctx;
};

// The cases run one after another on the same context. A guard that failed to restore would
// therefore fail its own check and could also disturb later cases, for example the two that start
// from the global variable store.
TEST_F(GuardsTest, EveryGuardRestoresAfterAnException)
{
  XQContextImpl *c = ctx.get();
  // The store, groups, cache and resolver are locals, while the context belongs to the fixture and
  // outlives them. If a guard left one of them installed, the context would end the test holding a
  // pointer to a destroyed object.
  VarStoreImpl store(c->getMemoryManager(), nullptr);
  Groups groups;
  CountingCache cache;
  VintrelNSResolverImpl resolver(c->getMemoryManager(), nullptr, nullptr);
  // Taken before a case runs, so that AutoNsScopeReset can be checked against the resolver the
  // context started with.
  const xercesc::DOMXPathNSResolver *oldResolver = c->getNSResolver();
  const StackFrame *frame = reinterpret_cast<const StackFrame *>(&groups);
  MessageListener *listener = reinterpret_cast<MessageListener *>(&groups);
  // Gives the namespace case a known starting value: "urn:before" must be back after the scope has
  // set "urn:inside".
  c->setDefaultElementAndTypeNS(u"urn:before");
  StaticAnalysis varSrc(c->getMemoryManager());

  struct Case
  {
    const char *guard;
    // Builds the guard, changes the setting inside its scope, then throws.
    std::function<void()> scope;
    // Called after scope has thrown, when unwinding has already destroyed the guard. True means
    // the setting is back at its starting value.
    std::function<bool()> restored;
  } cases[] = {
    {"AutoNodeSetOrderingReset",
     [&] {
       AutoNodeSetOrderingReset g(c, StaticContext::ORDERING_UNORDERED);
       EXPECT_EQ(c->getNodeSetOrdering(), StaticContext::ORDERING_UNORDERED);
       throw std::runtime_error("x");
     },
     [&] { return c->getNodeSetOrdering() == StaticContext::ORDERING_ORDERED; }},
    {"AutoContextItemTypeReset",
     [&] {
       AutoContextItemTypeReset g(c, StaticType(StaticType::NODE_TYPE, 1, 1));
       EXPECT_EQ(c->getContextItemType(), StaticType(StaticType::NODE_TYPE, 1, 1));
       throw std::runtime_error("x");
     },
     [&] { return c->getContextItemType() == StaticType(StaticType::ITEM_TYPE, 0, 1); }},
    {"AutoNsScopeReset",
     [&] {
       AutoNsScopeReset g(c, &resolver);
       EXPECT_EQ(c->getNSResolver(), &resolver);
       // The guard is handed nothing but a resolver, yet it must also bring back the default
       // element namespace, so the scope changes that by hand.
       c->setDefaultElementAndTypeNS(u"urn:inside");
       throw std::runtime_error("x");
     },
     [&] {
       return c->getNSResolver() == oldResolver && str(c->getDefaultElementAndTypeNS()) == u"urn:before";
     }},
    {"AutoContextInfoReset",
     [&] {
       // The item, position 5 and size 9 all differ from the starting values of null, 1 and 1, so
       // a part that was not restored would show up.
       AutoContextInfoReset g(c, Text::make(u"inside"), 5, 9);
       EXPECT_EQ(c->getContextPosition(), 5u);
       throw std::runtime_error("x");
     },
     [&] { return c->getContextItem().isNull() && c->getContextPosition() == 1 && c->getContextSize() == 1; }},
    {"AutoDocumentCacheReset",
     [&] {
       AutoDocumentCacheReset g(c);
       // This guard takes no new value. It has to remember the cache it finds when built, and the
       // scope then replaces that cache directly.
       c->setDocumentCache(&cache);
       throw std::runtime_error("x");
     },
     [&] { return c->getDocumentCache() != &cache; }},
    {"AutoVariableStoreReset",
     [&] {
       AutoVariableStoreReset g(c, &store);
       EXPECT_EQ(c->getVariableStore(), &store);
       throw std::runtime_error("x");
     },
     [&] { return c->getVariableStore() == c->getGlobalVariableStore(); }},
    {"AutoVariableStoreReset without a store",
     [&] {
       // A null store must not stop the guard from saving the current one: the store set by hand
       // on the next line has to be gone after the scope.
       AutoVariableStoreReset g(c, nullptr);
       c->setVariableStore(&store);
       throw std::runtime_error("x");
     },
     [&] { return c->getVariableStore() == c->getGlobalVariableStore(); }},
    {"AutoRegexGroupStoreReset without a store",
     [&] {
       AutoRegexGroupStoreReset g(c, nullptr);
       EXPECT_EQ(c->getRegexGroupStore(), nullptr);
       c->setRegexGroupStore(&groups);
       throw std::runtime_error("x");
     },
     [&] { return c->getRegexGroupStore() == nullptr; }},
    {"AutoMessageListenerReset",
     [&] {
       AutoMessageListenerReset g(c, listener);
       EXPECT_EQ(c->getMessageListener(), listener);
       throw std::runtime_error("x");
     },
     [&] { return c->getMessageListener() == nullptr; }},
    {"AutoVarTypeScope",
     [&] {
       AutoVarTypeScope g(c);
       // The variable is declared through the guard's own store and then found through the
       // context, which shows that both see the same scope. Leaving the scope must drop the
       // declaration.
       g.store()->declareVar(u"urn:v", u"v", varSrc);
       EXPECT_EQ(c->getVariableTypeStore()->getVar(u"urn:v", u"v"), &varSrc);
       throw std::runtime_error("x");
     },
     [&] { return c->getVariableTypeStore()->getVar(u"urn:v", u"v") == nullptr; }},
    {"AutoStackFrameReset",
     [&] {
       AutoStackFrameReset g(c, frame);
       EXPECT_EQ(c->getStackFrame(), frame);
       throw std::runtime_error("x");
     },
     [&] { return c->getStackFrame() == nullptr; }},
  };
  for(const Case &k : cases) {
    SCOPED_TRACE(k.guard);
    // Also shows that the guard lets the exception through. It must run before restored(), since
    // it is what builds and destroys the guard.
    EXPECT_THROW(k.scope(), std::runtime_error);
    EXPECT_TRUE(k.restored());
  }
}

// The variable store goes from original to a, to b, back to a by reset(), to b by hand, to a when
// inner ends, and to original when outer ends.
TEST_F(GuardsTest, NestedGuardsRestoreInReverseAndEarlyResetStaysArmed)
{
  XQContextImpl *c = ctx.get();
  VarStoreImpl a(c->getMemoryManager(), nullptr), b(c->getMemoryManager(), nullptr);
  const VariableStore *original = c->getVariableStore();
  {
    AutoVariableStoreReset outer(c, &a);
    {
      AutoVariableStoreReset inner(c, &b);
      // Puts a back at once but does not disarm the guard. The store set two lines further down is
      // undone as well when inner is destroyed.
      inner.reset();
      EXPECT_EQ(c->getVariableStore(), &a);
      c->setVariableStore(&b);
    }
    EXPECT_EQ(c->getVariableStore(), &a);
  }
  EXPECT_EQ(c->getVariableStore(), original);

  // Null-tolerant guards installed over a non-null setting: a null frame
  // and listener are installed too.
  c->setMessageListener(reinterpret_cast<MessageListener *>(&a));
  {
    AutoMessageListenerReset g(c, nullptr);
    EXPECT_EQ(c->getMessageListener(), nullptr);
  }
  EXPECT_EQ(c->getMessageListener(), reinterpret_cast<MessageListener *>(&a));
}

TEST_F(GuardsTest, SavedContextItemStaysAliveWhileTheGuardLives)
{
  XQContextImpl *c = ctx.get();
  c->setContextItem(Text::make(u"saved"));
  Item::Ptr seen;
  {
    AutoContextInfoReset g(c);
    // The context now holds no item, so the one that comes back can come only from what the guard
    // saved.
    c->setContextItem(Item::Ptr());
    g.resetContextInfo();
    // Copied to a variable outside the block, so that the text is read after the guard has gone.
    seen = c->getContextItem();
  }
  // An ASSERT, because the next line goes through the pointer and must not run when it is null.
  ASSERT_FALSE(seen.isNull());
  EXPECT_EQ(str(seen->asString(nullptr)), u"saved");
}

// Code that may run without a static context (a null one) builds the
// guards all the same; they must not reach for it, on entry or exit.
TEST(NullContextGuardsTest, AcceptANullContext)
{
  // The guards are built and destroyed inside this block, so their constructors and destructors
  // both run with the null context. With no context there is no type store to scope, and store()
  // answers null.
  EXPECT_NO_THROW({
    AutoNodeSetOrderingReset a(nullptr);
    AutoContextItemTypeReset b(nullptr, StaticType(StaticType::NODE_TYPE, 1, 1));
    AutoNsScopeReset c(nullptr, nullptr);
    AutoMessageListenerReset d(nullptr, nullptr);
    AutoVarTypeScope e(nullptr);
    EXPECT_EQ(e.store(), nullptr);
  });
}

} // namespace
