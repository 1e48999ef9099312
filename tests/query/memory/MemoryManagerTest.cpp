// Memory managers: block list and counters, release of the region, the
// out-of-memory report, and the objects created inside the region.
#include <climits>
#include <cstring>
#include <new>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <xercesc/util/PlatformUtils.hpp>

#include "context/Collation.hpp"
#include "context/CollationImpl.hpp"
#include "context/VariableTypeStore.hpp"
#include "exceptions/VintrelException.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "m_apm.h"
#include "memory/ProxyMemoryManager.hpp"
#include "memory/StringPool.hpp"
#include "memory/XPath2MemoryManagerImpl.hpp"

namespace {

// Exposes the head of the block list.
class ListedManager : public XPath2MemoryManagerImpl
{
public:
  // The head is the block allocated last. From there prev leads to older blocks and next to newer
  // ones, so next of the head is null.
  const MemList *head() const { return currentBlock; }
};

// A parent manager that fails every request after the first `budget`.
class FailingParent : public xercesc::MemoryManager
{
public:
  // The budget counts requests, not bytes. The flag selects how a refused request fails: with
  // std::bad_alloc or with a null result.
  explicit FailingParent(int budget, bool throws) : budget_(budget), throws_(throws) {}
  xercesc::MemoryManager *getExceptionMemoryManager() override { return this; }
  void *allocate(XMLSize_t size) override
  {
    // The value is tested before it is lowered. With a budget of 3, the first three requests see
    // 3, 2 and 1 and succeed, while the fourth sees 0 and fails.
    if(budget_-- <= 0) {
      if(throws_) throw std::bad_alloc();
      return 0;
    }
    // Counted only after the budget check, so a refused request does not change the balance.
    ++live;
    return ::operator new(size);
  }
  void deallocate(void *p) override
  {
    // Null is not a block that was handed out, so it must not lower the count.
    if(p != 0) --live;
    ::operator delete(p);
  }
  // Blocks handed out and not yet given back. Zero at the end means that everything was returned.
  int live = 0;

private:
  int budget_;
  bool throws_;
};

// What a fresh manager holds: the string pool and its bucket array.
uint64_t baseObjects()
{
  XPath2MemoryManagerImpl mm;
  return mm.getAllocatedObjectCount();
}

uint64_t baseBytes()
{
  XPath2MemoryManagerImpl mm;
  return mm.getTotalAllocatedMemory();
}

TEST(MemoryManager, FreshRegionHoldsOnlyThePool)
{
  EXPECT_EQ(baseObjects(), 2u);
  // The pool object and one pointer per bucket make up the whole amount, so the byte counter holds
  // requested sizes without the list header of each block.
  EXPECT_EQ(baseBytes(), sizeof(StringPool) + StringPool::INITIAL_MODULUS * sizeof(void *));
}

TEST(MemoryManager, CountersFollowTheBlocks)
{
  XPath2MemoryManagerImpl mm;
  // The pool is already counted in a fresh manager, so the test compares differences from these
  // starting values.
  const uint64_t n0 = mm.getAllocatedObjectCount(), b0 = mm.getTotalAllocatedMemory();

  void *a = mm.allocate(10);
  void *b = mm.allocate(20);
  EXPECT_EQ(mm.getAllocatedObjectCount() - n0, 2u);
  EXPECT_EQ(mm.getTotalAllocatedMemory() - b0, 30u);

  mm.deallocate(a);
  EXPECT_EQ(mm.getAllocatedObjectCount() - n0, 1u);
  // Freeing the 10-byte block leaves 30 - 10 = 20. The caller passes no size, so the manager has
  // to know it from the block.
  EXPECT_EQ(mm.getTotalAllocatedMemory() - b0, 20u);

  mm.deallocate(0); // nothing happens
  EXPECT_EQ(mm.getAllocatedObjectCount() - n0, 1u);

  mm.deallocate(b);
  EXPECT_EQ(mm.getAllocatedObjectCount(), n0);
  EXPECT_EQ(mm.getTotalAllocatedMemory(), b0);
}

TEST(MemoryManager, BlocksAreAlignedAndUsable)
{
  XPath2MemoryManagerImpl mm;
  // Odd and small sizes are included because the address handed out must stay aligned for any
  // type, whatever the block's size and whatever is stored in front of it.
  for(size_t size : {1u, 7u, 16u, 100u, 4096u}) {
    char *p = static_cast<char *>(mm.allocate(size));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << size;
    // Writes every byte of the request, so a block shorter than asked for can show up as damage or
    // as a sanitizer report.
    std::memset(p, 0xab, size);
  }
}

TEST(MemoryManager, DeallocatingTheNewestMakesItsOlderNeighbourTheHead)
{
  ListedManager mm;
  mm.allocate(8);
  const BaseMemoryManager::MemList *older = mm.head();
  void *newest = mm.allocate(8);
  const BaseMemoryManager::MemList *newestHeader = mm.head();
  // The list is linked in both directions, and both links are checked before the removal changes
  // them.
  EXPECT_EQ(newestHeader->prev, older);
  EXPECT_EQ(older->next, newestHeader);

  mm.deallocate(newest);
  EXPECT_EQ(mm.head(), older);
  EXPECT_EQ(older->next, nullptr);
}

TEST(MemoryManager, DeallocatingAMiddleBlockRelinksItsNeighbours)
{
  ListedManager mm;
  mm.allocate(8);
  const BaseMemoryManager::MemList *first = mm.head();
  void *middle = mm.allocate(8);
  mm.allocate(8);
  const BaseMemoryManager::MemList *last = mm.head();

  mm.deallocate(middle);
  // Both neighbours must skip the removed block, or a later walk of the list would reach freed
  // memory. The head stays, since the newest block was not the one removed.
  EXPECT_EQ(last->prev, first);
  EXPECT_EQ(first->next, last);
  EXPECT_EQ(mm.head(), last);
}

TEST(MemoryManager, ResetStartsAnEmptyRegionWithANewPool)
{
  XPath2MemoryManagerImpl mm;
  const uint64_t n0 = mm.getAllocatedObjectCount(), b0 = mm.getTotalAllocatedMemory();
  for(int i = 0; i < 50; ++i) mm.allocate(64);
  // Asking twice gives the old pool one miss and one hit, so the zero counters checked after the
  // reset cannot be left over from an unused pool.
  mm.getPooledString(u"name");
  mm.getPooledString(u"name");

  mm.reset();
  EXPECT_EQ(mm.getAllocatedObjectCount(), n0);
  EXPECT_EQ(mm.getTotalAllocatedMemory(), b0);
  const StringPool *pool = mm.getStringPool();
  EXPECT_EQ(pool->getModulus(), 233u);
  EXPECT_EQ(pool->getCount() + pool->getHits() + pool->getMisses() + pool->getTooBig(), 0u);
}

TEST(MemoryManager, ProxyReturnsEveryRawBlockToItsParent)
{
  // The budget is too large to run out here, so this parent serves only to count. It is declared
  // outside the inner block because the manager returns its blocks to it on destruction.
  FailingParent parent(1 << 30, false);
  {
    ProxyMemoryManager mm(&parent);
    for(int i = 0; i < 100; ++i) mm.allocate(i + 1);
    // 300 different strings exceed the 233 buckets of a new pool, so blocks that the pool takes as
    // it fills are part of the balance too.
    for(int i = 0; i < 300; ++i) mm.getPooledString(std::to_string(i).c_str());
    EXPECT_GT(parent.live, 100);
  }
  EXPECT_EQ(parent.live, 0);
}

// Out of memory: whether the parent throws or returns null, the manager
// reports code 54 and leaves its list and counters as they were.
TEST(MemoryManager, OutOfMemoryIsReportedAndChangesNothing)
{
  for(bool throws : {true, false}) {
    // Two requests go to the pool and the third to the first allocate(5), so the second
    // allocate(5) is the one that fails.
    FailingParent parent(3, throws); // the pool takes two blocks
    ProxyMemoryManager mm(&parent);
    mm.allocate(5);
    // Taken after the last successful request. A failed request must not have been counted or
    // linked in before the parent refused it.
    const uint64_t n = mm.getAllocatedObjectCount(), b = mm.getTotalAllocatedMemory();
    try {
      mm.allocate(5);
      FAIL() << "no exception";
    }
    catch(const VintrelException &e) {
      EXPECT_EQ(e.getCode(), 54);
      EXPECT_EQ(std::u16string(e.getString()), u"BaseMemoryManager::allocate(): Out of memory");
    }
    EXPECT_EQ(mm.getAllocatedObjectCount(), n);
    EXPECT_EQ(mm.getTotalAllocatedMemory(), b);
  }
}

TEST(MemoryManager, HugeRequestIsOutOfMemoryNotAnOverflow)
{
  XPath2MemoryManagerImpl mm;
  // The size is close to the largest value, so adding a block header could wrap around. With
  // 64-bit sizes and a header of 16 bytes, 2^64 - 5 + 16 would become 11, and a tiny block would
  // pass for a huge one.
  EXPECT_THROW(mm.allocate(~XMLSize_t(0) - 4), VintrelException);
}

TEST(MemoryManager, ExceptionsLiveInTheGlobalManager)
{
  XPath2MemoryManagerImpl mm;
  // An exception can be caught after the region is gone, so its memory must not come from the
  // region.
  EXPECT_EQ(mm.getExceptionMemoryManager(), xercesc::XMLPlatformUtils::fgMemoryManager);
}

TEST(MemoryManager, CollationAndTypeStoreLiveInTheRegion)
{
  XPath2MemoryManagerImpl mm;
  CodepointCollation helper;
  const uint64_t n0 = mm.getAllocatedObjectCount();
  Collation *c = mm.createCollation(&helper);
  VariableTypeStore *s = mm.createVariableTypeStore();
  ASSERT_NE(s, nullptr);
  // A lower bound, since each of the two objects needs at least one block but may take more.
  EXPECT_GE(mm.getAllocatedObjectCount() - n0, 2u);
  EXPECT_EQ(std::u16string(c->getCollationName()),
            u"http://www.w3.org/2005/xpath-functions/collation/codepoint");
  EXPECT_EQ(c->compare(u"a", u"b"), -1);
  // Freed with the region; no destructor runs.
}

TEST(MemoryManager, IntegersAreSharedPerValueAndOutliveTheirUsers)
{
  XPath2MemoryManagerImpl mm;
  const uint64_t n0 = mm.getAllocatedObjectCount();
  // A plain pointer that holds no reference, so the checks after the inner block depend on the
  // cache alone keeping the value alive.
  ATDecimalOrDerived *five = mm.createInteger(5);
  EXPECT_GT(mm.getAllocatedObjectCount(), n0); // the cache lives in the region
  {
    ATDecimalOrDerived::Ptr held(five);
    ATDecimalOrDerived::Ptr again(mm.createInteger(5));
    // Compares identity, not numeric value: both calls must yield the same object. The values 6
    // and -5 must yield other ones.
    EXPECT_EQ(held, again);
    EXPECT_NE(mm.createInteger(6), five);
    EXPECT_NE(mm.createInteger(-5), five);
  }
  // The users have let go; the cache's own reference keeps the value.
  EXPECT_EQ(mm.createInteger(5), five);
  EXPECT_EQ(std::u16string(five->getTypeName()), u"integer");
  EXPECT_TRUE(five->asMAPM() == MAPM(5));
  EXPECT_NE(mm.createInteger(0), nullptr);
  // The two ends of the int range must work as cache keys and stay distinct.
  EXPECT_NE(mm.createInteger(INT_MIN), mm.createInteger(INT_MAX));

  // Reset deletes every cached value (AddressSanitizer reports a leak
  // otherwise) and starts a new cache.
  mm.reset();
  EXPECT_NE(mm.createInteger(7), nullptr);
}

TEST(MemoryManager, DumpStatisticsText)
{
  XPath2MemoryManagerImpl mm;
  mm.getPooledString(u"a");
  mm.getPooledString(u"a");
  // With 101 characters the string is too long for the pool. It gets a copy of its own and raises
  // only the "too big" counter, not the count or the misses.
  mm.getPooledString(std::u16string(101, u'x').c_str());
  // The first "a" is a miss that adds an entry and the second is a hit. One entry occupies one of
  // the 233 buckets, which leaves 232 empty. The two allocation figures are read from the manager
  // before the dump, so printing must not allocate from the region.
  std::ostringstream want;
  want << "Memory statistics:\n"
       << "\tStringPool count:         1\n"
       << "\tStringPool hits:          1\n"
       << "\tStringPool misses:        1\n"
       << "\tStringPool too big:       1\n"
       << "\tStringPool modulo:        233\n"
       << "\tStringPool empty buckets: 232\n"
       << "\tStringPool max buckets:   1\n"
       << "\tAllocated objects: " << mm.getAllocatedObjectCount() << "\n"
       << "\tTotal Memory Allocated: " << mm.getTotalAllocatedMemory() << "\n";
  EXPECT_EQ(mm.getAllocatedObjectCount(), 2u + 3u); // pool, buckets; entry, its copy, the long copy
  testing::internal::CaptureStdout();
  mm.dumpStatistics();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), want.str());
}

} // namespace
