// BaseMemoryManager: the region bookkeeping shared by the engine's memory
// managers. Every block is preceded by a MemList header that links it into a
// doubly linked list of live blocks (newest at the head), so that the whole
// region is released in one pass. Subclasses supply only the raw allocation
// (ProxyMemoryManager.hpp, XPath2MemoryManagerImpl.hpp).
#ifndef VINTREL_MEMORY_BASEMEMORYMANAGER_HPP
#define VINTREL_MEMORY_BASEMEMORYMANAGER_HPP

#include "memory/XPath2MemoryManager.hpp"

XERCES_CPP_NAMESPACE_BEGIN
template <class TVal, class THasher> class RefHashTableOf;
XERCES_CPP_NAMESPACE_END

class BaseMemoryManager : public XPath2MemoryManager
{
public:
  virtual ~BaseMemoryManager();

  virtual xercesc::MemoryManager *getExceptionMemoryManager();
  virtual void *allocate(XMLSize_t numBytes);
  virtual void deallocate(void *p);
  virtual void reset();

  virtual const XMLCh *getPooledString(const char *src);
  virtual const XMLCh *getPooledString(const XMLCh *src, unsigned int length);
  virtual const XMLCh *getPooledString(const XMLCh *src);

  virtual Collation *createCollation(CollationHelper *helper);
  virtual VintrelNSResolver *createNSResolver(xercesc::DOMNode *resolverNode);
  virtual VariableTypeStore *createVariableTypeStore();
  virtual ATDecimalOrDerived *createInteger(int value);

  virtual void dumpStatistics() const;
  virtual uint64_t getAllocatedObjectCount() const;
  virtual uint64_t getTotalAllocatedMemory() const;
  virtual const StringPool *getStringPool() const;

  // The header in front of every block handed out.
  struct MemList
  {
    MemList *prev; // older block, null for the oldest
    MemList *next; // newer block, null for currentBlock
    uint64_t size; // bytes asked for, header excluded
  };

protected:
  BaseMemoryManager();

  // Starts an empty region with a new string pool and no integer cache.
  virtual void initialise();
  // Frees the integer cache and every block; leaves the counters alone.
  // Only reset() and the concrete managers' destructors call it.
  virtual void releaseAll();
  // Deletes the cached integers and the cache (items/BaseMemoryManagerIntegers.cpp).
  void releaseIntegerCache();
  virtual void *internal_allocate(size_t size) = 0;
  virtual void internal_deallocate(void *p) = 0;

  struct IntegerHasher;
  typedef xercesc::RefHashTableOf<ATDecimalOrDerived, IntegerHasher> IntegerCache;

  MemList *currentBlock;
  uint64_t objectsAllocated;
  uint64_t totalMemoryAllocated;
  StringPool *stringPool;
  IntegerCache *integerCache;

private:
  BaseMemoryManager(const BaseMemoryManager &);
  BaseMemoryManager &operator=(const BaseMemoryManager &);
};

#endif
