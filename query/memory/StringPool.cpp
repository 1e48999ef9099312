// The string pool: a chained hash table of interned strings, grown to
// 2n+1 buckets at three-quarters load. Entries are never removed; they
// disappear with the pool's memory manager.
#include "memory/StringPool.hpp"

#include <cstdint>
#include <iostream>
#include <new>

#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

// Gives equal strings of up to 100 code units one shared copy. The public overloads settle null,
// empty and over-long input themselves, then pass text, length and hash to intern, which finds the
// matching bucket or adds one, calling resize first when the table is full enough. Terminated
// XMLCh text first tries a small cache keyed by source address. Lookups update counters, cache and
// chains without locking, so calls on one pool must not overlap.
XERCES_CPP_NAMESPACE_USE

StringPool::StringPool(MemoryManager *mm)
  : memoryManager_(mm), bucketList_(0), modulus_(INITIAL_MODULUS),
    count_(0), hits_(0), misses_(0), tooBig_(0)
{
  bucketList_ = static_cast<Bucket **>(mm->allocate(modulus_ * sizeof(Bucket *)));
  for(unsigned int i = 0; i < modulus_; ++i) bucketList_[i] = 0;
}

// Frees the table and the interned strings. Over-long copies hang on no bucket, so they stay with
// the manager.
StringPool::~StringPool()
{
  for(unsigned int i = 0; i < modulus_; ++i) {
    Bucket *b = bucketList_[i];
    while(b != 0) {
      Bucket *next = b->next;
      memoryManager_->deallocate(const_cast<XMLCh *>(b->value));
      b->~Bucket();
      memoryManager_->deallocate(b);
      b = next;
    }
  }
  memoryManager_->deallocate(bucketList_);
}

// Each step is h * 38 + (h >> 24) + unit, wrapping at the width of unsigned int. "ab" gives 97,
// then 97 * 38 + 98 = 3784, which is bucket 56 of 233.
unsigned int StringPool::hash(const XMLCh *v, unsigned int length)
{
  unsigned int h = 0;
  for(const XMLCh *end = v + length; v != end; ++v)
    h = h + (h * 37 + (h >> 24) + static_cast<unsigned int>(*v));
  return h;
}

const XMLCh *StringPool::replicate(const XMLCh *v, unsigned int length) const
{
  XMLCh *copy = static_cast<XMLCh *>(memoryManager_->allocate((length + 1) * sizeof(XMLCh)));
  for(unsigned int i = 0; i < length; ++i) copy[i] = v[i];
  copy[length] = 0;
  return copy;
}

unsigned int StringPool::recentSlot(const XMLCh *source)
{
  uintptr_t a = reinterpret_cast<uintptr_t>(source);
  // The mask works as a modulo because RECENT is a power of two. Address 4096 gives 512 ^ 8 = 520,
  // and 520 & 63 is slot 8.
  return static_cast<unsigned int>((a >> 3) ^ (a >> 9)) & (RECENT - 1);
}

const XMLCh *StringPool::getPooledString(const XMLCh *src)
{
  if(src == 0) return 0;
  if(*src == 0) return XMLUni::fgZeroLenString;

  Recent &recent = recent_[recentSlot(src)];
  // An unused slot holds a null source, which cannot match because null has already returned.
  if(recent.source == src) {
    // The pooled string itself, or a source that still reads as it.
    const XMLCh *a = recent.value, *b = src;
    if(a != b)
      while(*a != 0 && *a == *b) ++a, ++b;
    // The units are equal here only if both texts ended together or the two pointers are the same.
    if(*a == *b) {
      ++hits_;
      return recent.value;
    }
  }

  // Measure and hash in one pass; the hash is only needed up to the limit.
  unsigned int h = 0;
  // This must stay the same formula as hash(), or one text pooled through two overloads would get
  // two entries. A text of exactly 100 units stops on its terminator and is interned; with 101, *p
  // is not zero and the text is only copied.
  const XMLCh *p = src;
  for(const XMLCh *limit = src + MAX_INTERNED_LENGTH; *p != 0 && p != limit; ++p)
    h = h + (h * 37 + (h >> 24) + static_cast<unsigned int>(*p));
  if(*p != 0) {
    ++tooBig_;
    return replicate(src, static_cast<unsigned int>(XMLString::stringLen(src)));
  }
  const XMLCh *value = intern(src, static_cast<unsigned int>(p - src), h, 0);
  recent.source = src;
  recent.value = value;
  return value;
}

const XMLCh *StringPool::getPooledString(const XMLCh *src, unsigned int length)
{
  if(src == 0) return 0;
  if(length == 0) return XMLUni::fgZeroLenString;
  if(length > MAX_INTERNED_LENGTH) {
    ++tooBig_;
    return replicate(src, length);
  }
  return intern(src, length, hash(src, length), 0);
}

