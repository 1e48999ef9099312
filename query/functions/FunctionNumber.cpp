#include "functions/FunctionNumber.hpp"

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATDoubleOrDerived.hpp"
#include "items/Numeric.hpp"

Item::Ptr FunctionNumber::number(const Item::Ptr &item, DynamicContext *context, const LocationInfo *)
{
  if(item.notNull() && item->isAtomicValue()) {
    try {
      return static_cast<const AnyAtomicType *>(item.get())->castAs(AnyAtomicType::DOUBLE, 0, 0, context);
    }
    catch(XPath2TypeCastException &) {
    }
  }
  return context->getItemFactory()->createDouble(Numeric::NaN_string, context);
}
