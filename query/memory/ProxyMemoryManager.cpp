// A region over a parent Xerces-C memory manager.
#include "memory/ProxyMemoryManager.hpp"

#include "exceptions/ErrorTable.hpp"

ProxyMemoryManager::ProxyMemoryManager(xercesc::MemoryManager *parent) : parent_(parent)
{
  // A context built before start-up is handed Xerces-C's global manager,
  // which is still null then.
  if(parent_ == 0)
    VINTREL_RAISE(NotStarted, 0);
  initialise();
}

ProxyMemoryManager::~ProxyMemoryManager()
{
  releaseAll();
}

void *ProxyMemoryManager::internal_allocate(size_t size)
{
  return parent_->allocate(size);
}

void ProxyMemoryManager::internal_deallocate(void *p)
{
  parent_->deallocate(p);
}
