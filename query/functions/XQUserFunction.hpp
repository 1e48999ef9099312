// XQUserFunction at the path that programs built against the installed headers
// include. The class is declared with the other expression nodes, in
// ast/XQUserFunction.hpp.
#ifndef VINTREL_FUNCTIONS_XQUSERFUNCTION_HPP
#define VINTREL_FUNCTIONS_XQUSERFUNCTION_HPP

#include "ast/XQUserFunction.hpp"

#endif
