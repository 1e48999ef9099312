// PartialDateItem: what the five partial-date value classes (gDay, gMonth,
// gMonthDay, gYear, gYearMonth) share beyond CalendarItem.hpp. A value keeps
// its components as numbers with an optional timezone; two values compare by
// their reference instants, shifted to UTC by the value's timezone or,
// without one, by the context's implicit timezone.
//
// Derived (ATGDayOrDerivedImpl and the others) keeps the components and
// supplies, as members this template reads:
//   getPrimitiveName(), getTypeIndex()     the type's name and index
//   referenceInstant(offset)               the instant of the components at
//                                          the given offset from UTC
//   appendComponents(buffer)               the canonical text without timezone
//   equals(target, context)                as CalendarItem asks
//   create(uri, name, text, context)       a value from the item factory
//
// The member functions are defined in PartialDateItem.cpp, which
// instantiates the template for the five classes.
#ifndef VINTREL_ITEMS_IMPL_PARTIALDATEITEM_HPP
#define VINTREL_ITEMS_IMPL_PARTIALDATEITEM_HPP

#include <m_apm.h>

#include "items/impl/CalendarItem.hpp"

XERCES_CPP_NAMESPACE_BEGIN
class XMLBuffer;
XERCES_CPP_NAMESPACE_END

template <class Derived, class Base>
class PartialDateItem : public CalendarItem<Derived, Base>
{
public:
  // The same components with the given timezone (none when null), parsed
  // afresh by the item factory with this value's type.
  virtual typename Base::Ptr setTimezone(const Timezone::Ptr &timezone, const DynamicContext *context) const;

protected:
  PartialDateItem(const XMLCh *typeURI, const XMLCh *typeName) : CalendarItem<Derived, Base>(typeURI, typeName) {}

private:
  friend class CalendarItem<Derived, Base>;

  // What CalendarItem reads, served by Derived's members.
  MAPM instantAt(const MAPM &offset) const { return self().referenceInstant(offset); }
  void appendText(xercesc::XMLBuffer &buffer) const { self().appendComponents(buffer); }

  const Derived &self() const { return *static_cast<const Derived *>(this); }
};

#endif
