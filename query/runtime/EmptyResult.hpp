// EmptyResult at the path that programs built against the installed headers
// include. Every null Result stands on it, so it is declared with the items,
// in items/EmptyResult.hpp.
#ifndef VINTREL_RUNTIME_EMPTYRESULT_HPP
#define VINTREL_RUNTIME_EMPTYRESULT_HPP

#include "items/EmptyResult.hpp"

#endif
