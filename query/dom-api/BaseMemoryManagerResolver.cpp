// The namespace resolvers a memory manager creates inside its region, over a
// DOM node. They are of the DOM interface, so they are made here rather than
// with the region bookkeeping of memory/BaseMemoryManager.cpp.
#include "memory/BaseMemoryManager.hpp"

#include <new>

#include "dom-api/VintrelNSResolverImpl.hpp"

XERCES_CPP_NAMESPACE_USE

VintrelNSResolver *BaseMemoryManager::createNSResolver(DOMNode *resolverNode)
{
  void *mem = allocate(sizeof(VintrelNSResolverImpl));
  try {
    return new(mem) VintrelNSResolverImpl(this, resolverNode, 0);
  }
  catch(...) {
    deallocate(mem);
    throw;
  }
}
