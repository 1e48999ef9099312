// Vintrel at the path that the engine's own sources include. A static context
// answers its language as a Vintrel::Language, so the class is declared
// beside StaticContext, in items/Vintrel.hpp.
#ifndef VINTREL_CONTEXT_VINTREL_HPP
#define VINTREL_CONTEXT_VINTREL_HPP

#include "items/Vintrel.hpp"

#endif
