// ATGMonthDayOrDerived: xs:gMonthDay and the types derived from it.
#ifndef VINTREL_ITEMS_ATGMONTHDAYORDERIVED_HPP
#define VINTREL_ITEMS_ATGMONTHDAYORDERIVED_HPP

#include "items/DateOrTimeType.hpp"

// Abstract gMonthDay value offering comparison and a timezone change, with no getters for month or
// day declared here.
class ATGMonthDayOrDerived : public DateOrTimeType
{
public:
  typedef RefCountPointer<const ATGMonthDayOrDerived> Ptr;

  virtual int compare(const ATGMonthDayOrDerived::Ptr &other, const DynamicContext *context) const = 0;
  // The receiver is const, so the changed value exists only in the result.
  virtual ATGMonthDayOrDerived::Ptr setTimezone(const RefCountPointer<const Timezone> &timezone,
                                           const DynamicContext *context) const = 0;

protected:
  ATGMonthDayOrDerived() {}
};

#endif
