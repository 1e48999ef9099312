// The library's load-time objects that are private to the library. They are
// all defined in LibraryGlobals.cpp, in the order in which they must be
// built; they are destroyed in the reverse order at unload.
#ifndef VINTREL_CONTEXT_LIBRARYGLOBALS_HPP
#define VINTREL_CONTEXT_LIBRARYGLOBALS_HPP

#include "context/CollationImpl.hpp"

// The codepoint collation that every new static context wraps in a
// collation of its own memory manager and makes its default.
extern CodepointCollation gCodepointCollation;

#endif
