// FunctionString: fn:string. Here: the conversion of one atomic value to an
// xs:string, which XPath 1.0 compatible argument conversion shares.
#ifndef VINTREL_FUNCTIONS_FUNCTIONSTRING_HPP
#define VINTREL_FUNCTIONS_FUNCTIONSTRING_HPP

#include "items/Item.hpp"

class DynamicContext;

class FunctionString
{
public:
  // A new xs:string of the item's lexical form; the zero-length string for
  // a null item.
  static Item::Ptr string_item(const Item::Ptr &item, DynamicContext *context);
};

#endif
