// CallDepth: the run-time call depth and the stack-space check.
#include "items/CallDepth.hpp"

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "items/DynamicContext.hpp"
#include "exceptions/ErrorTable.hpp"

thread_local unsigned int CallDepth::depth_ = 0;

namespace {

// The lowest address this thread's stack may safely reach: its end plus a
// margin for the deepest stretch of frames between two checks (an eighth
// of the stack, at least 256 KiB, at most half of it). Found once per
// thread; zero when the system does not say, which turns the check off.
uintptr_t stackFloor()
{
  static thread_local uintptr_t floor = 1;
  if(floor != 1) return floor;
  floor = 0;
  pthread_attr_t attr;
  if(pthread_getattr_np(pthread_self(), &attr) != 0) return floor;
  void *addr = 0;
  size_t size = 0;
  if(pthread_attr_getstack(&attr, &addr, &size) == 0 && addr != 0) {
    size_t margin = size / 8;
    if(margin < 256 * 1024) margin = 256 * 1024;
    // A small stack keeps at least half of itself for the evaluation.
    if(margin > size / 2) margin = size / 2;
    floor = reinterpret_cast<uintptr_t>(addr) + margin;
  }
  pthread_attr_destroy(&attr);
  return floor;
}

}

void CallDepth::checkStack(const LocationInfo *where)
{
  char here;
  const uintptr_t floor = stackFloor();
  if(floor != 0 && reinterpret_cast<uintptr_t>(&here) < floor) VINTREL_RAISE(CallsTooDeep, where);
}

CallDepth::CallDepth(const DynamicContext *context, const LocationInfo *where)
{
  if(depth_ >= context->getCallDepthLimit()) VINTREL_RAISE(CallsTooDeep, where);
  checkStack(where);
  ++depth_;
}
