// VintrelAllocator: the standard-library allocator through which the
// engine's vectors (Sequence and the vectors of expression nodes, types and
// functions) take their storage from a memory manager, or from the general
// heap when no manager is given.
//
// Every element block, including a single element, comes from the manager:
// the allocator holds no storage of its own. A container that is moved or
// swapped keeps pointing into memory that does not live inside the allocator
// object it leaves behind, so std::vector's copy, move and swap are safe.
//
// Traits: copy assignment keeps the target's allocator (a container stays in
// its own region and copies the elements in); move assignment and swap carry
// the allocator along with the storage, so each block is always released to
// the manager that gave it. Two allocators are equal when they name the same
// manager.
#ifndef VINTREL_MEMORY_VINTRELALLOCATOR_HPP
#define VINTREL_MEMORY_VINTRELALLOCATOR_HPP

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>

#include <xercesc/framework/MemoryManager.hpp>

template <class T>
class VintrelAllocator
{
public:
  typedef T value_type;
  typedef T *pointer;
  typedef const T *const_pointer;
  typedef T &reference;
  typedef const T &const_reference;
  typedef std::size_t size_type;
  typedef std::ptrdiff_t difference_type;

  typedef std::false_type propagate_on_container_copy_assignment;
  typedef std::true_type propagate_on_container_move_assignment;
  typedef std::true_type propagate_on_container_swap;
  typedef std::false_type is_always_equal;

  template <class U> struct rebind
  {
    typedef VintrelAllocator<U> other;
  };

  // Borrows `memMgr` (null: the general heap).
  VintrelAllocator(xercesc::MemoryManager *memMgr = 0) noexcept : memMgr_(memMgr) {}
  VintrelAllocator(const VintrelAllocator &o) noexcept : memMgr_(o.memMgr_) {}
  template <class U>
  VintrelAllocator(const VintrelAllocator<U> &o) noexcept : memMgr_(o.getMemoryManager()) {}
  VintrelAllocator &operator=(const VintrelAllocator &o) noexcept
  {
    memMgr_ = o.memMgr_;
    return *this;
  }

  pointer allocate(size_type n, const void * = 0)
  {
    if(n == 0) return 0;
    if(n > max_size()) throw std::bad_array_new_length();
    size_type bytes = n * sizeof(T);
    if(memMgr_ != 0) return static_cast<pointer>(memMgr_->allocate(bytes));
    void *p = std::malloc(bytes);
    if(p == 0) throw std::bad_alloc();
    return static_cast<pointer>(p);
  }

  void deallocate(pointer p, size_type)
  {
    if(p == 0) return;
    if(memMgr_ != 0) memMgr_->deallocate(p);
    else std::free(p);
  }

  size_type max_size() const noexcept { return static_cast<size_type>(-1) / sizeof(T); }

  xercesc::MemoryManager *getMemoryManager() const noexcept { return memMgr_; }

  template <class U>
  bool operator==(const VintrelAllocator<U> &o) const noexcept { return memMgr_ == o.getMemoryManager(); }
  template <class U>
  bool operator!=(const VintrelAllocator<U> &o) const noexcept { return memMgr_ != o.getMemoryManager(); }

private:
  xercesc::MemoryManager *memMgr_;
};

#endif
