// RefCountPointer is declared with ReferenceCounted.
#ifndef VINTREL_ITEMS_REFCOUNTPOINTER_HPP
#define VINTREL_ITEMS_REFCOUNTPOINTER_HPP

#include "items/ReferenceCounted.hpp"

#endif
