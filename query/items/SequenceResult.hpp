// SequenceResult: a result over a copy of a materialised sequence.
// LazySequenceResult: a result over a sequence that getResult() computes on
// the first request.
#ifndef VINTREL_ITEMS_SEQUENCERESULT_HPP
#define VINTREL_ITEMS_SEQUENCERESULT_HPP

#include "items/ResultImpl.hpp"
#include "items/Sequence.hpp"
#include "utils/VintrelExport.h"

class VINTREL_EXPORT SequenceResult : public ResultImpl
{
public:
  SequenceResult(const LocationInfo *location, const Sequence &seq);

  virtual Item::Ptr next(DynamicContext *context);
  // The whole sequence, whatever has been read.
  virtual Sequence toSequence(DynamicContext *context);

private:
  Sequence seq_;
  Sequence::const_iterator it_;
};

class VINTREL_EXPORT LazySequenceResult : public ResultImpl
{
public:
  virtual Item::Ptr next(DynamicContext *context);
  // The whole sequence, whatever has been read.
  virtual Sequence toSequence(DynamicContext *context);

  // Fills `toFill`; called at most once.
  virtual void getResult(Sequence &toFill, DynamicContext *context) const = 0;

protected:
  // `context` supplies the memory manager of the sequence.
  LazySequenceResult(const LocationInfo *location, DynamicContext *context);

private:
  void fill(DynamicContext *context);

  bool toInit_;
  Sequence seq_;
  Sequence::const_iterator it_;
};

#endif
