// StaticType, the compile-time type of an expression, at the path that
// programs built against the installed headers include. The class is
// declared with the sequence types it approximates, in schema/StaticType.hpp,
// so that node tests and contexts that use it need nothing of the expression
// trees.
#ifndef VINTREL_AST_STATICTYPE_HPP
#define VINTREL_AST_STATICTYPE_HPP

#include "schema/StaticType.hpp"

#endif
