// VintrelAllocator under the standard containers: blocks come from the
// manager (or the heap), and copying, moving and swapping vectors between
// allocators of one or of two managers never leaves a vector pointing into
// storage that belongs to another vector or to a released manager.
// Run under AddressSanitizer to see the faults this guards against.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memory/VintrelAllocator.hpp"
#include "memory/XPath2MemoryManagerImpl.hpp"

namespace {

typedef std::vector<std::u16string, VintrelAllocator<std::u16string> > Vec;

TEST(VintrelAllocator, BlocksComeFromTheManager)
{
  XPath2MemoryManagerImpl mm;
  VintrelAllocator<long> a(&mm);
  const uint64_t n0 = mm.getAllocatedObjectCount();

  EXPECT_EQ(a.allocate(0), nullptr);
  long *one = a.allocate(1);
  EXPECT_EQ(mm.getAllocatedObjectCount() - n0, 1u);
  long *two = a.allocate(2);
  EXPECT_EQ(mm.getAllocatedObjectCount() - n0, 2u);
  EXPECT_EQ(mm.getTotalAllocatedMemory() % sizeof(long), 0u);
  a.deallocate(one, 1);
  a.deallocate(two, 2);
  a.deallocate(0, 0);
  EXPECT_EQ(mm.getAllocatedObjectCount(), n0);
}

TEST(VintrelAllocator, WithoutAManagerUsesTheHeap)
{
  VintrelAllocator<long> a;
  long *p = a.allocate(3);
  p[0] = p[1] = p[2] = 7;
  a.deallocate(p, 3);
  EXPECT_THROW(a.allocate(a.max_size() + 1), std::bad_alloc);
}

TEST(VintrelAllocator, EqualityAndRebindFollowTheManager)
{
  XPath2MemoryManagerImpl m1, m2;
  VintrelAllocator<long> a(&m1), b(&m1), c(&m2);
  VintrelAllocator<char> r(a);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  EXPECT_TRUE(r == a);
  EXPECT_EQ(r.getMemoryManager(), &m1);
}

enum Op { COPY_CONSTRUCT, MOVE_CONSTRUCT, COPY_ASSIGN, MOVE_ASSIGN, SWAP };

const char *name(Op op)
{
  static const char *names[] = {"copy-construct", "move-construct", "copy-assign", "move-assign", "swap"};
  return names[op];
}

// Applies `op` from `src` to a destination and destroys the source first,
// then reads the destination: any pointer left into the source's storage is
// a use after free.
void exercise(Op op, XPath2MemoryManager *srcMM, XPath2MemoryManager *dstMM, size_t n)
{
  const uint64_t srcBase = srcMM ? srcMM->getAllocatedObjectCount() : 0;
  const uint64_t dstBase = dstMM ? dstMM->getAllocatedObjectCount() : 0;
  std::vector<std::u16string> want, wantSwapped;
  for(size_t i = 0; i < n; ++i) want.push_back(u"item number " + std::u16string(1, u'a' + i) + u" kept long");
  wantSwapped.push_back(u"destination's own long element text");

  {
    std::unique_ptr<Vec> src(new Vec(VintrelAllocator<std::u16string>(srcMM)));
    for(const auto &s : want) src->push_back(s);
    std::unique_ptr<Vec> dst;

    switch(op) {
    case COPY_CONSTRUCT:
      dst.reset(new Vec(*src));
      break;
    case MOVE_CONSTRUCT:
      dst.reset(new Vec(std::move(*src)));
      break;
    case COPY_ASSIGN:
      dst.reset(new Vec(wantSwapped.begin(), wantSwapped.end(), VintrelAllocator<std::u16string>(dstMM)));
      *dst = *src;
      break;
    case MOVE_ASSIGN:
      dst.reset(new Vec(wantSwapped.begin(), wantSwapped.end(), VintrelAllocator<std::u16string>(dstMM)));
      *dst = std::move(*src);
      break;
    case SWAP:
      dst.reset(new Vec(wantSwapped.begin(), wantSwapped.end(), VintrelAllocator<std::u16string>(dstMM)));
      dst->swap(*src);
      ASSERT_EQ(src->size(), 1u);
      EXPECT_EQ(src->front(), wantSwapped.front());
      break;
    }
    src.reset();

    ASSERT_EQ(dst->size(), want.size()) << name(op);
    for(size_t i = 0; i < n; ++i) EXPECT_EQ((*dst)[i], want[i]) << name(op);
    dst->push_back(u"grows after the operation as well");
    EXPECT_EQ(dst->back(), u"grows after the operation as well");
  }

  // Every block went back to the manager that gave it.
  if(srcMM) {
    EXPECT_EQ(srcMM->getAllocatedObjectCount(), srcBase) << name(op);
  }
  if(dstMM) {
    EXPECT_EQ(dstMM->getAllocatedObjectCount(), dstBase) << name(op);
  }
}

TEST(VintrelAllocator, VectorsCopyMoveAndSwapSafely)
{
  XPath2MemoryManagerImpl m1, m2;
  struct Managers
  {
    const char *what;
    XPath2MemoryManager *src, *dst;
  } managers[] = {{"one manager", &m1, &m1}, {"two managers", &m1, &m2}, {"heap", 0, 0},
                  {"heap to manager", 0, &m2}};
  for(const Managers &m : managers) {
    for(Op op : {COPY_CONSTRUCT, MOVE_CONSTRUCT, COPY_ASSIGN, MOVE_ASSIGN, SWAP}) {
      for(size_t n : {1u, 2u, 5u}) {
        SCOPED_TRACE(std::string(m.what) + ", " + name(op) + ", " + std::to_string(n) + " items");
        exercise(op, m.src, m.dst, n);
      }
    }
  }
}

} // namespace
