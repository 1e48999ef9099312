// Sequence at the path that programs built against the installed headers
// include. Node kinds and contexts return materialised values as sequences,
// so the class is declared with the items, in items/Sequence.hpp; its
// functions are defined in runtime/Sequence.cpp.
#ifndef VINTREL_RUNTIME_SEQUENCE_HPP
#define VINTREL_RUNTIME_SEQUENCE_HPP

#include "items/Sequence.hpp"

#endif
