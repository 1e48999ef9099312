// StringPool: the hash table of interned XMLCh strings that every
// BaseMemoryManager owns. Interned strings live as long as the pool's
// manager; strings longer than MAX_INTERNED_LENGTH code units are copied but
// never interned.
#ifndef VINTREL_MEMORY_STRINGPOOL_HPP
#define VINTREL_MEMORY_STRINGPOOL_HPP

#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/util/XercesDefs.hpp>

class StringPool
{
public:
  // Longest string (in code units) that is interned.
  static const unsigned int MAX_INTERNED_LENGTH = 100;
  // Number of buckets of a new pool.
  static const unsigned int INITIAL_MODULUS = 233;

  // Adopts nothing; every block comes from `mm`, which must outlive the pool.
  StringPool(xercesc::MemoryManager *mm);
  ~StringPool();

  const XMLCh *getPooledString(const XMLCh *src);
  // Only the first `length` code units of `src` count.
  const XMLCh *getPooledString(const XMLCh *src, unsigned int length);
  // `src` is UTF-8.
  const XMLCh *getPooledString(const char *src);

  unsigned int getCount() const { return count_; }
  unsigned int getHits() const { return hits_; }
  unsigned int getMisses() const { return misses_; }
  unsigned int getTooBig() const { return tooBig_; }
  unsigned int getModulus() const { return modulus_; }

  void dumpStatistics() const;

private:
  struct Bucket
  {
    Bucket(const XMLCh *v, unsigned int len, unsigned int hash, Bucket *n)
      : value(v), length(len), hashValue(hash), next(n) {}

    const XMLCh *value;
    unsigned int length;
    unsigned int hashValue;
    Bucket *next;
  };

  StringPool(const StringPool &);
  StringPool &operator=(const StringPool &);

  static unsigned int hash(const XMLCh *v, unsigned int length);
  const XMLCh *replicate(const XMLCh *v, unsigned int length) const;
  // Looks `src` (of hash `h`) up; when it is new, interns `copy` if given
  // (adopting it), or a fresh copy of `src` otherwise.
  const XMLCh *intern(const XMLCh *src, unsigned int length, unsigned int h, XMLCh *copy);
  void resize();

  // The strings last pooled for terminated sources, by the sources'
  // addresses: callers pass the same constants and names again and again.
  // A source buffer may be reused for another text, so that a hit counts
  // only when the pooled string still reads the same.
  struct Recent
  {
    const XMLCh *source;
    const XMLCh *value;
  };
  static const unsigned int RECENT = 64;
  static unsigned int recentSlot(const XMLCh *source);

  Recent recent_[RECENT] = {};
  xercesc::MemoryManager *memoryManager_;
  Bucket **bucketList_;
  unsigned int modulus_;
  unsigned int count_;
  unsigned int hits_;
  unsigned int misses_;
  unsigned int tooBig_;
};

#endif
