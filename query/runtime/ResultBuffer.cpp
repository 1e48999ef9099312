// Result buffers: one lazy source replayed to several readers.
#include "runtime/ResultBuffer.hpp"

#include <climits>

// Replays one lazy source to several readers, each of which keeps its own position. A reader asks
// the shared buffer for an index, and the buffer pulls from the source until that item is stored
// or the source ends. The handle counts the readers it gives and lets go of the buffer with the
// last one allowed.
const unsigned int ResultBufferImpl::UNLIMITED_COUNT = UINT_MAX;

// --- ResultBufferImpl ---------------------------------------------------------

ResultBufferImpl::ResultBufferImpl(AdoptedResult result, unsigned int readCount)
  : source_(result), readCount_(0), maxReadCount_(readCount)
{
}

ResultBufferImpl::ResultBufferImpl(const Item::Ptr &item, unsigned int readCount)
  : source_(0), first_(item), readCount_(0), maxReadCount_(readCount)
{
}

ResultBufferImpl::~ResultBufferImpl()
{
}

Result ResultBufferImpl::createResult()
{
  return new BufferedResult(this);
}

void ResultBufferImpl::increaseMaxReadCount(unsigned int n)
{
  // The unlimited mark is UINT_MAX, so adding to it would wrap: UINT_MAX + 2 gives 1.
  if(maxReadCount_ == UNLIMITED_COUNT || n == UNLIMITED_COUNT) maxReadCount_ = UNLIMITED_COUNT;
  else maxReadCount_ += n;
}

Item::Ptr ResultBufferImpl::item(unsigned int index, DynamicContext *context)
{
  // A source that throws stays in place: a later read asks it again.
  while(!source_.isNull() && index >= size()) {
    Item::Ptr next = source_->next(context);
    if(next.isNull())
      source_ = Result(0);
    else if(first_.isNull())
      first_ = next;
    else
      more_.push_back(next);
  }
  // The first item is null in an empty buffer.
  if(index == 0) return first_;
  // more_ starts with the second item, so index 3 reads more_[2].
  return index - 1 < more_.size() ? more_[index - 1] : 0;
}

// --- ResultBuffer -------------------------------------------------------------

ResultBuffer::ResultBuffer(AdoptedResult result, unsigned int readCount)
  : impl_(const_cast<Result &>(result)->toResultBuffer(readCount))
{
}

ResultBuffer::ResultBuffer(const Item::Ptr &item, unsigned int readCount)
  : impl_(new ResultBufferImpl(item, readCount))
{
}

ResultBuffer::ResultBuffer(ResultBufferImpl *impl) : impl_(impl)
{
}

Result ResultBuffer::createResult()
{
  if(impl_.isNull()) return 0;
  // Made before impl_ can be cleared: the reader's own reference then keeps the buffer alive. With
  // two reads allowed, the second call counts to 2 and clears impl_, and the third returns null.
  Result reader = impl_->createResult();
  if(impl_->getMaxReadCount() != ResultBufferImpl::UNLIMITED_COUNT &&
     impl_->incrementReadCount() >= impl_->getMaxReadCount())
    impl_ = 0;
  return reader;
}

// --- BufferedResult -----------------------------------------------------------

BufferedResult::BufferedResult(ResultBufferImpl *impl) : ResultImpl(0), impl_(impl), pos_(0)
{
}

Item::Ptr BufferedResult::next(DynamicContext *context)
{
  Item::Ptr item = impl_->item(pos_, context);
  // The position stays put at the end, so later calls return null again.
  if(item.notNull()) ++pos_;
  return item;
}

ResultBufferImpl *BufferedResult::toResultBuffer(unsigned int readCount)
{
  impl_->increaseMaxReadCount(readCount);
  return impl_.get();
}
