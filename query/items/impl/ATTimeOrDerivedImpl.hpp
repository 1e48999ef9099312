// ATTimeOrDerivedImpl: xs:time and the types derived from it. A value is the
// time of day on its own clock (an exact count of seconds, 0 <= s < 86400,
// not shifted by the timezone) and an optional timezone. Times are compared
// and subtracted as instants of 1972-12-31 in UTC (a time without a timezone
// read in the context's implicit timezone); arithmetic wraps at midnight.
#ifndef VINTREL_ITEMS_IMPL_ATTIMEORDERIVEDIMPL_HPP
#define VINTREL_ITEMS_IMPL_ATTIMEORDERIVEDIMPL_HPP

#include <m_apm.h>

#include "items/ATTimeOrDerived.hpp"
#include "items/impl/CalendarItem.hpp"

class ATTimeOrDerivedImpl : public SecondCountItem<ATTimeOrDerivedImpl, ATTimeOrDerived>
{
public:
  // Invalid text raises XPath2TypeCastException "Invalid representation of
  // time [err:FORG0001]"; a timezone beyond 14 hours the FODT0003 error of
  // Timezone. The context is not used.
  ATTimeOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value, const DynamicContext *context);

  // The reference instant of the text, the given offset standing in for a
  // missing timezone.
  static MAPM parseTime(const XMLCh *value, const MAPM &implicitTimezone);

  static const XMLCh *getPrimitiveName();
  static AtomicObjectType getTypeIndex();

  // A value of another primitive type raises IllegalArgumentException
  // [err:XPTY0004].
  virtual bool equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const;

  virtual RefCountPointer<const ATDecimalOrDerived> getHours(const DynamicContext *context) const;
  virtual RefCountPointer<const ATDecimalOrDerived> getMinutes(const DynamicContext *context) const;
  virtual RefCountPointer<const ATDecimalOrDerived> getSeconds(const DynamicContext *context) const;
  virtual ATTimeOrDerived::Ptr setTimezone(const Timezone::Ptr &timezone, const DynamicContext *context) const;
  virtual ATTimeOrDerived::Ptr addTimezone(const RefCountPointer<const ATDurationOrDerived> &timezone,
                                           const DynamicContext *context) const;
  virtual ATTimeOrDerived::Ptr addDayTimeDuration(const RefCountPointer<const ATDurationOrDerived> &dayTime,
                                                  const DynamicContext *context) const;
  virtual ATTimeOrDerived::Ptr subtractDayTimeDuration(const RefCountPointer<const ATDurationOrDerived> &dayTime,
                                                       const DynamicContext *context) const;
  virtual RefCountPointer<const ATDurationOrDerived> subtractTime(const ATTimeOrDerived::Ptr &other,
                                                                  const DynamicContext *context) const;

protected:
  virtual AnyAtomicType::Ptr castAsInternal(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                            const XMLCh *targetType, const DynamicContext *context) const;

private:
  friend class CalendarItem<ATTimeOrDerivedImpl, ATTimeOrDerived>;

  // A value of a second count and timezone, as the operations below make it.
  using SecondCountItem::SecondCountItem;

  void setTime(const XMLCh *value);
  ATTimeOrDerived::Ptr addDayTimeDuration(const MAPM &seconds, const DynamicContext *context) const;
  // The instant of the time of day on the reference day at the given offset
  // from UTC.
  MAPM instantAt(const MAPM &offset) const;
  // "hh:mm:ss[.s+]".
  void appendText(xercesc::XMLBuffer &buffer) const;
};

#endif
