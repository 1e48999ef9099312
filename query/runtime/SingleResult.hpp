// SingleResult: a result of at most one item, computed on the first request
// by getSingleResult().
#ifndef VINTREL_RUNTIME_SINGLERESULT_HPP
#define VINTREL_RUNTIME_SINGLERESULT_HPP

#include "items/ResultImpl.hpp"

class SingleResult : public ResultImpl
{
public:
  virtual Item::Ptr nextOrTail(Result &tail, DynamicContext *context);

  // The item; null for the empty sequence.
  virtual Item::Ptr getSingleResult(DynamicContext *context) const = 0;

protected:
  SingleResult(const LocationInfo *location) : ResultImpl(location) {}
};

#endif
