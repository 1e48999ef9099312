// Vintrel, the entry class of the query engine, at the path that programs
// include. The class is declared with the contexts, in context/Vintrel.hpp,
// because a static context answers its language as a Vintrel::Language.
#ifndef VINTREL_SIMPLEAPI_VINTREL_HPP
#define VINTREL_SIMPLEAPI_VINTREL_HPP

#include "items/Vintrel.hpp"

#endif
