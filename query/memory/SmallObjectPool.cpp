// SmallObjectPool: size classes of 16 bytes up to 256 and of 256 bytes up
// to 2 KB, one free list each per thread, blocks chained through their
// first word.
#include "memory/SmallObjectPool.hpp"

#include <new>

namespace {

const size_t GRAIN = 16;
const size_t SMALL_CLASSES = 16;
// The larger classes (a constructed node's document with its first
// arrays, mostly) keep fewer blocks: each holds up to 2 KB.
const size_t LARGE_GRAIN = 256;
const size_t LARGE_CLASSES = 7;
const size_t CLASSES = SMALL_CLASSES + LARGE_CLASSES;
const size_t SMALL_MAX = SMALL_CLASSES * GRAIN;
// Blocks kept per class and thread: of a small class, as many as fit
// CLASS_BYTES, so that a query that holds tens of thousands of node items
// at once (an order by over a large document) and drops them gets them
// back from the list and does not take them from and give them to the
// heap one by one; at least LIMIT. Past that, the small classes together
// keep up to SHARED_BYTES more, whatever their classes: a query that holds
// a hundred thousand items of one class (the items of both variables of an
// order by over the items of a 100 MB document) would otherwise give most
// of them to the heap, whose frees and allocations cost more per block the
// more blocks it holds.
const unsigned int LIMIT = 4096;
const size_t CLASS_BYTES = size_t(2) << 20;
const size_t SHARED_BYTES = size_t(8) << 20;
const unsigned int LARGE_LIMIT = 64;

#if defined(__SANITIZE_ADDRESS__)
const bool pooling = false;
#else
const bool pooling = true;
#endif

struct Lists {
  void *head[CLASSES] = {};
  unsigned int count[CLASSES] = {};
  // The bytes of the blocks the small classes' lists hold past their own
  // limits.
  size_t sharedBytes = 0;

  ~Lists()
  {
    for(size_t c = 0; c < CLASSES; ++c) {
      while(head[c] != 0) {
        void *next = *static_cast<void **>(head[c]);
        ::operator delete(head[c]);
        head[c] = next;
      }
      // Blocks freed after the thread's lists are gone go to the heap.
      count[c] = ~0u;
    }
    sharedBytes = SHARED_BYTES;
  }
};

// The thread's lists, reached through a plain pointer: a thread_local
// object with a destructor is reached through a guard and the dynamic TLS
// resolver on every block, a trivial initial-exec pointer (the library is
// loaded with the program) without either. The object itself is made on
// the thread's first use.
thread_local Lists *current __attribute__((tls_model("initial-exec"))) = 0;

Lists *makeLists()
{
  static thread_local Lists owned;
  current = &owned;
  return current;
}

inline Lists &threadLists()
{
  Lists *l = current;
  return __builtin_expect(l != 0, 1) ? *l : *makeLists();
}

// The class of `size` (0 for 1 to 16 bytes), CLASSES when too large.
inline size_t classOf(size_t size)
{
  if(size <= SMALL_MAX) return size == 0 ? 0 : (size - 1) / GRAIN;
  size_t c = SMALL_CLASSES + (size - SMALL_MAX - 1) / LARGE_GRAIN;
  return c < CLASSES ? c : CLASSES;
}

// Every block of a class has the class's full size, so that any freed
// block serves any object of the class.
inline size_t blockSize(size_t c)
{
  return c < SMALL_CLASSES ? (c + 1) * GRAIN : SMALL_MAX + (c - SMALL_CLASSES + 1) * LARGE_GRAIN;
}

constexpr unsigned int smallLimit(size_t c)
{
  return CLASS_BYTES / ((c + 1) * GRAIN) > LIMIT ? static_cast<unsigned int>(CLASS_BYTES / ((c + 1) * GRAIN)) : LIMIT;
}
// Looked up on every release, so not divided there.
const unsigned int SMALL_LIMITS[SMALL_CLASSES] = {
  smallLimit(0), smallLimit(1), smallLimit(2),  smallLimit(3),  smallLimit(4),  smallLimit(5),
  smallLimit(6), smallLimit(7), smallLimit(8),  smallLimit(9),  smallLimit(10), smallLimit(11),
  smallLimit(12), smallLimit(13), smallLimit(14), smallLimit(15)};
static_assert(SMALL_CLASSES == 16, "one limit per small class");

inline unsigned int limitOf(size_t c) { return c < SMALL_CLASSES ? SMALL_LIMITS[c] : LARGE_LIMIT; }

} // namespace

void *SmallObjectPool::allocate(size_t size)
{
  const size_t c = classOf(size);
  if(!pooling || c >= CLASSES) return ::operator new(size);
  Lists &l = threadLists();
  if(l.head[c] != 0) {
    void *p = l.head[c];
    l.head[c] = *static_cast<void **>(p);
    // The blocks past the class's own limit are the shared ones.
    if(--l.count[c] >= limitOf(c)) l.sharedBytes -= blockSize(c);
    // The list holds blocks in the order they were freed, which may be
    // anywhere (the items of a sorted sequence): the next block is asked
    // for now, so that taking it does not wait on its line.
    __builtin_prefetch(l.head[c], 1);
    return p;
  }
  return ::operator new(blockSize(c));
}

void SmallObjectPool::release(void *p, size_t size) noexcept
{
  if(p == 0) return;
  const size_t c = classOf(size);
  if(pooling && c < CLASSES) {
    Lists &l = threadLists();
    const unsigned int limit = limitOf(c);
    const bool shared = l.count[c] >= limit;
    if(!shared || (c < SMALL_CLASSES && l.sharedBytes + blockSize(c) <= SHARED_BYTES)) {
      *static_cast<void **>(p) = l.head[c];
      l.head[c] = p;
      ++l.count[c];
      if(shared) l.sharedBytes += blockSize(c);
      return;
    }
  }
  ::operator delete(p);
}
