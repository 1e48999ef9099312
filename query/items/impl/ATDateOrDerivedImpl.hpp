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
#include "items/Timezone.hpp"

class ATDateOrDerivedImpl : public ATDateOrDerived
{
public:
  // Invalid text raises XPath2TypeCastException "Invalid representation of
  // date [err:FORG0001]"; a timezone beyond 14 hours the FODT0003 error of
  // Timezone. The context is not used.
  ATDateOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value, const DynamicContext *context);

  // The normalised seconds of the text, the given offset standing in for a
  // missing timezone.
  static MAPM parseDate(const XMLCh *value, const MAPM &implicitTimezone);

  virtual void *getInterface(const XMLCh *name) const;
  virtual const XMLCh *getPrimitiveTypeName() const;
  static const XMLCh *getPrimitiveName();
  static AtomicObjectType getTypeIndex();
  virtual const XMLCh *getTypeName() const;
  virtual const XMLCh *getTypeURI() const;
  virtual AtomicObjectType getPrimitiveTypeIndex() const;
  virtual const XMLCh *asString(const DynamicContext *context) const;
  virtual bool equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const;
  virtual bool hasTimezone() const;

  virtual int compare(const ATDateOrDerived::Ptr &other, const DynamicContext *context) const;
  virtual RefCountPointer<const ATDecimalOrDerived> getYears(const DynamicContext *context) const;
  virtual RefCountPointer<const ATDecimalOrDerived> getMonths(const DynamicContext *context) const;
  virtual RefCountPointer<const ATDecimalOrDerived> getDays(const DynamicContext *context) const;
  virtual const Timezone::Ptr &getTimezone() const;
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
  ATDateOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const MAPM &seconds,
                      const Timezone::Ptr &timezone, bool hasTimezone);

  void setDate(const XMLCh *value);
  ATDateOrDerived::Ptr addMonths(const MAPM &months) const;
  ATDateOrDerived::Ptr addSeconds(const MAPM &seconds) const;
  MAPM localSeconds() const;
  MAPM normalisedSeconds(const DynamicContext *context) const;
  // "[-]YYYY-MM-DD" of the local date.
  void appendDate(xercesc::XMLBuffer &buffer) const;

  MAPM _seconds;
  Timezone::Ptr _timezone;
  bool _hasTimezone;
  const XMLCh *_typeName;
  const XMLCh *_typeURI;
};

#endif
