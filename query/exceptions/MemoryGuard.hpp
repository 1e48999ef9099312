// guardMemory: runs a part of a parse or an execution so that memory
// running out in it (the allocator's std::bad_alloc or Xerces-C's
// OutOfMemoryException, neither of them the engine's exception) reaches
// the caller as the engine's error "The query ran out of memory
// [err:VINTREL]". What the part made is released as its frames unwind, so
// the engine and its contexts can be used again afterwards.
#ifndef VINTREL_EXCEPTIONS_MEMORYGUARD_HPP
#define VINTREL_EXCEPTIONS_MEMORYGUARD_HPP

#include <new>

#include <xercesc/util/OutOfMemoryException.hpp>

#include "exceptions/ErrorTable.hpp"

class LocationInfo;

// Returns f(); raises at `where` (may be null) when it runs out of memory.
template <class F> auto guardMemory(F f, const LocationInfo *where) -> decltype(f())
{
  try {
    return f();
  }
  catch(const std::bad_alloc &) {
    VINTREL_RAISE(OutOfMemory, where);
  }
  catch(const xercesc::OutOfMemoryException &) {
    VINTREL_RAISE(OutOfMemory, where);
  }
}

#endif
