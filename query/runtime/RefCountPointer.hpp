// RefCountPointer at the path that programs built against the installed
// headers include. Items are held through it, so it is declared with the
// items, in items/RefCountPointer.hpp.
#ifndef VINTREL_RUNTIME_REFCOUNTPOINTER_HPP
#define VINTREL_RUNTIME_REFCOUNTPOINTER_HPP

#include "items/RefCountPointer.hpp"

#endif
