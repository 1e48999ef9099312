// SmallObjectPool: per-thread free lists of small heap blocks, for the
// objects that a query makes and drops by the million (the lazy results of
// every step and operator, the node items of a path, the documents of
// constructed nodes, up to 2 KB). A freed block waits
// on its thread's list of its size class for the next object of that
// class; a list keeps a bounded number of blocks, and the rest go back to
// the heap. A block may be freed on another thread than the one that made
// it. Under AddressSanitizer every block comes from and goes back to the
// heap, so that a use of a freed object is still caught.
#ifndef VINTREL_MEMORY_SMALLOBJECTPOOL_HPP
#define VINTREL_MEMORY_SMALLOBJECTPOOL_HPP

#include <cstddef>

#include "utils/VintrelExport.h"

namespace SmallObjectPool {

// A block of at least `size` bytes, aligned as the global new aligns.
VINTREL_EXPORT void *allocate(size_t size);
// Gives back a block that allocate made for `size` bytes.
VINTREL_EXPORT void release(void *p, size_t size) noexcept;

} // namespace SmallObjectPool

// The class-specific new and delete of a class whose objects come from the
// pool (the deleting destructor passes the size of the object's own class).
#define VINTREL_SMALL_OBJECT_POOLED                                                    \
  static void *operator new(size_t size) { return SmallObjectPool::allocate(size); } \
  static void operator delete(void *p, size_t size) { SmallObjectPool::release(p, size); }

#endif
