// DynamicContext at the path that programs built against the installed
// headers include. Item kinds build their values through the dynamic
// context, so the interface is declared with the items, in
// items/DynamicContext.hpp; its implementations stay in context/impl.
#ifndef VINTREL_CONTEXT_DYNAMICCONTEXT_HPP
#define VINTREL_CONTEXT_DYNAMICCONTEXT_HPP

#include "items/DynamicContext.hpp"

#endif
