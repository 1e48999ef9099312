// StaticContext at the path that programs built against the installed headers
// include. Item kinds build and describe values through the contexts, so the
// interface is declared with the items, in items/StaticContext.hpp; its
// implementations stay in context/impl.
#ifndef VINTREL_CONTEXT_STATICCONTEXT_HPP
#define VINTREL_CONTEXT_STATICCONTEXT_HPP

#include "items/StaticContext.hpp"

#endif
