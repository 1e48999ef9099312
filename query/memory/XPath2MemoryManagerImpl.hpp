// XPath2MemoryManagerImpl: a region whose raw blocks come from the global
// array new and delete. Used for long-lived data of the engine itself.
#ifndef VINTREL_MEMORY_XPATH2MEMORYMANAGERIMPL_HPP
#define VINTREL_MEMORY_XPATH2MEMORYMANAGERIMPL_HPP

#include "memory/BaseMemoryManager.hpp"

class XPath2MemoryManagerImpl : public BaseMemoryManager
{
public:
  XPath2MemoryManagerImpl();
  virtual ~XPath2MemoryManagerImpl();

protected:
  virtual void *internal_allocate(size_t size);
  virtual void internal_deallocate(void *p);
};

#endif
