// EmptyResult: the empty sequence. Its operations never consume it, so the
// shared instance behind every null Result stays usable.
#ifndef VINTREL_ITEMS_EMPTYRESULT_HPP
#define VINTREL_ITEMS_EMPTYRESULT_HPP

#include "items/ResultImpl.hpp"
#include "utils/VintrelExport.h"

class VINTREL_EXPORT EmptyResult : public ResultImpl
{
public:
  EmptyResult(const LocationInfo *location) : ResultImpl(location) {}

  virtual Item::Ptr next(DynamicContext *context);
  virtual Sequence toSequence(DynamicContext *context);
  virtual ResultBufferImpl *toResultBuffer(unsigned int readCount);
};

#endif
