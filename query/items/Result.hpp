// Result: the owning handle on a lazy result (ResultImpl). A null Result is
// the empty sequence; its operations go to the shared Result::empty_.
//
// Copying or assigning a Result MOVES the implementation: the source, though
// passed as a constant reference, becomes null. A Result can therefore be
// read only once; ResultBuffer (runtime/ResultBuffer.hpp) replays one to
// several readers.
#ifndef VINTREL_ITEMS_RESULT_HPP
#define VINTREL_ITEMS_RESULT_HPP

#include "items/Item.hpp"
#include "items/EmptyResult.hpp"
#include "utils/VintrelExport.h"

class Sequence;
class Result;

// How a signature takes a Result: the callee adopts its implementation (any
// copy moves it), so the caller's Result is null afterwards. Every parameter
// that takes a Result is spelled this way.
typedef const Result &AdoptedResult;

class VINTREL_EXPORT Result
{
public:
  // Adopts `impl`, taking it from any Result that owned it.
  Result(ResultImpl *impl = 0);
  // A result over one item; a null item is the empty sequence.
  Result(const Item::Ptr &item);
  // A result over a copy of `seq`.
  Result(const Sequence &seq);
  // Takes o's implementation; o becomes null.
  Result(const Result &o);
  // Takes o's implementation and deletes the one held before.
  Result &operator=(const Result &o);
  ~Result();

  bool isNull() const { return impl_ == 0; }

  // The implementation, or the shared empty result when null.
  ResultImpl *get() { return impl_ != 0 ? impl_ : getEmpty(); }
  const ResultImpl *get() const { return impl_ != 0 ? impl_ : getEmpty(); }
  ResultImpl *operator->() { return get(); }
  const ResultImpl *operator->() const { return get(); }

  static EmptyResult *getEmpty();

private:
  mutable ResultImpl *impl_;

  static EmptyResult empty_;
};

#endif
