// ItemFactory at the path that programs built against the installed headers
// include. Item kinds build their values through it, so the interface is
// declared with the items, in items/ItemFactory.hpp; ItemFactoryImpl stays
// in context/impl.
#ifndef VINTREL_CONTEXT_ITEMFACTORY_HPP
#define VINTREL_CONTEXT_ITEMFACTORY_HPP

#include "items/ItemFactory.hpp"

#endif
