// FunctionNumber: fn:number. Here: the conversion of one atomic value to an
// xs:double, which XPath 1.0 compatible argument conversion shares.
#ifndef VINTREL_FUNCTIONS_FUNCTIONNUMBER_HPP
#define VINTREL_FUNCTIONS_FUNCTIONNUMBER_HPP

#include "items/Item.hpp"

class DynamicContext;
class LocationInfo;

class FunctionNumber
{
public:
  // The value cast to xs:double; NaN for a null item or a value that cannot
  // be cast.
  static Item::Ptr number(const Item::Ptr &item, DynamicContext *context, const LocationInfo *location);
};

#endif
