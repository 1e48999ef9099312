// A region over a parent Xerces-C memory manager.
#include "memory/ProxyMemoryManager.hpp"

ProxyMemoryManager::ProxyMemoryManager(xercesc::MemoryManager *parent) : parent_(parent)
{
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
