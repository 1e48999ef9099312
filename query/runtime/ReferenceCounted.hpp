// ReferenceCounted and RefCountPointer at the path that programs built
// against the installed headers include. Items are shared through them, so
// they are declared with the items, in items/ReferenceCounted.hpp.
#ifndef VINTREL_RUNTIME_REFERENCECOUNTED_HPP
#define VINTREL_RUNTIME_REFERENCECOUNTED_HPP

#include "items/ReferenceCounted.hpp"

#endif
