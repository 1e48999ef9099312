// ATGDayOrDerivedImpl: xs:gDay, a day of every month ("---DD")
// and the types derived from it. The components are kept as numbers with an
// optional timezone; two values compare by their reference instants, the
// midnight that starts day DD of December 1972, shifted to UTC by the value's
// timezone or, without one, by the context's implicit timezone.
#ifndef VINTREL_ITEMS_IMPL_ATGDAYORDERIVEDIMPL_HPP
#define VINTREL_ITEMS_IMPL_ATGDAYORDERIVEDIMPL_HPP

#include <m_apm.h>

#include "items/ATGDayOrDerived.hpp"
#include "items/impl/PartialDateItem.hpp"

class ATGDayOrDerivedImpl : public PartialDateItem<ATGDayOrDerivedImpl, ATGDayOrDerived>
{
public:
  // Invalid text raises XPath2TypeCastException "Invalid representation of
  // gDay [err:FORG0001]"; a timezone beyond 14 hours the FODT0003
  // error of Timezone. The context is not used.
  ATGDayOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value, const DynamicContext *context);

  // The reference instant of the text, the given offset standing in for a
  // missing timezone.
  static MAPM parseGDay(const XMLCh *value, const MAPM &implicitTimezone);

  static const XMLCh *getPrimitiveName();
  static AtomicObjectType getTypeIndex();

  // A value of another primitive type raises IllegalArgumentException
  // [err:XPTY0004].
  virtual bool equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const;

private:
  friend class PartialDateItem<ATGDayOrDerivedImpl, ATGDayOrDerived>;

  void setGDay(const XMLCh *value);
  MAPM referenceInstant(const MAPM &offset) const;
  // The components as in the canonical text, without the timezone.
  void appendComponents(xercesc::XMLBuffer &buffer) const;
  static ATGDayOrDerived::Ptr create(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                     const DynamicContext *context);

  MAPM day_;
};

#endif
