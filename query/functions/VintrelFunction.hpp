// VintrelFunction at the path that programs built against the installed headers
// include. The class is declared with the other expression nodes, in
// ast/VintrelFunction.hpp.
#ifndef VINTREL_FUNCTIONS_VINTRELFUNCTION_HPP
#define VINTREL_FUNCTIONS_VINTRELFUNCTION_HPP

#include "ast/VintrelFunction.hpp"

#endif
