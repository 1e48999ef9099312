// RegexStepLimit, the work limit of one regular-expression operation, at the
// path that programs built against the installed headers include. The
// struct is declared with the dynamic context that carries it, in
// items/RegexStepLimit.hpp.
#ifndef VINTREL_FUNCTIONS_REGEXSTEPLIMIT_HPP
#define VINTREL_FUNCTIONS_REGEXSTEPLIMIT_HPP

#include "items/RegexStepLimit.hpp"

#endif
