// SequenceBuilder: the result of the items built.
#include "events/SequenceBuilder.hpp"

Result SequenceBuilder::getResult() const
{
  const Sequence items = getSequence();
  if(items.getLength() == 1) return Result(items.first());
  return Result(items);
}
