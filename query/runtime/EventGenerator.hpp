// EventGenerator, ASTNodeEventGenerator and GenerateEventsResult at the path
// that programs built against the installed headers include. Node kinds and
// contexts name them, so they are declared with the items, in
// items/EventGenerator.hpp.
#ifndef VINTREL_RUNTIME_EVENTGENERATOR_HPP
#define VINTREL_RUNTIME_EVENTGENERATOR_HPP

#include "items/EventGenerator.hpp"

#endif
