// ATGYearMonthOrDerivedImpl: xs:gYearMonth, a month of one year ("[-]YYYY-MM")
// and the types derived from it. The components are kept as numbers with an
// optional timezone; two values compare by their reference instants, the
// midnight that starts the last day of the month of that year, shifted to UTC by the value's
// timezone or, without one, by the context's implicit timezone.
#ifndef VINTREL_ITEMS_IMPL_ATGYEARMONTHORDERIVEDIMPL_HPP
#define VINTREL_ITEMS_IMPL_ATGYEARMONTHORDERIVEDIMPL_HPP

#include <m_apm.h>

#include "items/ATGYearMonthOrDerived.hpp"
#include "items/Timezone.hpp"

class ATGYearMonthOrDerivedImpl : public ATGYearMonthOrDerived
{
public:
  // Invalid text raises XPath2TypeCastException "Invalid representation of
  // gYearMonth [err:FORG0001]"; a timezone beyond 14 hours the FODT0003
  // error of Timezone. The context is not used.
  ATGYearMonthOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value, const DynamicContext *context);

  // The reference instant of the text, the given offset standing in for a
  // missing timezone.
  static MAPM parseGYearMonth(const XMLCh *value, const MAPM &implicitTimezone);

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

  virtual int compare(const ATGYearMonthOrDerived::Ptr &other, const DynamicContext *context) const;
  // The same components with the given timezone (none when null), parsed
  // afresh by the item factory with this value's type.
  virtual ATGYearMonthOrDerived::Ptr setTimezone(const Timezone::Ptr &timezone, const DynamicContext *context) const;

private:
  void setGYearMonth(const XMLCh *value);
  MAPM buildReferenceDateTime(const DynamicContext *context) const;
  MAPM referenceInstant(const MAPM &offset) const;
  // The components as in the canonical text, without the timezone.
  void appendComponents(xercesc::XMLBuffer &buffer) const;

  MAPM _month;
  MAPM _year;
  bool _hasTimezone;
  Timezone::Ptr _timezone;
  const XMLCh *_typeName;
  const XMLCh *_typeURI;
};

#endif
