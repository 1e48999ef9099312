// ASTVisitor, the walker the rewriting passes derive from, at the path that
// programs built against the installed headers include. The class is
// declared with the expression trees it walks, in ast/ASTVisitor.hpp, so that
// the node and function headers that use it need nothing of the passes.
#ifndef VINTREL_OPTIMIZER_ASTVISITOR_HPP
#define VINTREL_OPTIMIZER_ASTVISITOR_HPP

#include "ast/ASTVisitor.hpp"

#endif
