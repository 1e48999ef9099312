// ConstantFoldingFunction at the path that programs built against the installed headers
// include. The class is declared with the other expression nodes, in
// ast/ConstantFoldingFunction.hpp.
#ifndef VINTREL_FUNCTIONS_CONSTANTFOLDINGFUNCTION_HPP
#define VINTREL_FUNCTIONS_CONSTANTFOLDINGFUNCTION_HPP

#include "ast/ConstantFoldingFunction.hpp"

#endif
