// Engine start and stop: counting, unbalanced stops, restarts, and first
// starts and last stops racing between threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <xercesc/util/PlatformUtils.hpp>

#include "functions/FunctionLookup.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

namespace {

// What every part of the engine relies on while it is started.
bool started()
{
  return VintrelPlatformUtils::getMAPMMutex() != nullptr && FunctionLookup::getGlobalTable() != nullptr &&
         xercesc::XMLPlatformUtils::fgMemoryManager != nullptr;
}

bool stopped()
{
  return VintrelPlatformUtils::getInitializationCount() == 0 && VintrelPlatformUtils::getMAPMMutex() == nullptr &&
         FunctionLookup::getGlobalTable() == nullptr;
}

TEST(PlatformUtilsTest, StartsOnFirstInitializeAndStopsOnLastTerminate)
{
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
    if(!started()) ++*broken;
    VintrelPlatformUtils::terminate();
  }
}

TEST(PlatformUtilsTest, ConcurrentFirstStartsAndLastStopsAreSerialised)
{
  std::atomic<int> broken(0);
  std::vector<std::thread> threads;
  for(int t = 0; t < 8; ++t) threads.emplace_back(churn, 200, &broken);
  for(std::thread &t : threads) t.join();
  EXPECT_EQ(broken.load(), 0);
  EXPECT_TRUE(stopped());
}

TEST(PlatformUtilsTest, ConcurrentUsersOfAStartedEngineKeepItStarted)
{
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
