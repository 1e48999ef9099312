// FuncFactory at the path that programs built against the installed headers
// include. The class is declared with the function nodes it makes, in
// ast/FuncFactory.hpp.
#ifndef VINTREL_FUNCTIONS_FUNCFACTORY_HPP
#define VINTREL_FUNCTIONS_FUNCFACTORY_HPP

#include "ast/FuncFactory.hpp"

#endif
