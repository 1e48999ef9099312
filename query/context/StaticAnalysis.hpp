// StaticAnalysis at the path that programs built against the installed headers
// include. Node kinds record their static analysis, so the class is declared
// with the items, in items/StaticAnalysis.hpp.
#ifndef VINTREL_CONTEXT_STATICANALYSIS_HPP
#define VINTREL_CONTEXT_STATICANALYSIS_HPP

#include "items/StaticAnalysis.hpp"

#endif
