// ResultImpl: the base of every lazy result. A result produces its items one
// at a time through next(), or through nextOrTail(), which may instead hand
// the rest of the sequence over to another result (a tail call). Each default
// is written in terms of the other, so a subclass overrides at least one.
//
// A ResultImpl is allocated with new (from the small-object pool, as every
// step and operator makes and drops results by the thousand) and owned by
// exactly one Result (Result.hpp), whose address it keeps as a
// back-pointer.
#ifndef VINTREL_ITEMS_RESULTIMPL_HPP
#define VINTREL_ITEMS_RESULTIMPL_HPP

#include "exceptions/LocationInfo.hpp"
#include "items/Item.hpp"
#include "memory/SmallObjectPool.hpp"
#include "utils/VintrelExport.h"

#include <cstddef>

class BufferedResult;
class DynamicContext;
class Result;
class ResultBufferImpl;
class Sequence;
namespace FloatingPoint {
struct PlainNumber;
}

class VINTREL_EXPORT ResultImpl : public LocationInfo
{
public:
  virtual ~ResultImpl() {}

  VINTREL_SMALL_OBJECT_POOLED

  // The next item, null at the end. The default drives nextOrTail() in a
  // loop, following tail calls; it needs an owning Result.
  virtual Item::Ptr next(DynamicContext *context);

  // Returns an item; or sets `tail` to a null Result and returns null (the
  // end); or sets `tail` to the Result that produces the rest and returns
  // null (a tail call). Assigning to `tail` deletes this result: nothing of
  // it may be touched afterwards.
  virtual Item::Ptr nextOrTail(Result &tail, DynamicContext *context);

  // Sets `slot` to the next item, null at the end: what `slot = next()`
  // does. A result that makes a new item per node may instead renew the
  // item in `slot` in place when `slot` is its only holder, for a reader
  // that keeps one item at a time (a for clause's variable).
  virtual void nextInto(Item::Ptr &slot, DynamicContext *context) { slot = next(context); }

  // The whole (remaining) sequence. The default consumes this result: its
  // owning Result becomes null.
  virtual Sequence toSequence(DynamicContext *context);

  // The number of items left, read to the end. The default consumes this
  // result as toSequence does; a result that can count without making its
  // items says so by overriding.
  virtual long long count(DynamicContext *context);

  // Drops up to `n` items without handing them out; returns how many were
  // dropped (fewer than `n` only at the end). The default pulls them; a
  // result that can step over items without making them overrides.
  virtual long long skip(long long n, DynamicContext *context);

  // The last of the items left (null when none is), read to the end. The
  // default pulls them all; a result that knows its last item overrides.
  virtual Item::Ptr last(DynamicContext *context);

  // A new buffer over this result (adopted by the buffer; the owning Result
  // becomes null). The caller holds the buffer by reference count.
  virtual ResultBufferImpl *toResultBuffer(unsigned int readCount);

  // The buffer this result reads, when it is a reader of a buffer that
  // others share (its whole value, whatever this reader has read); null
  // otherwise. Reads nothing.
  virtual ResultBufferImpl *sharedBuffer() const { return 0; }

  // This result as a reader of a buffer, when it is one (its items can
  // then be borrowed, see BufferedResult::nextBorrowed); null otherwise.
  virtual BufferedResult *bufferReader() { return 0; }

  // The items this result has still to give, lent as plain numbers when
  // each is an xs:double that the result holds as one
  // (FloatingPoint::PlainNumber) and none has been made: true with
  // `numbers` and `count` set, the numbers living until this result next
  // gives an item or is deleted. Nothing is taken: next() still gives the
  // same items. False otherwise (the default). Asking may evaluate what
  // next() would and raise its errors; a reader that needs only the values
  // (the aggregate functions) asks before it reads.
  virtual bool plainDoubles(const FloatingPoint::PlainNumber *&numbers, size_t &count, DynamicContext *context)
  {
    (void)numbers;
    (void)count;
    (void)context;
    return false;
  }

  // Whether every node this result has still to give comes once and after
  // every node before it in document order, so that a reader that removes
  // duplicates or sorts need not compare them. False (the default) when
  // the result cannot tell before it gives them. Asking may read what
  // next() would read first and raise its errors.
  virtual bool distinctInOrder(DynamicContext *context)
  {
    (void)context;
    return false;
  }

  Result *getResultPointer() const { return resultPointer_; }
  void setResultPointer(Result *p) { resultPointer_ = p; }

protected:
  // Copies `location` when it is not null.
  ResultImpl(const LocationInfo *location);

private:
  ResultImpl(const ResultImpl &);
  ResultImpl &operator=(const ResultImpl &);

  Result *resultPointer_;
};

#endif
