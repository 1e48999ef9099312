// The shared part of the calendar values: the type's names, the timezone,
// the canonical text, comparison by UTC instant and equality, and the date
// fields of date and dateTime. Instantiated here for date, dateTime, time and
// the five partial dates.
#include "items/impl/CalendarItem.hpp"

#include <xercesc/framework/XMLBuffer.hpp>

#include "items/DynamicContext.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/impl/ATDateOrDerivedImpl.hpp"
#include "items/impl/ATDateTimeOrDerivedImpl.hpp"
#include "items/impl/ATGDayOrDerivedImpl.hpp"
#include "items/impl/ATGMonthDayOrDerivedImpl.hpp"
#include "items/impl/ATGMonthOrDerivedImpl.hpp"
#include "items/impl/ATGYearMonthOrDerivedImpl.hpp"
#include "items/impl/ATGYearOrDerivedImpl.hpp"
#include "items/impl/ATTimeOrDerivedImpl.hpp"
#include "items/impl/CalendarSupport.hpp"
#include "memory/XPath2MemoryManager.hpp"

// Gives the calendar value classes one way to compare, test equality and print, built on the hooks
// instantAt and appendText that Derived supplies. normalisedSeconds picks the offset, compare sets
// two such instants side by side, and equalsAt puts a type check in front of compare. Text takes a
// separate path: appendText, then the timezone, then the context's string pool. The members
// timezone_ and hasTimezone_ go together, and the flag alone decides whether the timezone counts.
XERCES_CPP_NAMESPACE_USE

template <class Derived, class Base>
CalendarItem<Derived, Base>::CalendarItem(const XMLCh *typeURI, const XMLCh *typeName)
  : hasTimezone_(false), typeName_(typeName), typeURI_(typeURI)
{
}

template <class Derived, class Base>
CalendarItem<Derived, Base>::CalendarItem(const XMLCh *typeURI, const XMLCh *typeName, const Timezone::Ptr &timezone,
                                          bool hasTimezone)
  : timezone_(timezone), hasTimezone_(hasTimezone), typeName_(typeName), typeURI_(typeURI)
{
}

template <class Derived, class Base>
void CalendarItem<Derived, Base>::setTimezoneFrom(const calendar::Lexical &lexical)
{
  // With no timezone in the text, or with "Z", the scanned fields keep their defaults, so
  // timezone_ becomes a zero offset and not null. Only the flag set next tells "none" from UTC.
  timezone_ = new Timezone(Timezone::convert(lexical.timezonePositive, lexical.timezoneHours, lexical.timezoneMinutes));
  hasTimezone_ = lexical.hasTimezone;
}

template <class Derived, class Base>
MAPM CalendarItem<Derived, Base>::parseReference(const XMLCh *value, const MAPM &implicitTimezone)
{
  // The temporary is built from the text alone, with zeros for the other arguments, so the
  // implicit offset has to come in as a parameter.
  Derived parsed(0, 0, value, 0);
  return parsed.instantAt(parsed.hasTimezone_ ? parsed.timezone_->asSeconds() : implicitTimezone);
}

template <class Derived, class Base>
void *CalendarItem<Derived, Base>::getInterface(const XMLCh *name) const
{
  // Compares addresses, not characters: an equal name stored elsewhere gets null. The result
  // points to Derived, so a caller must cast it back to exactly that type.
  return name == Item::gVintrel ? const_cast<Derived *>(&self()) : 0;
}

template <class Derived, class Base>
const XMLCh *CalendarItem<Derived, Base>::getPrimitiveTypeName() const
{
  return Derived::getPrimitiveName();
}

template <class Derived, class Base>
AnyAtomicType::AtomicObjectType CalendarItem<Derived, Base>::getPrimitiveTypeIndex() const
{
  return Derived::getTypeIndex();
}

template <class Derived, class Base>
const XMLCh *CalendarItem<Derived, Base>::getTypeName() const
{
  return typeName_;
}

template <class Derived, class Base>
const XMLCh *CalendarItem<Derived, Base>::getTypeURI() const
{
  return typeURI_;
}

