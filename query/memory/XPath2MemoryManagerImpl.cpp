// A region over the global array new and delete.
#include "memory/XPath2MemoryManagerImpl.hpp"

#include <new>

XPath2MemoryManagerImpl::XPath2MemoryManagerImpl()
{
  initialise();
}

XPath2MemoryManagerImpl::~XPath2MemoryManagerImpl()
{
  releaseAll();
}

void *XPath2MemoryManagerImpl::internal_allocate(size_t size)
{
  return new(std::nothrow) char[size];
}

void XPath2MemoryManagerImpl::internal_deallocate(void *p)
{
  delete[] static_cast<char *>(p);
}
