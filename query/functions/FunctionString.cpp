#include "functions/FunctionString.hpp"

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "items/ATStringOrDerived.hpp"

Item::Ptr FunctionString::string_item(const Item::Ptr &item, DynamicContext *context)
{
  static const XMLCh empty[] = {0};
  if(item.isNull()) return context->getItemFactory()->createString(empty, context);
  return context->getItemFactory()->createString(item->asString(context), context);
}
