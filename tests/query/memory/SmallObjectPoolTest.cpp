// The per-thread free lists of small blocks: a freed block serves the next
// request of its size class whatever its size within the class, requests
// over 2 KB bypass the lists, and blocks freed on another thread or after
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
  // Classes of 16 bytes: 1-16, 17-32, ... 241-256; of 256 bytes: 257-512,
  // ... 1793-2048; beyond, the heap.
  const Row rows[] = {{17, 32, true},   {32, 17, true},      {1, 16, true},       {256, 241, true},
                      {16, 17, false},  {257, 512, true},    {512, 300, true},    {2048, 1793, true},
                      {1500, 1400, true}, {256, 257, false}, {512, 513, false},   {2049, 2049, false}};
  for(const Row &r : rows) {
    void *a = SmallObjectPool::allocate(r.first);
    std::memset(a, 0x5a, r.first);
    SmallObjectPool::release(a, r.first);
    void *b = SmallObjectPool::allocate(r.second);
    // The whole of the second size is writable, whichever block it got.
    std::memset(b, 0xa5, r.second);
    if(pooled && r.same)
      EXPECT_EQ(a, b) << r.first << " then " << r.second;
    else if(r.first <= 2048 && r.second <= 2048)
      EXPECT_NE(a, b) << r.first << " then " << r.second;
    SmallObjectPool::release(b, r.second);
  }
}

TEST(SmallObjectPoolTest, ManyBlocksAndOtherThreads)
{
  // More blocks than the lists keep (of a small class 2 MB of its own and
  // 8 MB the small classes share, of a large one 64), of a small and of a
  // large class, made here and freed by another thread, which then ends
  // with its lists full.
  struct Row
  {
    size_t size;
    int count;
  };
  for(const Row &r : {Row{48, 300000}, Row{1000, 10000}}) {
    const size_t size = r.size;
    std::vector<void *> blocks;
    for(int i = 0; i < r.count; ++i) {
      void *p = SmallObjectPool::allocate(size);
      std::memset(p, i & 0xff, size);
      blocks.push_back(p);
    }
    std::thread other([&blocks, size] {
      for(void *p : blocks) SmallObjectPool::release(p, size);
      for(int i = 0; i < 100; ++i) SmallObjectPool::release(SmallObjectPool::allocate(size), size);
    });
    other.join();
    for(int i = 0; i < 100; ++i) {
      void *p = SmallObjectPool::allocate(size);
      std::memset(p, 0, size);
      SmallObjectPool::release(p, size);
    }
    SmallObjectPool::release(nullptr, size);
  }
}

TEST(SmallObjectPoolTest, FullListsStillKeepBlocksOfEveryClass)
{
  // One class's blocks fill its own 2 MB and the 8 MB the small classes
  // share; a block of another small class is still kept and serves that
  // class's next request, and every block of the first class, kept or
  // given back to the heap, is usable.
  std::vector<void *> blocks;
  for(int i = 0; i < 300000; ++i) blocks.push_back(SmallObjectPool::allocate(48));
  for(void *p : blocks) SmallObjectPool::release(p, 48);
  for(size_t size : {size_t(16), size_t(100), size_t(256)}) {
    void *a = SmallObjectPool::allocate(size);
    SmallObjectPool::release(a, size);
    void *b = SmallObjectPool::allocate(size);
    if(pooled) {
      EXPECT_EQ(a, b) << size;
    }
    std::memset(b, 0x33, size);
    SmallObjectPool::release(b, size);
  }
  for(void *&p : blocks) {
    p = SmallObjectPool::allocate(48);
    std::memset(p, 0x44, 48);
  }
  for(void *p : blocks) SmallObjectPool::release(p, 48);
}

} // namespace