const XMLCh *StringPool::getPooledString(const char *src)
{
  if(src == 0) return 0;
  if(*src == 0) return XMLUni::fgZeroLenString;

  // Short ASCII text (the texts of numbers, say) is widened unit by unit:
  // making a UTF-8 transcoder costs far more than the rest of its pooling.
  XMLCh wide[MAX_INTERNED_LENGTH];
  unsigned int units = 0;
  for(; units < MAX_INTERNED_LENGTH && src[units] != 0 && static_cast<unsigned char>(src[units]) < 0x80; ++units)
    wide[units] = static_cast<unsigned char>(src[units]);
  // A stop at a non-ASCII byte or at the length limit fails this test, and the whole source is
  // transcoded from its start.
  if(src[units] == 0) return intern(wide, units, hash(wide, units), 0);

  TranscodeFromStr transcoded(reinterpret_cast<const XMLByte *>(src), XMLString::stringLen(src),
                              "UTF-8", memoryManager_);
  unsigned int length = static_cast<unsigned int>(transcoded.length());
  XMLCh *text = transcoded.adopt();
  if(length > MAX_INTERNED_LENGTH) {
    ++tooBig_;
    return text;
  }
  if(length == 0) {
    memoryManager_->deallocate(text);
    return XMLUni::fgZeroLenString;
  }
  // The transcoded buffer is both key and copy: intern keeps it when the text is new and frees it
  // on a hit, so only the returned pointer may be used afterwards.
  return intern(text, length, hash(text, length), text);
}

namespace {

bool sameUnits(const XMLCh *a, const XMLCh *b, unsigned int length)
{
  for(const XMLCh *end = a + length; a != end; ++a, ++b)
    if(*a != *b) return false;
  return true;
}

} // namespace

const XMLCh *StringPool::intern(const XMLCh *src, unsigned int length, unsigned int h, XMLCh *copy)
{
  unsigned int index = h % modulus_;

  for(Bucket *b = bucketList_[index]; b != 0; b = b->next) {
    if(b->hashValue == h && b->length == length && sameUnits(b->value, src, length)) {
      ++hits_;
      if(copy != 0) memoryManager_->deallocate(copy);
      return b->value;
    }
  }

  ++misses_;
  // With 233 buckets the limit is 174 entries, so the 175th new string first grows the table to
  // 467. The index depends on the modulus and must be taken again.
  if(count_ >= modulus_ * 3 / 4) {
    resize();
    index = h % modulus_;
  }

  const XMLCh *value = copy;
  if(value == 0) value = replicate(src, length);
  void *mem;
  try {
    mem = memoryManager_->allocate(sizeof(Bucket));
  }
  catch(...) {
    // The copy is ours (replicated) or adopted: it must not leak.
    memoryManager_->deallocate(const_cast<XMLCh *>(value));
    throw;
  }
  bucketList_[index] = new(mem) Bucket(value, length, h, bucketList_[index]);
  ++count_;
  return value;
}

void StringPool::resize()
{
  unsigned int newModulus = modulus_ * 2 + 1;
  // Allocating before any relinking leaves the old table whole if this throws. Buckets are then
  // moved, not copied, so pointers already handed out stay valid.
  Bucket **newList = static_cast<Bucket **>(memoryManager_->allocate(newModulus * sizeof(Bucket *)));
  for(unsigned int i = 0; i < newModulus; ++i) newList[i] = 0;

  for(unsigned int i = 0; i < modulus_; ++i) {
    Bucket *b = bucketList_[i];
    while(b != 0) {
      Bucket *next = b->next;
      unsigned int index = b->hashValue % newModulus;
      b->next = newList[index];
      newList[index] = b;
      b = next;
    }
  }

  memoryManager_->deallocate(bucketList_);
  bucketList_ = newList;
  modulus_ = newModulus;
}

void StringPool::dumpStatistics() const
{
  unsigned int empty = 0, longest = 0;
  for(unsigned int i = 0; i < modulus_; ++i) {
    unsigned int chain = 0;
    for(Bucket *b = bucketList_[i]; b != 0; b = b->next) ++chain;
    if(chain == 0) ++empty;
    if(chain > longest) longest = chain;
  }

  std::cout << "\tStringPool count:         " << count_ << std::endl;
  std::cout << "\tStringPool hits:          " << hits_ << std::endl;
  std::cout << "\tStringPool misses:        " << misses_ << std::endl;
  std::cout << "\tStringPool too big:       " << tooBig_ << std::endl;
  std::cout << "\tStringPool modulo:        " << modulus_ << std::endl;
  std::cout << "\tStringPool empty buckets: " << empty << std::endl;
  std::cout << "\tStringPool max buckets:   " << longest << std::endl;
}
