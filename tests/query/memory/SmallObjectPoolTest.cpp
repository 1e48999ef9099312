// The per-thread free lists of small blocks: a freed block serves the next
// request of its size class whatever its size within the class, large
// requests bypass the lists, and blocks freed on another thread or after
// many requests stay usable.
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "memory/SmallObjectPool.hpp"

namespace {

#if defined(__SANITIZE_ADDRESS__)
const bool pooled = false;
#else
const bool pooled = true;
#endif

TEST(SmallObjectPoolTest, AFreedBlockServesItsSizeClass)
{
  struct Row
  {
    size_t first, second;
    bool same;
  };
  // Classes of 16 bytes: 1-16, 17-32, ... 241-256; beyond, the heap.
  const Row rows[] = {{17, 32, true}, {32, 17, true}, {1, 16, true}, {256, 241, true},
                      {16, 17, false}, {300, 300, false}};
  for(const Row &r : rows) {
    void *a = SmallObjectPool::allocate(r.first);
    std::memset(a, 0x5a, r.first);
    SmallObjectPool::release(a, r.first);
    void *b = SmallObjectPool::allocate(r.second);
    // The whole of the second size is writable, whichever block it got.
    std::memset(b, 0xa5, r.second);
    if(pooled && r.same)
      EXPECT_EQ(a, b) << r.first << " then " << r.second;
    else if(r.first <= 256 && r.second <= 256)
      EXPECT_NE(a, b) << r.first << " then " << r.second;
    SmallObjectPool::release(b, r.second);
  }
}

TEST(SmallObjectPoolTest, ManyBlocksAndOtherThreads)
{
  // More blocks than a list keeps, made here and freed by another thread,
  // which then ends with its lists full.
  std::vector<void *> blocks;
  for(int i = 0; i < 10000; ++i) {
    void *p = SmallObjectPool::allocate(48);
    std::memset(p, i & 0xff, 48);
    blocks.push_back(p);
  }
  std::thread other([&blocks] {
    for(void *p : blocks) SmallObjectPool::release(p, 48);
    for(int i = 0; i < 100; ++i) SmallObjectPool::release(SmallObjectPool::allocate(48), 48);
  });
  other.join();
  for(int i = 0; i < 100; ++i) {
    void *p = SmallObjectPool::allocate(48);
    std::memset(p, 0, 48);
    SmallObjectPool::release(p, 48);
  }
  SmallObjectPool::release(nullptr, 48);
}

} // namespace
