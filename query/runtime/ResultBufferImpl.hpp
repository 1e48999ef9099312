// ResultBufferImpl: replays one lazy result to several readers. It pulls
// from the source only as far as the furthest reader has asked and keeps
// every item until it is deleted (by reference count).
// ResultBuffer (ResultBuffer.hpp) is the handle that hands out readers.
#ifndef VINTREL_RUNTIME_RESULTBUFFERIMPL_HPP
#define VINTREL_RUNTIME_RESULTBUFFERIMPL_HPP

#include <vector>

#include "memory/SmallObjectPool.hpp"
#include "items/ReferenceCounted.hpp"
#include "items/Result.hpp"

class BufferedResult;

class ResultBufferImpl : public ReferenceCounted
{
public:
  typedef RefCountPointer<ResultBufferImpl> Ptr;

  // Readers without limit.
  static const unsigned int UNLIMITED_COUNT;

  // Takes over `result`'s implementation; `result` becomes null.
  ResultBufferImpl(AdoptedResult result, unsigned int readCount);
  // A buffer holding one item (null: none).
  ResultBufferImpl(const Item::Ptr &item, unsigned int readCount);
  virtual ~ResultBufferImpl();

  // A new reader from the first item.
  Result createResult();

  unsigned int getMaxReadCount() const { return maxReadCount_; }
  unsigned int incrementReadCount() { return ++readCount_; }
  void increaseMaxReadCount(unsigned int n);

  // The only item of the value when the source has been read to its end
  // and gave exactly one; null otherwise. Nothing is pulled for the answer,
  // so asking never evaluates (or raises) anything.
  Item::Ptr soleItem() const { return source_.isNull() && more_.empty() ? first_ : Item::Ptr(); }

  // The whole value as plain numbers (ResultImpl::plainDoubles), while
  // nothing has been read from the source and the source lends them.
  bool plainDoubles(const FloatingPoint::PlainNumber *&numbers, size_t &count, DynamicContext *context)
  {
    return first_.isNull() && !source_.isNull() && source_->plainDoubles(numbers, count, context);
  }

  // A buffer is made for every binding of a variable.
  VINTREL_SMALL_OBJECT_POOLED

private:
  ResultBufferImpl(const ResultBufferImpl &);
  ResultBufferImpl &operator=(const ResultBufferImpl &);

  // The item at `index`, pulling from the source as needed; null past the end.
  Item::Ptr item(unsigned int index, DynamicContext *context);

  friend class BufferedResult;

  // The number of items read so far.
  size_t size() const { return first_.isNull() ? 0 : 1 + more_.size(); }

  Result source_;
  // The items read: the first here, so that a buffer of one item (most
  // variables hold one) needs no further block, the others after it.
  Item::Ptr first_;
  std::vector<Item::Ptr> more_;
  unsigned int readCount_;
  unsigned int maxReadCount_;
};

#endif
