// RegexStepLimit at the path that programs built against the installed
// headers include. A dynamic context holds one, so the limit is declared
// beside DynamicContext, in items/RegexStepLimit.hpp.
#ifndef VINTREL_CONTEXT_REGEXSTEPLIMIT_HPP
#define VINTREL_CONTEXT_REGEXSTEPLIMIT_HPP

#include "items/RegexStepLimit.hpp"

#endif
