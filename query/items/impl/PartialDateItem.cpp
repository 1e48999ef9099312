// The shared part of the partial-date values: the type's names, the
// canonical text, comparison by reference instant, equality and timezone
// replacement. Instantiated here for the five partial-date classes.
#include "items/impl/PartialDateItem.hpp"

#include <xercesc/framework/XMLBuffer.hpp>

#include "context/DynamicContext.hpp"
#include "items/impl/ATGDayOrDerivedImpl.hpp"
#include "items/impl/ATGMonthDayOrDerivedImpl.hpp"
#include "items/impl/ATGMonthOrDerivedImpl.hpp"
#include "items/impl/ATGYearMonthOrDerivedImpl.hpp"
#include "items/impl/ATGYearOrDerivedImpl.hpp"
#include "items/impl/CalendarSupport.hpp"
#include "memory/XPath2MemoryManager.hpp"

XERCES_CPP_NAMESPACE_USE

template <class Derived, class Base>
PartialDateItem<Derived, Base>::PartialDateItem(const XMLCh *typeURI, const XMLCh *typeName)
  : _hasTimezone(false), _typeName(typeName), _typeURI(typeURI)
{
}

template <class Derived, class Base>
void PartialDateItem<Derived, Base>::setTimezoneFrom(const calendar::Lexical &lexical)
{
  _timezone = new Timezone(Timezone::convert(lexical.timezonePositive, lexical.timezoneHours, lexical.timezoneMinutes));
  _hasTimezone = lexical.hasTimezone;
}

template <class Derived, class Base>
MAPM PartialDateItem<Derived, Base>::parseReference(const XMLCh *value, const MAPM &implicitTimezone)
{
  Derived parsed(0, 0, value, 0);
  return parsed.referenceInstant(parsed._hasTimezone ? parsed._timezone->asSeconds() : implicitTimezone);
}

template <class Derived, class Base>
void *PartialDateItem<Derived, Base>::getInterface(const XMLCh *name) const
{
  return name == Item::gVintrel ? const_cast<Derived *>(&self()) : 0;
}

template <class Derived, class Base>
const XMLCh *PartialDateItem<Derived, Base>::getPrimitiveTypeName() const
{
  return Derived::getPrimitiveName();
}

template <class Derived, class Base>
AnyAtomicType::AtomicObjectType PartialDateItem<Derived, Base>::getPrimitiveTypeIndex() const
{
  return Derived::getTypeIndex();
}

template <class Derived, class Base>
const XMLCh *PartialDateItem<Derived, Base>::getTypeName() const
{
  return _typeName;
}

template <class Derived, class Base>
const XMLCh *PartialDateItem<Derived, Base>::getTypeURI() const
{
  return _typeURI;
}

template <class Derived, class Base>
bool PartialDateItem<Derived, Base>::hasTimezone() const
{
  return _hasTimezone;
}

template <class Derived, class Base>
MAPM PartialDateItem<Derived, Base>::buildReferenceDateTime(const DynamicContext *context) const
{
  return self().referenceInstant(_hasTimezone ? _timezone->asSeconds() : calendar::implicitTimezone(context));
}

template <class Derived, class Base>
const XMLCh *PartialDateItem<Derived, Base>::asString(const DynamicContext *context) const
{
  XMLBuffer buffer(1023, context->getMemoryManager());
  self().appendComponents(buffer);
  if(_hasTimezone) _timezone->appendTo(buffer);
  return calendar::intern(buffer, context);
}

template <class Derived, class Base>
int PartialDateItem<Derived, Base>::compare(const typename Base::Ptr &other, const DynamicContext *context) const
{
  const Derived *o = static_cast<const Derived *>(other.get());
  return buildReferenceDateTime(context).compare(o->buildReferenceDateTime(context));
}

template <class Derived, class Base>
bool PartialDateItem<Derived, Base>::equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const
{
  if(target->getPrimitiveTypeIndex() != Derived::getTypeIndex())
    calendar::refuseEquality(Derived::equalsFunction());
  return compare(typename Base::Ptr(static_cast<const Base *>(target.get())), context) == 0;
}

template <class Derived, class Base>
typename Base::Ptr PartialDateItem<Derived, Base>::setTimezone(const Timezone::Ptr &timezone,
                                                               const DynamicContext *context) const
{
  XMLBuffer buffer(1023, context->getMemoryManager());
  self().appendComponents(buffer);
  if(timezone.notNull()) timezone->appendTo(buffer);
  return Derived::create(_typeURI, _typeName, buffer.getRawBuffer(), context);
}

template class PartialDateItem<ATGDayOrDerivedImpl, ATGDayOrDerived>;
template class PartialDateItem<ATGMonthOrDerivedImpl, ATGMonthOrDerived>;
template class PartialDateItem<ATGMonthDayOrDerivedImpl, ATGMonthDayOrDerived>;
template class PartialDateItem<ATGYearOrDerivedImpl, ATGYearOrDerived>;
template class PartialDateItem<ATGYearMonthOrDerivedImpl, ATGYearMonthOrDerived>;
