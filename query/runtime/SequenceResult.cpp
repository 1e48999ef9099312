// Results over materialised sequences, given or computed on first request.
#include "items/SequenceResult.hpp"

#include "items/DynamicContext.hpp"
#include "memory/XPath2MemoryManager.hpp"

// Hands out a stored sequence item by item through an iterator, or whole. The lazy kind starts
// with an empty sequence. Its next() and toSequence() both go through fill(), which calls
// getResult() the first time only.
SequenceResult::SequenceResult(const LocationInfo *location, const Sequence &seq)
  : ResultImpl(location), seq_(seq)
{
  it_ = seq_.begin();
}

Item::Ptr SequenceResult::next(DynamicContext *)
{
  if(it_ == seq_.end()) return 0;
  return *it_++;
}

Sequence SequenceResult::toSequence(DynamicContext *)
{
  return seq_;
}

LazySequenceResult::LazySequenceResult(const LocationInfo *location, DynamicContext *context)
  : ResultImpl(location), toInit_(true), seq_(context->getMemoryManager())
{
  it_ = seq_.begin();
}

void LazySequenceResult::fill(DynamicContext *context)
{
  if(toInit_) {
    toInit_ = false;
    getResult(seq_, context);
    // getResult() may have moved the storage of seq_ while adding items, which invalidates the
    // iterator set in the constructor.
    it_ = seq_.begin();
  }
}

Item::Ptr LazySequenceResult::next(DynamicContext *context)
{
  fill(context);
  if(it_ == seq_.end()) return 0;
  return *it_++;
}

Sequence LazySequenceResult::toSequence(DynamicContext *context)
{
  fill(context);
  return seq_;
}
