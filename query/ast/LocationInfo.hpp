// LocationInfo, the query position of an expression or an error, at the path
// that programs built against the installed headers include. The class is
// declared with the exceptions that carry a position, in
// exceptions/LocationInfo.hpp, so that results and types that keep one need
// nothing of the expression trees.
#ifndef VINTREL_AST_LOCATIONINFO_HPP
#define VINTREL_AST_LOCATIONINFO_HPP

#include "exceptions/LocationInfo.hpp"

#endif
