// StaticAnalysis, what static typing knows about one expression, at the path
// that programs built against the installed headers include. The class is
// declared with the items and the context interfaces whose parts it records,
// in items/StaticAnalysis.hpp, so that node kinds, variable stores and lazy
// results that use it need nothing of the expression trees.
#ifndef VINTREL_AST_STATICANALYSIS_HPP
#define VINTREL_AST_STATICANALYSIS_HPP

#include "items/StaticAnalysis.hpp"

#endif
