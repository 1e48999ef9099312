// The integer cache of a memory manager's region: small integers that the
// engine makes often are made once per region. It holds items, so it is
// defined with them rather than with the region bookkeeping of
// memory/BaseMemoryManager.cpp.
#include "memory/BaseMemoryManager.hpp"

#include <cstdint>
#include <new>

#include <xercesc/util/RefHashTableOf.hpp>

#include "items/ATDecimalOrDerived.hpp"
#include "items/impl/ATDecimalOrDerivedImpl.hpp"

XERCES_CPP_NAMESPACE_USE

// Integer keys are stored in the key pointer itself.
struct BaseMemoryManager::IntegerHasher
{
  XMLSize_t getHashVal(const void *key, XMLSize_t mod) const
  {
    return static_cast<XMLSize_t>(reinterpret_cast<uintptr_t>(key)) % mod;
  }
  bool equals(const void *const key1, const void *const key2) const { return key1 == key2; }
};

ATDecimalOrDerived *BaseMemoryManager::createInteger(int value)
{
  if(integerCache == 0) integerCache = new(this) IntegerCache(53, true, this);

  void *key = reinterpret_cast<void *>(static_cast<intptr_t>(value));
  ATDecimalOrDerived *cached = integerCache->get(key);
  if(cached != 0) return cached;

  cached = new ATDecimalOrDerivedImpl(value);
  // The cache's own reference: users never bring the count back to 0.
  cached->incrementRefCount();
  integerCache->put(key, cached);
  return cached;
}

void BaseMemoryManager::releaseIntegerCache()
{
  if(integerCache != 0) {
    // Deletes every cached integer, whatever its count, and the buckets.
    integerCache->removeAll();
    delete integerCache;
    integerCache = 0;
  }
}
