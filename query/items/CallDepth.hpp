// CallDepth: the nesting of function and template calls whose bodies are
// being evaluated on this thread's native stack. A recursive query chooses
// its own depth, so a call deeper than the context's limit, or one that
// finds the thread's stack nearly used up (whatever the limit says; frames
// differ in size between builds), stops with a dynamic error
// "Function or template calls are nested too deeply [err:VINTREL]" at the
// call instead of overflowing the stack. Calls in tail position replace
// their caller and do not nest.
#ifndef VINTREL_ITEMS_CALLDEPTH_HPP
#define VINTREL_ITEMS_CALLDEPTH_HPP

#include "utils/VintrelExport.h"

class DynamicContext;
class LocationInfo;

class VINTREL_EXPORT CallDepth
{
public:
  // The limit a context has unless it is given another.
  static const unsigned int DEFAULT_LIMIT = 100000;

  // One level deeper for the guard's lifetime; raises at `where` (may be
  // null) beyond the limit of `context`, or when the stack is short.
  CallDepth(const DynamicContext *context, const LocationInfo *where);
  ~CallDepth() { --depth_; }

  static unsigned int current() { return depth_; }

  // Raises the error at `where` when less than a safe margin of the
  // thread's stack is left; for other recursive walks of run-time values.
  static void checkStack(const LocationInfo *where);

private:
  CallDepth(const CallDepth &);
  CallDepth &operator=(const CallDepth &);

  static thread_local unsigned int depth_;
};

#endif
