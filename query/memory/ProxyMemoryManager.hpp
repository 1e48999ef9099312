// ProxyMemoryManager: a region whose raw blocks come from a parent Xerces-C
// MemoryManager (the caller's). Every context creates one.
#ifndef VINTREL_MEMORY_PROXYMEMORYMANAGER_HPP
#define VINTREL_MEMORY_PROXYMEMORYMANAGER_HPP

#include "memory/BaseMemoryManager.hpp"

class ProxyMemoryManager : public BaseMemoryManager
{
public:
  // Borrows `parent`, which must outlive this manager. A null parent (Xerces-C
  // not started) raises ContextException.
  ProxyMemoryManager(xercesc::MemoryManager *parent);
  virtual ~ProxyMemoryManager();

protected:
  virtual void *internal_allocate(size_t size);
  virtual void internal_deallocate(void *p);

private:
  xercesc::MemoryManager *parent_;
};

#endif
