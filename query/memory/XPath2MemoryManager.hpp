// XPath2MemoryManager: the interface of every memory manager of the query
// engine. A manager is a region: it remembers each block it hands out and
// frees them all when it is reset or destroyed. It also owns the string pool
// (interned names, URIs and canonical texts) and a cache of small integers,
// and creates the few objects that must live inside its region.
//
// Implemented by BaseMemoryManager (BaseMemoryManager.hpp) and its two
// concrete subclasses ProxyMemoryManager and XPath2MemoryManagerImpl.
#ifndef VINTREL_MEMORY_XPATH2MEMORYMANAGER_HPP
#define VINTREL_MEMORY_XPATH2MEMORYMANAGER_HPP

#include <cstdint>

#include <xercesc/framework/MemoryManager.hpp>

#include "utils/VintrelExport.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMNode;
XERCES_CPP_NAMESPACE_END

class StringPool;
class Collation;
class CollationHelper;
class VintrelNSResolver;
class VariableTypeStore;
class ATDecimalOrDerived;

class VINTREL_EXPORT XPath2MemoryManager : public xercesc::MemoryManager
{
public:
  virtual ~XPath2MemoryManager() {}

  // The manager in which exception objects are allocated: always the Xerces
  // global manager, so that an error outlives the region that raised it.
  virtual xercesc::MemoryManager *getExceptionMemoryManager() = 0;

  // A block of at least `numBytes` bytes; throws VintrelException (code 54)
  // when no memory can be had.
  virtual void *allocate(XMLSize_t numBytes) = 0;
  // Gives a block back; a null pointer does nothing.
  virtual void deallocate(void *p) = 0;

  // Frees every block and starts again with an empty region and a new pool.
  virtual void reset() = 0;

  // Interned copies that live as long as the region; callers never free them.
  virtual const XMLCh *getPooledString(const char *src) = 0;
  virtual const XMLCh *getPooledString(const XMLCh *src, unsigned int length) = 0;
  virtual const XMLCh *getPooledString(const XMLCh *src) = 0;

  // Objects created inside this region.
  virtual Collation *createCollation(CollationHelper *helper) = 0;
  virtual VintrelNSResolver *createNSResolver(xercesc::DOMNode *resolverNode) = 0;
  virtual VariableTypeStore *createVariableTypeStore() = 0;
  // The shared integer item for `value`, cached per manager. The cache holds
  // one reference of its own; the item must not be used after reset().
  virtual ATDecimalOrDerived *createInteger(int value) = 0;

  virtual void dumpStatistics() const = 0;
  virtual uint64_t getAllocatedObjectCount() const = 0;
  virtual uint64_t getTotalAllocatedMemory() const = 0;
  virtual const StringPool *getStringPool() const = 0;
};

#endif
