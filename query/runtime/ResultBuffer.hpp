// ResultBuffer: the handle on a ResultBufferImpl that hands out readers.
// A handle made for n reads gives n readers and then only null Results; the
// buffer lives until the handle and all its readers have let go.
#ifndef VINTREL_RUNTIME_RESULTBUFFER_HPP
#define VINTREL_RUNTIME_RESULTBUFFER_HPP

#include "runtime/ResultBufferImpl.hpp"

class ResultBuffer
{
public:
  // Consumes `result` into a buffer; a reader of a buffer shares its buffer.
  ResultBuffer(AdoptedResult result, unsigned int readCount = ResultBufferImpl::UNLIMITED_COUNT);
  ResultBuffer(const Item::Ptr &item, unsigned int readCount = ResultBufferImpl::UNLIMITED_COUNT);
  ResultBuffer(ResultBufferImpl *impl);

  bool isNull() const { return impl_.isNull(); }

  // The value's only item once the buffer has read all of it and it is one
  // item; null while unread, for other values and past the read allowance.
  Item::Ptr soleItem() const { return impl_.isNull() ? Item::Ptr() : impl_->soleItem(); }

  // A new reader, or a null Result once the read allowance is used up.
  Result createResult();

private:
  ResultBufferImpl::Ptr impl_;
};

// A reader of a buffer. It keeps the buffer alive while it lives.
class BufferedResult : public ResultImpl
{
public:
  BufferedResult(ResultBufferImpl *impl);

  Item::Ptr next(DynamicContext *context) override;
  // Shares this reader's buffer, allowing `readCount` more readers.
  ResultBufferImpl *toResultBuffer(unsigned int readCount) override;
  ResultBufferImpl *sharedBuffer() const override { return impl_.get(); }
  BufferedResult *bufferReader() override { return this; }
  // The buffer's value as plain numbers while this reader is at its start.
  bool plainDoubles(const FloatingPoint::PlainNumber *&numbers, size_t &count, DynamicContext *context) override
  {
    return pos_ == 0 && impl_->plainDoubles(numbers, count, context);
  }

  // The next item as next() reads it, borrowed from the buffer rather than
  // shared: it lives as long as the buffer, which this reader keeps alive.
  // An item already read costs no virtual call and no reference count, for
  // the loops that read a variable's value item by item.
  const Item *nextBorrowed(DynamicContext *context)
  {
    const Item *item;
    if(pos_ < impl_->size())
      item = pos_ == 0 ? impl_->first_.get() : impl_->more_[pos_ - 1].get();
    else
      item = impl_->item(pos_, context).get();
    if(item != 0) ++pos_;
    return item;
  }

private:
  ResultBufferImpl::Ptr impl_;
  unsigned int pos_;
};

#endif
