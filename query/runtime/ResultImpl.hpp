// ResultImpl at the path that programs built against the installed headers
// include. Node kinds and contexts return lazy results, so the base is
// declared with the items, in items/ResultImpl.hpp.
#ifndef VINTREL_RUNTIME_RESULTIMPL_HPP
#define VINTREL_RUNTIME_RESULTIMPL_HPP

#include "items/ResultImpl.hpp"

#endif
