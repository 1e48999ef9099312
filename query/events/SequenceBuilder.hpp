// SequenceBuilder: an event handler that turns the events it receives back
// into items. The document models implement it (each builds its own kind of
// node); a dynamic context hands out the one for its model through
// createSequenceBuilder, and the caller deletes it.

#ifndef SEQUENCEBUILDER_HPP
#define SEQUENCEBUILDER_HPP

#include <xercesc/util/XMemory.hpp>

#include "events/EventHandler.hpp"
#include "runtime/Result.hpp"
#include "runtime/Sequence.hpp"
#include "utils/VintrelExport.h"

class VINTREL_EXPORT SequenceBuilder : public EventHandler, public xercesc::XMemory
{
public:
  // The items built from the events received so far.
  virtual Sequence getSequence() const = 0;
  // The same as a result: a single item (a constructed node, mostly) is
  // answered as itself, without copying the sequence.
  virtual Result getResult() const;
};

#endif
