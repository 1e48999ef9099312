// Constants of the item base class.
#include "items/Item.hpp"

const XMLCh Item::gVintrel[] = u"Vintrel";
