// XQFunction at the path that programs built against the installed headers
// include. The class is declared with the other expression nodes, in
// ast/XQFunction.hpp.
#ifndef VINTREL_FUNCTIONS_XQFUNCTION_HPP
#define VINTREL_FUNCTIONS_XQFUNCTION_HPP

#include "ast/XQFunction.hpp"

#endif
