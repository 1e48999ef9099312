// ItemResult: a result over one stored item (null: the empty sequence).
#ifndef VINTREL_RUNTIME_ITEMRESULT_HPP
#define VINTREL_RUNTIME_ITEMRESULT_HPP

#include "items/ResultImpl.hpp"

class ItemResult : public ResultImpl
{
public:
  ItemResult(const Item::Ptr &item) : ResultImpl(0), item_(item) {}

  virtual Item::Ptr nextOrTail(Result &tail, DynamicContext *context);
  // A buffer of the item itself, with nothing left to read.
  virtual ResultBufferImpl *toResultBuffer(unsigned int readCount);

private:
  Item::Ptr item_;
};

#endif