template <class Derived, class Base>
bool CalendarItem<Derived, Base>::hasTimezone() const
{
  return hasTimezone_;
}

template <class Derived, class Base>
MAPM CalendarItem<Derived, Base>::normalisedSeconds(const DynamicContext *context) const
{
  // The context is consulted only for a value without a timezone. A dateTime of 12:00 under an
  // implicit offset of 3600 seconds then counts as 11:00 UTC.
  if(hasTimezone_) return self().instantAt(timezone_->asSeconds());
  return self().instantAt(calendar::implicitTimezone(context));
}

template <class Derived, class Base>
const XMLCh *CalendarItem<Derived, Base>::asString(const DynamicContext *context) const
{
  XMLBuffer buffer(1023, context->getMemoryManager());
  self().appendText(buffer);
  if(hasTimezone_) timezone_->appendTo(buffer);
  // The buffer dies on return, so the pointer handed out has to be the pooled text.
  return calendar::intern(buffer, context);
}

template <class Derived, class Base>
int CalendarItem<Derived, Base>::compare(const typename Base::Ptr &other, const DynamicContext *context) const
{
  // The cast is unchecked: the caller must pass a value of the same Derived class, which equalsAt
  // ensures through the type index.
  const Derived *o = static_cast<const Derived *>(other.get());
  return normalisedSeconds(context).compare(o->normalisedSeconds(context));
}

template <class Derived, class Base>
bool CalendarItem<Derived, Base>::equalsAt(const AnyAtomicType::Ptr &target, const DynamicContext *context,
                                           const ErrorSite &site) const
{
  // This test must come first, because compare casts blindly. refuseEquality does not return, so a
  // value of another type never reaches the next line.
  if(target->getPrimitiveTypeIndex() != Derived::getTypeIndex()) calendar::refuseEquality(site);
  return compare(typename Base::Ptr(static_cast<const Base *>(target.get())), context) == 0;
}

template <class Derived, class Base>
RefCountPointer<const ATDecimalOrDerived> DateFieldsItem<Derived, Base>::getYears(const DynamicContext *context) const
{
  // The fields come from the wall clock, not the UTC instant: 2024-01-01T00:30:00+01:00 is kept as
  // 23:30 of the previous day, and adding 3600 seconds brings back the year 2024.
  return calendar::componentOf(this->localSeconds(), calendar::YEARS, context);
}

template <class Derived, class Base>
RefCountPointer<const ATDecimalOrDerived> DateFieldsItem<Derived, Base>::getMonths(const DynamicContext *context) const
{
  return calendar::componentOf(this->localSeconds(), calendar::MONTHS, context);
}

template <class Derived, class Base>
RefCountPointer<const ATDecimalOrDerived> DateFieldsItem<Derived, Base>::getDays(const DynamicContext *context) const
{
  return calendar::componentOf(this->localSeconds(), calendar::DAYS, context);
}

// The member functions are defined in this source file only, so a new calendar class needs its own
// line here, or its uses fail to link. The Derived classes must be complete at this point, hence
// the includes above.
template class CalendarItem<ATDateOrDerivedImpl, ATDateOrDerived>;
template class CalendarItem<ATDateTimeOrDerivedImpl, ATDateTimeOrDerived>;
template class CalendarItem<ATTimeOrDerivedImpl, ATTimeOrDerived>;
template class CalendarItem<ATGDayOrDerivedImpl, ATGDayOrDerived>;
template class CalendarItem<ATGMonthOrDerivedImpl, ATGMonthOrDerived>;
template class CalendarItem<ATGMonthDayOrDerivedImpl, ATGMonthDayOrDerived>;
template class CalendarItem<ATGYearOrDerivedImpl, ATGYearOrDerived>;
template class CalendarItem<ATGYearMonthOrDerivedImpl, ATGYearMonthOrDerived>;

template class DateFieldsItem<ATDateOrDerivedImpl, ATDateOrDerived>;
template class DateFieldsItem<ATDateTimeOrDerivedImpl, ATDateTimeOrDerived>;
