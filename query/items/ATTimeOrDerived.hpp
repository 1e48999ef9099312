// ATTimeOrDerived: xs:time and the types derived from it.
#ifndef VINTREL_ITEMS_ATTIMEORDERIVED_HPP
#define VINTREL_ITEMS_ATTIMEORDERIVED_HPP

#include "items/DateOrTimeType.hpp"

// Lets callers read, compare and shift times of day through const operations that return their
// result. With no date part, it declares neither year, month and day getters nor year-month
// arithmetic. Subtracting two times gives a duration instead of a time.
class ATTimeOrDerived : public DateOrTimeType
{
public:
  typedef RefCountPointer<const ATTimeOrDerived> Ptr;

  virtual int compare(const ATTimeOrDerived::Ptr &other, const DynamicContext *context) const = 0;
  virtual RefCountPointer<const ATDecimalOrDerived> getHours(const DynamicContext *context) const = 0;
  virtual RefCountPointer<const ATDecimalOrDerived> getMinutes(const DynamicContext *context) const = 0;
  virtual RefCountPointer<const ATDecimalOrDerived> getSeconds(const DynamicContext *context) const = 0;
  // Returns a reference; copy the pointer if it must outlive this value.
  virtual const RefCountPointer<const Timezone> &getTimezone() const = 0;
  virtual ATTimeOrDerived::Ptr setTimezone(const RefCountPointer<const Timezone> &timezone,
                                           const DynamicContext *context) const = 0;
  virtual ATTimeOrDerived::Ptr addTimezone(const RefCountPointer<const ATDurationOrDerived> &timezone,
                                           const DynamicContext *context) const = 0;
  // XQuery keeps the result within one day: 23:30:00 plus PT1H is 00:30:00, and the passing of
  // midnight is not reported.
  virtual ATTimeOrDerived::Ptr addDayTimeDuration(const RefCountPointer<const ATDurationOrDerived> &dayTime,
                                                  const DynamicContext *context) const = 0;
  virtual ATTimeOrDerived::Ptr subtractDayTimeDuration(const RefCountPointer<const ATDurationOrDerived> &dayTime,
                                                       const DynamicContext *context) const = 0;
  // The result is signed: 10:00:00 minus 11:00:00 in the same timezone is -PT1H.
  virtual RefCountPointer<const ATDurationOrDerived> subtractTime(const ATTimeOrDerived::Ptr &other,
                                                                  const DynamicContext *context) const = 0;

protected:
  ATTimeOrDerived() {}
};

#endif
