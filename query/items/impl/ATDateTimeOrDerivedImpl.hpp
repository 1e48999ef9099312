// ATDateTimeOrDerivedImpl: xs:dateTime and the types derived from it.
//
// A value is an exact count of seconds since 0001-01-01T00:00:00
// (CalendarSupport.hpp) and an optional timezone: with a timezone the count
// is the UTC instant, without one it is the wall-clock time itself. The
// fields a value shows (year ... seconds) are those of its local count, the
// count plus the timezone's offset. Comparison reads a value without a
// timezone in the context's implicit timezone.
#ifndef VINTREL_ITEMS_IMPL_ATDATETIMEORDERIVEDIMPL_HPP
#define VINTREL_ITEMS_IMPL_ATDATETIMEORDERIVEDIMPL_HPP

#include <m_apm.h>

#include "items/ATDateTimeOrDerived.hpp"
#include "items/impl/CalendarItem.hpp"

class ATDateTimeOrDerivedImpl : public DateFieldsItem<ATDateTimeOrDerivedImpl, ATDateTimeOrDerived>
{
public:
  // Invalid text raises XPath2TypeCastException "Invalid representation of
  // dateTime [err:FORG0001]"; a timezone beyond 14 hours the FODT0003 error
  // of Timezone. The context is not used.
  ATDateTimeOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                          const DynamicContext *context);

  // The normalised seconds of the text: its UTC instant, the given offset
  // standing in for a missing timezone.
  static MAPM parseDateTime(const XMLCh *value, const MAPM &implicitTimezone);
  // A second count plus a number of months: the months are added to the
  // calendar fields, the day is cut to the end of a shorter month, and the
  // time of day stays.
  static MAPM addYearMonthDuration(const MAPM &seconds, const MAPM &months);

  static const XMLCh *getPrimitiveName();
  static AtomicObjectType getTypeIndex();

  // A value of another primitive type raises IllegalArgumentException
  // [err:XPTY0004].
  virtual bool equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const;

  virtual RefCountPointer<const ATDecimalOrDerived> getHours(const DynamicContext *context) const;
  virtual RefCountPointer<const ATDecimalOrDerived> getMinutes(const DynamicContext *context) const;
  virtual RefCountPointer<const ATDecimalOrDerived> getSeconds(const DynamicContext *context) const;
  virtual ATDateTimeOrDerived::Ptr setTimezone(const Timezone::Ptr &timezone, const DynamicContext *context) const;
  virtual ATDateTimeOrDerived::Ptr addTimezone(const RefCountPointer<const ATDurationOrDerived> &timezone,
                                               const DynamicContext *context) const;
  virtual ATDateTimeOrDerived::Ptr addYearMonthDuration(const RefCountPointer<const ATDurationOrDerived> &yearMonth,
                                                        const DynamicContext *context) const;
  virtual ATDateTimeOrDerived::Ptr addDayTimeDuration(const RefCountPointer<const ATDurationOrDerived> &dayTime,
                                                      const DynamicContext *context) const;
  virtual ATDateTimeOrDerived::Ptr subtractYearMonthDuration(
    const RefCountPointer<const ATDurationOrDerived> &yearMonth, const DynamicContext *context) const;
  virtual ATDateTimeOrDerived::Ptr subtractDayTimeDuration(
    const RefCountPointer<const ATDurationOrDerived> &dayTime, const DynamicContext *context) const;
  virtual RefCountPointer<const ATDurationOrDerived> subtractDateTimeAsDayTimeDuration(
    const ATDateTimeOrDerived::Ptr &other, const DynamicContext *context) const;
  // The whole months from the other value to this one (negative when this
  // one is earlier), by the month-end rule of addYearMonthDuration.
  virtual RefCountPointer<const ATDurationOrDerived> subtractDateTimeAsYearMonthDuration(
    const ATDateTimeOrDerived::Ptr &other, const DynamicContext *context) const;

protected:
  virtual AnyAtomicType::Ptr castAsInternal(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                            const XMLCh *targetType, const DynamicContext *context) const;

private:
  friend class CalendarItem<ATDateTimeOrDerivedImpl, ATDateTimeOrDerived>;

  // A value of a second count and timezone, as the operations below make it.
  using DateFieldsItem::DateFieldsItem;

  void setDateTime(const XMLCh *value);
  ATDateTimeOrDerived::Ptr addYearMonthDuration(const MAPM &months, const DynamicContext *context) const;
  ATDateTimeOrDerived::Ptr addDayTimeDuration(const MAPM &seconds, const DynamicContext *context) const;
  // "[-]YYYY-MM-DDThh:mm:ss[.s+]" of the local count.
  void appendText(xercesc::XMLBuffer &buffer) const;
};

#endif
