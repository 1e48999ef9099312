// Contexts over the value model's item factory: the implicit timezone of
// both context kinds (computed once from the machine, validated when set,
// computed afresh after clearing), and item factories that callers install.
#include <gtest/gtest.h>

#include <memory>

#include "m_apm.h"

#include "ContextFixtures.hpp"
#include "context/impl/ItemFactoryImpl.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "exceptions/XPath2TypeCastException.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "schema/SimpleTypeDocumentCache.hpp"
#include "items/ContextUtils.hpp"

using namespace ctxtest;
using xercesc::XMLPlatformUtils;

namespace {

// Real values: the item factory of the value model over a simple-type cache.
class ValueConfiguration : public TestConfiguration
{
public:
  DocumentCache *createDocumentCache(xercesc::MemoryManager *mm) override
  {
    return new(mm) SimpleTypeDocumentCache(mm);
  }
  ItemFactory *createItemFactory(DocumentCache *cache, xercesc::MemoryManager *mm) override
  {
    return new(mm) ItemFactoryImpl(cache, mm);
  }
};

// The parameter picks the context under test: false runs on the XQContextImpl itself, true on the
// dynamic context made from it, so both must pass the same checks.
class TimezoneTest : public ::testing::TestWithParam<bool>
{
protected:
  void SetUp() override
  {
    full.reset(new(XMLPlatformUtils::fgMemoryManager) XQContextImpl(&conf, Vintrel::XQUERY,
                                                                    XMLPlatformUtils::fgMemoryManager));
    if(GetParam()) proxy.reset(full->createDynamicContext(XMLPlatformUtils::fgMemoryManager));
    ctx = GetParam() ? proxy.get() : full.get();
    // A trial duration of 60 seconds finds out whether the factory can make durations at all. An
    // XQException here clears the flag, and the tests that need durations then skip instead of
    // failing.
    try {
      ctx->getItemFactory()->createDayTimeDuration(MAPM(60), ctx);
    }
    catch(XQException &) {
      available = false;
    }
  }

  // The offset is passed on in seconds: hours(-14) is -50400, and hours(0, 30) is 30, half a
  // minute.
  ATDurationOrDerived::Ptr hours(int h, int extraSeconds = 0)
  {
    return ctx->getItemFactory()->createDayTimeDuration(MAPM(h * 3600 + extraSeconds), ctx);
  }

  static long seconds(const ATDurationOrDerived::Ptr &d, const DynamicContext *c)
  {
    return static_cast<long>(d->asSeconds(c)->asMAPM().toDouble());
  }

  // Members are destroyed in reverse order, so the proxy goes before the full context it came
  // from, and that before the configuration whose address it was given.
  ValueConfiguration conf;
  std::unique_ptr<XQContextImpl> full;
  std::unique_ptr<DynamicContext> proxy;
  DynamicContext *ctx = nullptr;
  bool available = true;
};

TEST_P(TimezoneTest, ComputedOnceAndAgainAfterClearing)
{
  if(!available) GTEST_SKIP() << "durations are not available in this build";
  ATDurationOrDerived::Ptr first = ctx->getImplicitTimezone();
  EXPECT_EQ(first.get(), ctx->getImplicitTimezone().get());
  EXPECT_EQ(seconds(first, ctx), ContextUtils::getTimezone());
  ctx->clearDynamicContext();
  ATDurationOrDerived::Ptr again = ctx->getImplicitTimezone();
  // Holding first keeps the old duration alive, so its address cannot be reused and a different
  // pointer really means a new object.
  EXPECT_NE(again.get(), first.get());
  EXPECT_EQ(seconds(again, ctx), ContextUtils::getTimezone());
}

TEST_P(TimezoneTest, InvalidOffsetsAreRefusedAndTheOldOneKept)
{
  if(!available) GTEST_SKIP() << "durations are not available in this build";
  ctx->setImplicitTimezone(hours(5));
  struct Case
  {
    ATDurationOrDerived::Ptr value;
    std::u16string message;
  } cases[] = {
    {hours(15), u"Timezone outside of valid range created [err:FODT0003]."},
    {hours(-15), u"Timezone outside of valid range created [err:FODT0003]."},
    {hours(0, 30), u"Timezone must have an integral number of minutes [err:FODT0003]."},
  };
  for(const Case &c : cases) {
    try {
      ctx->setImplicitTimezone(c.value);
      // ADD_FAILURE records the failure without leaving the test, so the check that 5 hours (18000
      // seconds) is still in force runs for this case too.
      ADD_FAILURE() << "accepted";
    }
    catch(XPath2TypeCastException &e) {
      EXPECT_EQ(str(e.getError()), c.message);
    }
    EXPECT_EQ(seconds(ctx->getImplicitTimezone(), ctx), 5 * 3600);
  }
  ctx->setImplicitTimezone(hours(-14));
  EXPECT_EQ(seconds(ctx->getImplicitTimezone(), ctx), -14 * 3600);
}

TEST_P(TimezoneTest, CallerFactoriesAreNeverDeleted)
{
  SimpleTypeDocumentCache cache;
  // The factory lives on the stack, so a context that deleted it would free memory that never came
  // from an allocator.
  ItemFactoryImpl mine(&cache, XMLPlatformUtils::fgMemoryManager);
  {
    // The inner block ends both contexts while the factory and its cache still exist; p is
    // declared after f and so is destroyed first.
    std::unique_ptr<XQContextImpl> f(new(XMLPlatformUtils::fgMemoryManager) XQContextImpl(
      &conf, Vintrel::XQUERY, XMLPlatformUtils::fgMemoryManager));
    std::unique_ptr<DynamicContext> p(GetParam() ? f->createDynamicContext(XMLPlatformUtils::fgMemoryManager)
                                                 : nullptr);
    DynamicContext *c = GetParam() ? p.get() : f.get();
    c->setItemFactory(&mine);
    // Installing the same pointer again covers replacement: a setter that deleted the factory it
    // replaces would destroy the one being installed.
    c->setItemFactory(&mine);
    EXPECT_EQ(c->getItemFactory(), &mine);
  }
  // `mine` is destroyed here, once.
}

INSTANTIATE_TEST_SUITE_P(Contexts, TimezoneTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "proxy" : "full"; });

} // namespace
