// MessageListener: the receiver of lint warnings and trace output that a
// static context may hold (not owned by the context). The engine only calls
// it; what a listener does with the messages is its own affair.
#ifndef VINTREL_CONTEXT_MESSAGELISTENER_HPP
#define VINTREL_CONTEXT_MESSAGELISTENER_HPP

#include <xercesc/util/XercesDefs.hpp>

#include "utils/VintrelExport.h"

class DynamicContext;
class LocationInfo;
class Sequence;

class VINTREL_EXPORT MessageListener
{
public:
  virtual ~MessageListener() {}

  // A warning about the query at `location`.
  virtual void warning(const XMLCh *message, const LocationInfo *location) = 0;
  // The value fn:trace (or the timing extension) reports under `label`.
  virtual void trace(const XMLCh *label, const Sequence &sequence, const LocationInfo *location,
                     const DynamicContext *context) = 0;

protected:
  MessageListener() {}
  MessageListener(const MessageListener &) {}
  MessageListener &operator=(const MessageListener &) { return *this; }
};

#endif
