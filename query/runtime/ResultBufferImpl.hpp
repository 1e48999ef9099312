// ResultBufferImpl: replays one lazy result to several readers. It pulls
// from the source only as far as the furthest reader has asked and keeps
// every item until it is deleted (by reference count).
// ResultBuffer (ResultBuffer.hpp) is the handle that hands out readers.
#ifndef VINTREL_RUNTIME_RESULTBUFFERIMPL_HPP
#define VINTREL_RUNTIME_RESULTBUFFERIMPL_HPP

#include <vector>

#include "runtime/ReferenceCounted.hpp"
#include "runtime/Result.hpp"

class BufferedResult;

class ResultBufferImpl : public ReferenceCounted
{
public:
  typedef RefCountPointer<ResultBufferImpl> Ptr;

  // Readers without limit.
  static const unsigned int UNLIMITED_COUNT;

  // Takes over `result`'s implementation; `result` becomes null.
  ResultBufferImpl(AdoptedResult result, unsigned int readCount);
  // A buffer holding one item.
  ResultBufferImpl(const Item::Ptr &item, unsigned int readCount);
  virtual ~ResultBufferImpl();

  // A new reader from the first item.
  Result createResult();

  unsigned int getMaxReadCount() const { return maxReadCount_; }
  unsigned int incrementReadCount() { return ++readCount_; }
  void increaseMaxReadCount(unsigned int n);

private:
  ResultBufferImpl(const ResultBufferImpl &);
  ResultBufferImpl &operator=(const ResultBufferImpl &);

  // The item at `index`, pulling from the source as needed; null past the end.
  Item::Ptr item(unsigned int index, DynamicContext *context);

  friend class BufferedResult;

  Result source_;
  std::vector<Item::Ptr> items_;
  unsigned int readCount_;
  unsigned int maxReadCount_;
};

#endif
