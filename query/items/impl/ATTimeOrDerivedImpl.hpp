// ATTimeOrDerivedImpl: xs:time and the types derived from it. A value is the
// time of day on its own clock (an exact count of seconds, 0 <= s < 86400,
// not shifted by the timezone) and an optional timezone. Times are compared
// and subtracted as instants of 1972-12-31 in UTC (a time without a timezone
// read in the context's implicit timezone); arithmetic wraps at midnight.
#ifndef VINTREL_ITEMS_IMPL_ATTIMEORDERIVEDIMPL_HPP
#define VINTREL_ITEMS_IMPL_ATTIMEORDERIVEDIMPL_HPP

#include <m_apm.h>

#include "items/ATTimeOrDerived.hpp"
#include "items/Timezone.hpp"

class ATTimeOrDerivedImpl : public ATTimeOrDerived
{
public:
  // Invalid text raises XPath2TypeCastException "Invalid representation of
  // time [err:FORG0001]"; a timezone beyond 14 hours the FODT0003 error of
  // Timezone. The context is not used.
  ATTimeOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value, const DynamicContext *context);

  // The reference instant of the text, the given offset standing in for a
  // missing timezone.
  static MAPM parseTime(const XMLCh *value, const MAPM &implicitTimezone);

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

  virtual int compare(const ATTimeOrDerived::Ptr &other, const DynamicContext *context) const;
  virtual RefCountPointer<const ATDecimalOrDerived> getHours(const DynamicContext *context) const;
  virtual RefCountPointer<const ATDecimalOrDerived> getMinutes(const DynamicContext *context) const;
  virtual RefCountPointer<const ATDecimalOrDerived> getSeconds(const DynamicContext *context) const;
  virtual const Timezone::Ptr &getTimezone() const;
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
  ATTimeOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const MAPM &seconds,
                      const Timezone::Ptr &timezone, bool hasTimezone);

  void setTime(const XMLCh *value);
  ATTimeOrDerived::Ptr addDayTimeDuration(const MAPM &seconds, const DynamicContext *context) const;
  MAPM buildReferenceDateTime(const DynamicContext *context) const;
  MAPM referenceInstant(const MAPM &offset) const;

  MAPM _seconds;
  Timezone::Ptr _timezone;
  bool _hasTimezone;
  const XMLCh *_typeName;
  const XMLCh *_typeURI;
};

#endif
