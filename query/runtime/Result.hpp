// Result at the path that programs built against the installed headers
// include. Node kinds and contexts return their values through it, so it is
// declared with the items, in items/Result.hpp; its functions are defined in
// runtime/Result.cpp.
#ifndef VINTREL_RUNTIME_RESULT_HPP
#define VINTREL_RUNTIME_RESULT_HPP

#include "items/Result.hpp"

#endif
