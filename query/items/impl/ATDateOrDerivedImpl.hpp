// ATDateOrDerivedImpl: xs:date and the types derived from it. The value
// model is that of dateTime (ATDateTimeOrDerivedImpl.hpp): an exact second
// count (UTC with a timezone, wall clock without) and an optional timezone;
// a date is the midnight that starts its day in its own timezone, so its
// local count is always a whole number of days, and every operation keeps
// it so (timezone adjustment and dayTimeDuration arithmetic cut to the day).
#ifndef VINTREL_ITEMS_IMPL_ATDATEORDERIVEDIMPL_HPP
#define VINTREL_ITEMS_IMPL_ATDATEORDERIVEDIMPL_HPP

#include <m_apm.h>

#include "items/ATDateOrDerived.hpp"
#include "items/impl/CalendarItem.hpp"

class ATDateOrDerivedImpl : public DateFieldsItem<ATDateOrDerivedImpl, ATDateOrDerived>
{
public:
  // Invalid text raises XPath2TypeCastException "Invalid representation of
  // date [err:FORG0001]"; a timezone beyond 14 hours the FODT0003 error of
  // Timezone. The context is not used.
  ATDateOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value, const DynamicContext *context);

  // The normalised seconds of the text, the given offset standing in for a
  // missing timezone.
  static MAPM parseDate(const XMLCh *value, const MAPM &implicitTimezone);

  static const XMLCh *getPrimitiveName();
  static AtomicObjectType getTypeIndex();

  // A value of another primitive type raises IllegalArgumentException
  // [err:XPTY0004].
  virtual bool equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const;

  virtual ATDateOrDerived::Ptr setTimezone(const Timezone::Ptr &timezone, const DynamicContext *context) const;
  virtual ATDateOrDerived::Ptr addTimezone(const RefCountPointer<const ATDurationOrDerived> &timezone,
                                           const DynamicContext *context) const;
  virtual ATDateOrDerived::Ptr addYearMonthDuration(const RefCountPointer<const ATDurationOrDerived> &yearMonth,
                                                    const DynamicContext *context) const;
  virtual ATDateOrDerived::Ptr addDayTimeDuration(const RefCountPointer<const ATDurationOrDerived> &dayTime,
                                                  const DynamicContext *context) const;
  virtual ATDateOrDerived::Ptr subtractYearMonthDuration(const RefCountPointer<const ATDurationOrDerived> &yearMonth,
                                                         const DynamicContext *context) const;
  virtual ATDateOrDerived::Ptr subtractDayTimeDuration(const RefCountPointer<const ATDurationOrDerived> &dayTime,
                                                       const DynamicContext *context) const;
  virtual RefCountPointer<const ATDurationOrDerived> subtractDate(const ATDateOrDerived::Ptr &other,
                                                                  const DynamicContext *context) const;

protected:
  virtual AnyAtomicType::Ptr castAsInternal(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                            const XMLCh *targetType, const DynamicContext *context) const;

private:
  friend class CalendarItem<ATDateOrDerivedImpl, ATDateOrDerived>;

  // A value of a second count and timezone, as the operations below make it.
  using DateFieldsItem::DateFieldsItem;

  void setDate(const XMLCh *value);
  ATDateOrDerived::Ptr addMonths(const MAPM &months) const;
  ATDateOrDerived::Ptr addSeconds(const MAPM &seconds) const;
  // "[-]YYYY-MM-DD" of the local date.
  void appendText(xercesc::XMLBuffer &buffer) const;
};

#endif
