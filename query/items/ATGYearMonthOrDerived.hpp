// ATGYearMonthOrDerived: xs:gYearMonth and the types derived from it.
#ifndef VINTREL_ITEMS_ATGYEARMONTHORDERIVED_HPP
#define VINTREL_ITEMS_ATGYEARMONTHORDERIVED_HPP

#include "items/DateOrTimeType.hpp"

// Abstract gYearMonth value offering comparison and a timezone change, with no getters for year or
// month declared here.
class ATGYearMonthOrDerived : public DateOrTimeType
{
public:
  typedef RefCountPointer<const ATGYearMonthOrDerived> Ptr;

  virtual int compare(const ATGYearMonthOrDerived::Ptr &other, const DynamicContext *context) const = 0;
  // Returns the changed value; ignoring the result leaves the caller with the old timezone.
  virtual ATGYearMonthOrDerived::Ptr setTimezone(const RefCountPointer<const Timezone> &timezone,
                                           const DynamicContext *context) const = 0;

protected:
  ATGYearMonthOrDerived() {}
};

#endif
