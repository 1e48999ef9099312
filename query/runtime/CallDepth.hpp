// CallDepth at the path that programs built against the installed headers
// include. A dynamic context holds one, so the class is declared with the
// items, in items/CallDepth.hpp; its functions are defined in
// runtime/CallDepth.cpp.
#ifndef VINTREL_RUNTIME_CALLDEPTH_HPP
#define VINTREL_RUNTIME_CALLDEPTH_HPP

#include "items/CallDepth.hpp"

#endif
