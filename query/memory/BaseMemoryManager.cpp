// The region bookkeeping of the engine's memory managers: the list of live
// blocks, the counters and the string pool. The objects a manager creates
// inside its region are of the layers above and are made there: collations
// and variable type stores in context/BaseMemoryManagerObjects.cpp, the
// integer cache in items/BaseMemoryManagerIntegers.cpp, namespace resolvers in
// dom-api/BaseMemoryManagerResolver.cpp.
#include "memory/BaseMemoryManager.hpp"

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <new>

#include <xercesc/util/PlatformUtils.hpp>

#include "exceptions/VintrelException.hpp"
#include "memory/StringPool.hpp"
#include "utils/XStr.hpp"


XERCES_CPP_NAMESPACE_USE

namespace {

// The header is padded so that every block keeps the strictest alignment.
const size_t HEADER_SIZE =
  (sizeof(BaseMemoryManager::MemList) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
  alignof(std::max_align_t);

} // namespace

BaseMemoryManager::BaseMemoryManager()
  : currentBlock(0), objectsAllocated(0), totalMemoryAllocated(0), stringPool(0), integerCache(0)
{
}

BaseMemoryManager::~BaseMemoryManager()
{
  // The concrete managers release the region: the raw operations are theirs.
}

MemoryManager *BaseMemoryManager::getExceptionMemoryManager()
{
  return XMLPlatformUtils::fgMemoryManager;
}

void *BaseMemoryManager::allocate(XMLSize_t numBytes)
{
  void *raw = 0;
  if(numBytes <= SIZE_MAX - HEADER_SIZE) {
    try {
      raw = internal_allocate(numBytes + HEADER_SIZE);
    }
    catch(...) {
      raw = 0;
    }
  }
  if(raw == 0) {
    XStr msg("BaseMemoryManager::allocate(): Out of memory");
    throw VintrelException(54, msg.str());
  }

  MemList *header = static_cast<MemList *>(raw);
  header->prev = currentBlock;
  header->next = 0;
  header->size = numBytes;
  if(currentBlock != 0) currentBlock->next = header;
  currentBlock = header;

  ++objectsAllocated;
  totalMemoryAllocated += numBytes;
  return static_cast<char *>(raw) + HEADER_SIZE;
}

void BaseMemoryManager::deallocate(void *p)
{
  if(p == 0) return;

  MemList *header = reinterpret_cast<MemList *>(static_cast<char *>(p) - HEADER_SIZE);
  if(header->prev != 0) header->prev->next = header->next;
  if(header->next != 0) header->next->prev = header->prev;
  else currentBlock = header->prev;

  --objectsAllocated;
  totalMemoryAllocated -= header->size;
  internal_deallocate(header);
}

void BaseMemoryManager::reset()
{
  releaseAll();
  initialise();
}

void BaseMemoryManager::initialise()
{
  currentBlock = 0;
  objectsAllocated = 0;
  totalMemoryAllocated = 0;
  integerCache = 0;
  stringPool = 0;

  void *mem = allocate(sizeof(StringPool));
  try {
    stringPool = new(mem) StringPool(this);
  }
  catch(...) {
    deallocate(mem);
    throw;
  }
}

void BaseMemoryManager::releaseAll()
{
  releaseIntegerCache();

  while(currentBlock != 0) {
    MemList *older = currentBlock->prev;
    internal_deallocate(currentBlock);
    currentBlock = older;
  }
  stringPool = 0;
}

const XMLCh *BaseMemoryManager::getPooledString(const char *src)
{
  return stringPool->getPooledString(src);
}

const XMLCh *BaseMemoryManager::getPooledString(const XMLCh *src, unsigned int length)
{
  return stringPool->getPooledString(src, length);
}

const XMLCh *BaseMemoryManager::getPooledString(const XMLCh *src)
{
  return stringPool->getPooledString(src);
}

void BaseMemoryManager::dumpStatistics() const
{
  std::cout << "Memory statistics:" << std::endl;
  stringPool->dumpStatistics();
  std::cout << "\tAllocated objects: " << static_cast<uint32_t>(objectsAllocated) << std::endl;
  std::cout << "\tTotal Memory Allocated: " << static_cast<uint32_t>(totalMemoryAllocated) << std::endl;
}

uint64_t BaseMemoryManager::getAllocatedObjectCount() const
{
  return objectsAllocated;
}

uint64_t BaseMemoryManager::getTotalAllocatedMemory() const
{
  return totalMemoryAllocated;
}

const StringPool *BaseMemoryManager::getStringPool() const
{
  return stringPool;
}
