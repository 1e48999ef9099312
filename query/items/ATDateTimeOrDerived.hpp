// ATDateTimeOrDerived: xs:dateTime and the types derived from it.
#ifndef VINTREL_ITEMS_ATDATETIMEORDERIVED_HPP
#define VINTREL_ITEMS_ATDATETIMEORDERIVED_HPP

#include "items/DateOrTimeType.hpp"

// Gives dateTime values one abstract interface for reading components, comparing, changing the
// timezone and doing duration arithmetic. Each change is returned as another dateTime and the
// receiver stays const, so calls can be chained on the returned pointers. Subtracting two
// dateTimes leaves the type and yields a duration.
class ATDateTimeOrDerived : public DateOrTimeType
{
public:
  typedef RefCountPointer<const ATDateTimeOrDerived> Ptr;

  // XQuery compares instants, not written components: 13:00:00+01:00 equals 12:00:00Z on the same
  // day. A value without a timezone takes the implicit one of the dynamic context.
  virtual int compare(const ATDateTimeOrDerived::Ptr &other, const DynamicContext *context) const = 0;
  virtual RefCountPointer<const ATDecimalOrDerived> getYears(const DynamicContext *context) const = 0;
  virtual RefCountPointer<const ATDecimalOrDerived> getMonths(const DynamicContext *context) const = 0;
  virtual RefCountPointer<const ATDecimalOrDerived> getDays(const DynamicContext *context) const = 0;
  virtual RefCountPointer<const ATDecimalOrDerived> getHours(const DynamicContext *context) const = 0;
  virtual RefCountPointer<const ATDecimalOrDerived> getMinutes(const DynamicContext *context) const = 0;
  virtual RefCountPointer<const ATDecimalOrDerived> getSeconds(const DynamicContext *context) const = 0;
  virtual const RefCountPointer<const Timezone> &getTimezone() const = 0;
  virtual ATDateTimeOrDerived::Ptr setTimezone(const RefCountPointer<const Timezone> &timezone,
                                           const DynamicContext *context) const = 0;
  // Takes the offset as a duration, where setTimezone takes a ready Timezone object.
  virtual ATDateTimeOrDerived::Ptr addTimezone(const RefCountPointer<const ATDurationOrDerived> &timezone,
                                           const DynamicContext *context) const = 0;
  virtual ATDateTimeOrDerived::Ptr addYearMonthDuration(const RefCountPointer<const ATDurationOrDerived> &yearMonth,
                                                    const DynamicContext *context) const = 0;
  virtual ATDateTimeOrDerived::Ptr addDayTimeDuration(const RefCountPointer<const ATDurationOrDerived> &dayTime,
                                                  const DynamicContext *context) const = 0;
  virtual ATDateTimeOrDerived::Ptr subtractYearMonthDuration(
    const RefCountPointer<const ATDurationOrDerived> &yearMonth, const DynamicContext *context) const = 0;
  virtual ATDateTimeOrDerived::Ptr subtractDayTimeDuration(const RefCountPointer<const ATDurationOrDerived> &dayTime,
                                                       const DynamicContext *context) const = 0;
  // The difference comes in two forms because months have no fixed number of days. From 2001-02-01
  // to 2001-03-01 it is P28D as a day-time duration but P1M as a year-month one, so neither result
  // can stand in for the other.
  virtual RefCountPointer<const ATDurationOrDerived> subtractDateTimeAsDayTimeDuration(
    const ATDateTimeOrDerived::Ptr &other, const DynamicContext *context) const = 0;
  virtual RefCountPointer<const ATDurationOrDerived> subtractDateTimeAsYearMonthDuration(
    const ATDateTimeOrDerived::Ptr &other, const DynamicContext *context) const = 0;

protected:
  ATDateTimeOrDerived() {}
};

#endif
