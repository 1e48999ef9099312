// RefCountPointer is declared with ReferenceCounted.
#ifndef VINTREL_RUNTIME_REFCOUNTPOINTER_HPP
#define VINTREL_RUNTIME_REFCOUNTPOINTER_HPP

#include "runtime/ReferenceCounted.hpp"

#endif
