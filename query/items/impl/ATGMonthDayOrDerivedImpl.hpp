// ATGMonthDayOrDerivedImpl: xs:gMonthDay, a day of every year ("--MM-DD"; any day up to 31 is accepted
// in any month, and --02-30 falls on 1 March)
// and the types derived from it. The components are kept as numbers with an
// optional timezone; two values compare by their reference instants, the
// midnight that starts day DD of month MM of 1972, shifted to UTC by the value's
// timezone or, without one, by the context's implicit timezone.
#ifndef VINTREL_ITEMS_IMPL_ATGMONTHDAYORDERIVEDIMPL_HPP
#define VINTREL_ITEMS_IMPL_ATGMONTHDAYORDERIVEDIMPL_HPP

#include <m_apm.h>

#include "items/ATGMonthDayOrDerived.hpp"
#include "items/impl/PartialDateItem.hpp"

class ATGMonthDayOrDerivedImpl : public PartialDateItem<ATGMonthDayOrDerivedImpl, ATGMonthDayOrDerived>
{
public:
  // Invalid text raises XPath2TypeCastException "Invalid representation of
  // gMonthDay [err:FORG0001]"; a timezone beyond 14 hours the FODT0003
  // error of Timezone. The context is not used.
  ATGMonthDayOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value, const DynamicContext *context);

  // The reference instant of the text, the given offset standing in for a
  // missing timezone.
  static MAPM parseGMonthDay(const XMLCh *value, const MAPM &implicitTimezone);

  static const XMLCh *getPrimitiveName();
  static AtomicObjectType getTypeIndex();

  // A value of another primitive type raises IllegalArgumentException
  // [err:XPTY0004].
  virtual bool equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const;

private:
  friend class PartialDateItem<ATGMonthDayOrDerivedImpl, ATGMonthDayOrDerived>;

  void setGMonthDay(const XMLCh *value);
  MAPM referenceInstant(const MAPM &offset) const;
  // The components as in the canonical text, without the timezone.
  void appendComponents(xercesc::XMLBuffer &buffer) const;
  static ATGMonthDayOrDerived::Ptr create(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                          const DynamicContext *context);

  MAPM day_;
  MAPM month_;
};

#endif
