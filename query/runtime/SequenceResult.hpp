// SequenceResult and LazySequenceResult at the path that programs built
// against the installed headers include. The static context's header gives
// them, so they are declared with the items, in items/SequenceResult.hpp;
// their functions are defined in runtime/SequenceResult.cpp.
#ifndef VINTREL_RUNTIME_SEQUENCERESULT_HPP
#define VINTREL_RUNTIME_SEQUENCERESULT_HPP

#include "items/SequenceResult.hpp"

#endif
