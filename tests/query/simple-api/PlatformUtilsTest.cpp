// Engine start and stop: counting, unbalanced stops, restarts, and first
// starts and last stops racing between threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/validators/datatype/DatatypeValidatorFactory.hpp>

#include "functions/FunctionLookup.hpp"
#include "items/impl/ATDecimalOrDerivedImpl.hpp"
#include "items/impl/ATDoubleOrDerivedImpl.hpp"
#include "items/impl/ATFloatOrDerivedImpl.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

namespace {

// What every part of the engine relies on while it is started.
bool started()
{
  // All three have to hold at once, so a start that is only partly done counts as not started.
  return VintrelPlatformUtils::getMAPMMutex() != nullptr && FunctionLookup::getGlobalTable() != nullptr &&
         xercesc::XMLPlatformUtils::fgMemoryManager != nullptr;
}

// Not the negation of started(): a half-built or half-dismantled engine makes both false. The
// Xerces-C memory manager is left out, so a Xerces-C that someone else keeps running does not
// matter here.
bool stopped()
{
  return VintrelPlatformUtils::getInitializationCount() == 0 && VintrelPlatformUtils::getMAPMMutex() == nullptr &&
         FunctionLookup::getGlobalTable() == nullptr;
}

TEST(PlatformUtilsTest, StartsOnFirstInitializeAndStopsOnLastTerminate)
{
  // The counts below are absolute, so nothing else may hold a start here; a main function that
  // starts the engine itself would end the test at this line.
  ASSERT_TRUE(stopped());
  VintrelPlatformUtils::terminate();  // unbalanced: nothing happens
  EXPECT_TRUE(stopped());

  VintrelPlatformUtils::initialize();
  VintrelPlatformUtils::initialize();
  EXPECT_EQ(VintrelPlatformUtils::getInitializationCount(), 2u);
  VintrelPlatformUtils::terminate();
  EXPECT_EQ(VintrelPlatformUtils::getInitializationCount(), 1u);
  EXPECT_TRUE(started());
  VintrelPlatformUtils::terminate();
  EXPECT_TRUE(stopped());
  // One stop too many after a real stop. The count has to stay at 0, or the next initialize()
  // would not be seen as a first start.
  VintrelPlatformUtils::terminate();
  EXPECT_TRUE(stopped());

  // A later start builds everything again.
  VintrelPlatformUtils::initialize();
  EXPECT_TRUE(started());
  VintrelPlatformUtils::terminate();
  EXPECT_TRUE(stopped());
}

// Threads that start and stop the engine over and over; each checks that
// the engine is whole while it holds a start.
void churn(int rounds, std::atomic<int> *broken)
{
  for(int i = 0; i < rounds; ++i) {
    VintrelPlatformUtils::initialize();
    // This thread holds its own start, so the count is at least 1 and no other thread's
    // terminate() may take the engine down. Failures are only counted here and judged after the
    // join.
    if(!started()) ++*broken;
    VintrelPlatformUtils::terminate();
  }
}

TEST(PlatformUtilsTest, ConcurrentFirstStartsAndLastStopsAreSerialised)
{
  std::atomic<int> broken(0);
  std::vector<std::thread> threads;
  // No start is held outside the threads, so the count can drop to 0 and rise again at many points
  // of the 8 x 200 = 1600 pairs.
  for(int t = 0; t < 8; ++t) threads.emplace_back(churn, 200, &broken);
  for(std::thread &t : threads) t.join();
  EXPECT_EQ(broken.load(), 0);
  EXPECT_TRUE(stopped());
}

TEST(PlatformUtilsTest, ConcurrentUsersOfAStartedEngineKeepItStarted)
{
  // Held for the whole run, so the threads should move the count between 1 and 9 without ever
  // causing a build or a stop.
  VintrelPlatformUtils::initialize();
  std::atomic<int> broken(0);
  std::vector<std::thread> threads;
  for(int t = 0; t < 8; ++t) threads.emplace_back(churn, 500, &broken);
  for(std::thread &t : threads) t.join();
  EXPECT_EQ(broken.load(), 0);
  EXPECT_EQ(VintrelPlatformUtils::getInitializationCount(), 1u);
  EXPECT_TRUE(started());
  VintrelPlatformUtils::terminate();
  EXPECT_TRUE(stopped());
}

} // namespace

namespace {

xercesc::DatatypeValidator *builtIn(const XMLCh *name)
{
  xercesc::RefHashTableOf<xercesc::DatatypeValidator> *registry =
    xercesc::DatatypeValidatorFactory::getBuiltInRegistry();
  return registry == nullptr ? nullptr : registry->get(name);
}

// A Xerces-C validator reports a bad value by throwing, which becomes false here. Exceptions
// outside XMLException pass through to the test. v must not be null.
bool accepts(xercesc::DatatypeValidator *v, const XMLCh *text)
{
  try {
    v->validate(text, nullptr, xercesc::XMLPlatformUtils::fgMemoryManager);
    return true;
  }
  catch(const xercesc::XMLException &) {
    return false;
  }
}

TEST(PlatformUtilsTest, ExtraValidatorsAreThereAfterEveryStart)
{
  for(int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    VintrelPlatformUtils::initialize();
    for(const XMLCh *name : {u"anyAtomicType", u"untypedAtomic", u"yearMonthDuration", u"dayTimeDuration"})
      EXPECT_NE(builtIn(name), nullptr);

    // Fetched anew in each round, because pointers from the registry must not be used across
    // terminate().
    xercesc::DatatypeValidator *ym = builtIn(u"yearMonthDuration"), *dt = builtIn(u"dayTimeDuration");
    ASSERT_NE(ym, nullptr);
    ASSERT_NE(dt, nullptr);
    // Each type is given one value of its own and one of the other: P3D has days, which
    // yearMonthDuration refuses, and P1Y has years, which dayTimeDuration refuses.
    struct Case
    {
      xercesc::DatatypeValidator *validator;
      const XMLCh *text;
      bool valid;
    } cases[] = {
      {ym, u"P1Y2M", true}, {ym, u"P3D", false}, {dt, u"P1DT2H", true}, {dt, u"P1Y", false},
    };
    for(const Case &c : cases) EXPECT_EQ(accepts(c.validator, c.text), c.valid);
    VintrelPlatformUtils::terminate();
  }
}

TEST(PlatformUtilsTest, PrecisionSwitchesBetweenTheTwoSettings)
{
  EXPECT_EQ(ATDecimalOrDerivedImpl::g_nSignificantDigits, 50u);
  EXPECT_EQ(ATFloatOrDerivedImpl::g_nSignificantDigits, 25);
  EXPECT_EQ(ATDoubleOrDerivedImpl::g_nSignificantDigits, 25);
  VintrelPlatformUtils::enableExtendedPrecision(false);
  EXPECT_EQ(ATDecimalOrDerivedImpl::g_nSignificantDigits, 18u);
  EXPECT_EQ(ATFloatOrDerivedImpl::g_nSignificantDigits, 7);
  EXPECT_EQ(ATDoubleOrDerivedImpl::g_nSignificantDigits, 16);
  // The digit counts are static, so the extended setting is put back for whatever runs next in
  // this process.
  VintrelPlatformUtils::enableExtendedPrecision(true);
  EXPECT_EQ(ATDecimalOrDerivedImpl::g_nSignificantDigits, 50u);
  EXPECT_EQ(ATFloatOrDerivedImpl::g_nSignificantDigits, 25);
  EXPECT_EQ(ATDoubleOrDerivedImpl::g_nSignificantDigits, 25);
}

} // namespace
