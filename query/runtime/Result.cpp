// Result and the base ResultImpl: ownership moves between Results, and the
// default next() follows tail calls in a loop so that chains of results that
// hand over to one another run in constant stack depth.
#include "items/Result.hpp"

#include "items/DynamicContext.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "runtime/ItemResult.hpp"
#include "runtime/ResultBuffer.hpp"
#include "items/Sequence.hpp"
#include "items/SequenceResult.hpp"
#include "runtime/SingleResult.hpp"

// --- Result ---------------------------------------------------------------

Result::Result(ResultImpl *impl) : impl_(impl)
{
  if(impl_ != 0) {
    Result *owner = impl_->getResultPointer();
    if(owner != 0) owner->impl_ = 0;
    impl_->setResultPointer(this);
  }
}

Result::Result(const Item::Ptr &item) : impl_(new ItemResult(item))
{
  impl_->setResultPointer(this);
}

Result::Result(const Sequence &seq) : impl_(new SequenceResult(0, seq))
{
  impl_->setResultPointer(this);
}

Result::Result(const Result &o) : impl_(o.impl_)
{
  o.impl_ = 0;
  if(impl_ != 0) impl_->setResultPointer(this);
}

Result &Result::operator=(const Result &o)
{
  if(o.impl_ != impl_) {
    ResultImpl *old = impl_;
    impl_ = o.impl_;
    o.impl_ = 0;
    if(impl_ != 0) impl_->setResultPointer(this);
    delete old;
  }
  return *this;
}

Result::~Result()
{
  delete impl_;
}

EmptyResult *Result::getEmpty()
{
  return &empty_;
}

// --- ResultImpl -------------------------------------------------------------

ResultImpl::ResultImpl(const LocationInfo *location) : resultPointer_(0)
{
  setLocationInfo(location);
}

Item::Ptr ResultImpl::next(DynamicContext *context)
{
  Result *owner = resultPointer_;
  Item::Ptr item;
  // Each tail call replaces the owner's implementation; loop until an item
  // comes or the owner is left null.
  while(item.isNull() && !owner->isNull())
    item = owner->get()->nextOrTail(*owner, context);
  return item;
}

Item::Ptr ResultImpl::nextOrTail(Result &tail, DynamicContext *context)
{
  Item::Ptr item = next(context);
  if(item.isNull()) tail = Result(0);
  return item;
}

Sequence ResultImpl::toSequence(DynamicContext *context)
{
  Result me(this);
  Sequence seq(context->getMemoryManager());
  Item::Ptr item;
  while((item = me->next(context)).notNull())
    seq.addItem(item);
  return seq;
}

long long ResultImpl::count(DynamicContext *context)
{
  Result me(this);
  long long n = 0;
  while(me->next(context).notNull()) ++n;
  return n;
}

long long ResultImpl::skip(long long n, DynamicContext *context)
{
  // Pulled through the owner: a tail call replaces (and deletes) this
  // result on the way.
  Result *owner = resultPointer_;
  long long dropped = 0;
  if(owner == 0) {
    while(dropped < n && next(context).notNull()) ++dropped;
    return dropped;
  }
  while(dropped < n && !owner->isNull() && (*owner)->next(context).notNull()) ++dropped;
  return dropped;
}

Item::Ptr ResultImpl::last(DynamicContext *context)
{
  Result me(this);
  Item::Ptr last;
  for(Item::Ptr item = me->next(context); item.notNull(); item = me->next(context)) last = item;
  return last;
}

ResultBufferImpl *ResultImpl::toResultBuffer(unsigned int readCount)
{
  Result me(this);
  return new ResultBufferImpl(me, readCount);
}

// --- EmptyResult ------------------------------------------------------------

Item::Ptr EmptyResult::next(DynamicContext *)
{
  return 0;
}

Sequence EmptyResult::toSequence(DynamicContext *context)
{
  return Sequence(context->getMemoryManager());
}

ResultBufferImpl *EmptyResult::toResultBuffer(unsigned int readCount)
{
  return new ResultBufferImpl(Result(0), readCount);
}

// --- ItemResult and SingleResult ----------------------------------------------

Item::Ptr ItemResult::nextOrTail(Result &tail, DynamicContext *)
{
  Item::Ptr item = item_;
  tail = Result(0); // deletes this
  return item;
}

ResultBufferImpl *ItemResult::toResultBuffer(unsigned int readCount)
{
  return new ResultBufferImpl(item_, readCount);
}

Item::Ptr SingleResult::nextOrTail(Result &tail, DynamicContext *context)
{
  Item::Ptr item = getSingleResult(context);
  tail = Result(0); // deletes this
  return item;
}
