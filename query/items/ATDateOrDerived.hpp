// ATDateOrDerived: xs:date and the types derived from it.
#ifndef VINTREL_ITEMS_ATDATEORDERIVED_HPP
#define VINTREL_ITEMS_ATDATEORDERIVED_HPP

#include "items/DateOrTimeType.hpp"

// Lets callers read, compare and shift date values without knowing the class that stores them. The
// operations are const and hand their outcome back through the return value, so code sharing a
// date through Ptr does not see it change. Shifting a date gives another date, while subtractDate
// gives a duration.
class ATDateOrDerived : public DateOrTimeType
{
public:
  typedef RefCountPointer<const ATDateOrDerived> Ptr;

  // The operand is typed as a date, so the caller must settle both primitive types before
  // comparing.
  virtual int compare(const ATDateOrDerived::Ptr &other, const DynamicContext *context) const = 0;
  virtual RefCountPointer<const ATDecimalOrDerived> getYears(const DynamicContext *context) const = 0;
  virtual RefCountPointer<const ATDecimalOrDerived> getMonths(const DynamicContext *context) const = 0;
  virtual RefCountPointer<const ATDecimalOrDerived> getDays(const DynamicContext *context) const = 0;

  // Returns a reference, so a caller that may outlive this value must copy the pointer.
  virtual const RefCountPointer<const Timezone> &getTimezone() const = 0;
  virtual ATDateOrDerived::Ptr setTimezone(const RefCountPointer<const Timezone> &timezone,
                                           const DynamicContext *context) const = 0;
  virtual ATDateOrDerived::Ptr addTimezone(const RefCountPointer<const ATDurationOrDerived> &timezone,
                                           const DynamicContext *context) const = 0;
  // This and addDayTimeDuration take the same parameter type, so the signature does not tell the
  // two kinds of duration apart. The caller has to pick the method, for instance by
  // isYearMonthDuration.
  virtual ATDateOrDerived::Ptr addYearMonthDuration(const RefCountPointer<const ATDurationOrDerived> &yearMonth,
                                                    const DynamicContext *context) const = 0;
  virtual ATDateOrDerived::Ptr addDayTimeDuration(const RefCountPointer<const ATDurationOrDerived> &dayTime,
                                                  const DynamicContext *context) const = 0;
  virtual ATDateOrDerived::Ptr subtractYearMonthDuration(
    const RefCountPointer<const ATDurationOrDerived> &yearMonth, const DynamicContext *context) const = 0;
  virtual ATDateOrDerived::Ptr subtractDayTimeDuration(const RefCountPointer<const ATDurationOrDerived> &dayTime,
                                                       const DynamicContext *context) const = 0;
  virtual RefCountPointer<const ATDurationOrDerived> subtractDate(const ATDateOrDerived::Ptr &other,
                                                                  const DynamicContext *context) const = 0;

protected:
  ATDateOrDerived() {}
};

#endif
