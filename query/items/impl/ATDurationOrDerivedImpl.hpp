// ATDurationOrDerivedImpl: the values of xs:duration, xs:dayTimeDuration,
// xs:yearMonthDuration and the types derived from them. A duration is a sign,
// a whole number of months and a decimal number of seconds (both magnitudes,
// never negative; a zero duration is positive), and a kind: the primitive
// type index (6, 9 or 22) that tells the three types apart.
//
// Values never change; arithmetic makes new values through the item factory
// (createDayTimeDuration, createYearMonthDuration), whose results have the
// plain subtype whatever types the operands had.
#ifndef VINTREL_ITEMS_IMPL_ATDURATIONORDERIVEDIMPL_HPP
#define VINTREL_ITEMS_IMPL_ATDURATIONORDERIVEDIMPL_HPP

#include <m_apm.h>

#include "items/ATDurationOrDerived.hpp"

class ATDurationOrDerivedImpl : public ATDurationOrDerived
{
public:
  // Parses the lexical form; invalid text raises XPath2TypeCastException
  // "Invalid representation of duration [err:FORG0001]".
  ATDurationOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                          const DynamicContext *context);
  // Signed counts. A seconds count too large for the digit settings raises
  // IllegalArgumentException [err:FODT0002]; one smaller than the last
  // fraction digit they keep is rounded to that digit.
  ATDurationOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const MAPM &months, const MAPM &seconds,
                          const DynamicContext *context);

  // Signed month and second counts of a lexical duration. Numbers of any
  // length are read exactly.
  static void parseDuration(const XMLCh *const value, MAPM &months, MAPM &seconds);

  virtual void *getInterface(const XMLCh *name) const;
  virtual const XMLCh *getPrimitiveTypeName() const;
  static const XMLCh *getPrimitiveName();
  static AtomicObjectType getTypeIndex();
  virtual const XMLCh *getTypeName() const;
  virtual const XMLCh *getTypeURI() const;
  virtual AtomicObjectType getPrimitiveTypeIndex() const;
  virtual const XMLCh *asString(const DynamicContext *context) const;
  // Any two durations compare; another type raises [err:XPTY0004].
  virtual bool equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const;

  virtual bool isDayTimeDuration() const;
  virtual bool isYearMonthDuration() const;
  // Ordered by sign, then months, then seconds.
  virtual int compare(const ATDurationOrDerived::Ptr &other, const DynamicContext *context) const;
  virtual RefCountPointer<const ATDecimalOrDerived> divide(const ATDurationOrDerived::Ptr &divisor,
                                                           const DynamicContext *context) const;
  virtual ATDurationOrDerived::Ptr divide(const RefCountPointer<const Numeric> &divisor,
                                          const DynamicContext *context) const;
  virtual ATDurationOrDerived::Ptr multiply(const RefCountPointer<const Numeric> &multiplier,
                                            const DynamicContext *context) const;
  virtual ATDurationOrDerived::Ptr add(const ATDurationOrDerived::Ptr &other, const DynamicContext *context) const;
  virtual ATDurationOrDerived::Ptr subtract(const ATDurationOrDerived::Ptr &other,
                                            const DynamicContext *context) const;
  virtual RefCountPointer<const ATDecimalOrDerived> getYears(const DynamicContext *context) const;
  virtual RefCountPointer<const ATDecimalOrDerived> getMonths(const DynamicContext *context) const;
  virtual RefCountPointer<const ATDecimalOrDerived> getDays(const DynamicContext *context) const;
  virtual RefCountPointer<const ATDecimalOrDerived> getHours(const DynamicContext *context) const;
  virtual RefCountPointer<const ATDecimalOrDerived> getMinutes(const DynamicContext *context) const;
  virtual RefCountPointer<const ATDecimalOrDerived> getSeconds(const DynamicContext *context) const;
  virtual RefCountPointer<const ATDecimalOrDerived> asSeconds(const DynamicContext *context) const;
  virtual RefCountPointer<const ATDecimalOrDerived> asMonths(const DynamicContext *context) const;
  virtual bool isNegative() const;

protected:
  virtual AnyAtomicType::Ptr castAsInternal(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                            const XMLCh *targetType, const DynamicContext *context) const;

private:
  void setDuration(const XMLCh *value);
  void init(const DynamicContext *context);
  // Appends "-" for a negative value, then "P"; then the year-month part
  // and/or the day-time part of the canonical text.
  void appendSign(xercesc::XMLBuffer &buffer) const;
  void appendYearMonth(xercesc::XMLBuffer &buffer) const;
  void appendDayTime(xercesc::XMLBuffer &buffer, const DynamicContext *context) const;
  // The magnitude, negated for a negative duration.
  MAPM signedValue(const MAPM &magnitude) const;

  bool positive_;
  MAPM months_;
  MAPM seconds_;
  AtomicObjectType kind_;
  const XMLCh *typeName_;
  const XMLCh *typeURI_;
};

#endif
