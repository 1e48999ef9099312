// ATGMonthOrDerived: xs:gMonth and the types derived from it.
#ifndef VINTREL_ITEMS_ATGMONTHORDERIVED_HPP
#define VINTREL_ITEMS_ATGMONTHORDERIVED_HPP

#include "items/DateOrTimeType.hpp"

// Abstract gMonth value offering comparison and a timezone change, with no duration arithmetic
// declared here.
class ATGMonthOrDerived : public DateOrTimeType
{
public:
  typedef RefCountPointer<const ATGMonthOrDerived> Ptr;

  // The operand is a gMonth too, so callers settle both types before the call.
  virtual int compare(const ATGMonthOrDerived::Ptr &other, const DynamicContext *context) const = 0;
  virtual ATGMonthOrDerived::Ptr setTimezone(const RefCountPointer<const Timezone> &timezone,
                                           const DynamicContext *context) const = 0;

protected:
  ATGMonthOrDerived() {}
};

#endif
