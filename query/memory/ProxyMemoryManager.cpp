// A region over a parent Xerces-C memory manager.
#include "memory/ProxyMemoryManager.hpp"

#include "exceptions/ContextException.hpp"

ProxyMemoryManager::ProxyMemoryManager(xercesc::MemoryManager *parent) : parent_(parent)
{
  // A context built before start-up is handed Xerces-C's global manager,
  // which is still null then.
  if(parent_ == 0)
    throw ContextException(u"ProxyMemoryManager::ProxyMemoryManager",
                           u"No memory manager: the library has not been initialised [err:VINTREL]", 0, __FILE__,
                           __LINE__);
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
