// EventGenerator, ASTNodeEventGenerator and GenerateEventsResult at the path
// that programs built against the installed headers include. Nodes, closures
// and contexts hand deferred event generation around as results, so the
// classes are declared with the results and the items, in
// items/EventGenerator.hpp.
#ifndef VINTREL_EVENTS_EVENTGENERATOR_HPP
#define VINTREL_EVENTS_EVENTGENERATOR_HPP

#include "items/EventGenerator.hpp"

#endif
