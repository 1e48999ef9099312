// DebugListener: told by the debug hooks of every evaluation in a debug
// parsed query: start and end around one evaluation, enter and exit around
// each piece of computation, error when an XQException surfaces. Every
// operation does nothing by default, except error, which passes the error on.
#ifndef VINTREL_DEBUG_DEBUGLISTENER_HPP
#define VINTREL_DEBUG_DEBUGLISTENER_HPP

#include "utils/VintrelExport.h"

class DynamicContext;
class StackFrame;
class XQException;

class VINTREL_EXPORT DebugListener
{
public:
  virtual ~DebugListener() {}

  virtual void start(const StackFrame *, const DynamicContext *) {}
  virtual void end(const StackFrame *, const DynamicContext *) {}
  virtual void enter(const StackFrame *, const DynamicContext *) {}
  virtual void exit(const StackFrame *, const DynamicContext *) {}
  // Throws the error on. Called by a hook while it handles the error, the
  // error is thrown again as the object it is, so that its class (an
  // interrupt, a timeout) survives; otherwise a copy is thrown.
  virtual void error(const XQException &error, const StackFrame *frame, const DynamicContext *context);
  virtual bool doLazyEvaluation() const { return true; }
  virtual bool doFocusOptimizations() const { return true; }
};

#endif
