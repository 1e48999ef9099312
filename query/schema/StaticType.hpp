// StaticType at the path that programs built against the installed headers
// include. Node kinds, contexts and static analysis all describe values by
// it, so the class is declared with the items, in items/StaticType.hpp.
#ifndef VINTREL_SCHEMA_STATICTYPE_HPP
#define VINTREL_SCHEMA_STATICTYPE_HPP

#include "items/StaticType.hpp"

#endif
