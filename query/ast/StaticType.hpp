// StaticType, the compile-time type of an expression, at the path that
// programs built against the installed headers include. The class is
// declared with the items whose kinds it describes, in items/StaticType.hpp,
// so that node tests, node kinds and contexts that use it need nothing of the
// expression trees or the schema module.
#ifndef VINTREL_AST_STATICTYPE_HPP
#define VINTREL_AST_STATICTYPE_HPP

#include "items/StaticType.hpp"

#endif
