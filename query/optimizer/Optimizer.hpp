// Optimizer, the base of the passes over expression trees and queries, at the
// path that programs built against the installed headers include. The class
// is declared with the expression trees, in ast/Optimizer.hpp, so that the
// headers that use it need nothing of the passes.
#ifndef VINTREL_OPTIMIZER_OPTIMIZER_HPP
#define VINTREL_OPTIMIZER_OPTIMIZER_HPP

#include "ast/Optimizer.hpp"

#endif
