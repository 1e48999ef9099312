// StaticAnalysis, what static typing knows about one expression, at the path
// that programs built against the installed headers include. The class is
// declared with the contexts whose parts it records, in
// context/StaticAnalysis.hpp, so that variable stores and lazy results that
// use it need nothing of the expression trees.
#ifndef VINTREL_AST_STATICANALYSIS_HPP
#define VINTREL_AST_STATICANALYSIS_HPP

#include "context/StaticAnalysis.hpp"

#endif
