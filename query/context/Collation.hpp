// Collation at the path that programs built against the installed headers
// include. String values and sequences compare through it, so the interface
// is declared with the items, in items/Collation.hpp; CollationImpl stays in
// context/.
#ifndef VINTREL_CONTEXT_COLLATION_HPP
#define VINTREL_CONTEXT_COLLATION_HPP

#include "items/Collation.hpp"

#endif
