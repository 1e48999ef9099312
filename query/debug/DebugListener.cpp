// DebugListener: the default error handling.
#include "debug/DebugListener.hpp"

#include <exception>

#include "exceptions/XQException.hpp"

void DebugListener::error(const XQException &error, const StackFrame *, const DynamicContext *)
{
  // The hooks report an error from inside their handler: when the error in
  // flight is this one, throw it again unchanged.
  if(std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    }
    catch(const XQException &inFlight) {
      if(&inFlight == &error) throw;
    }
    catch(...) {
    }
  }
  throw XQException(error);
}
