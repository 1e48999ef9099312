// CalendarItem: what every calendar value class shares (date, dateTime,
// time and the five partial dates of PartialDateItem.hpp): the type's names,
// an optional timezone, the canonical text and comparison and equality by
// the value's UTC instant, read in the value's own timezone or, without one,
// in the context's implicit timezone.
//
// Derived supplies, as members this template reads (declared in Derived or
// in a class between the two, which names this template a friend):
//   getPrimitiveName(), getTypeIndex()     the type's name and index
//   instantAt(offset)                      the UTC instant of the value when
//                                          its clock is the given offset east
//                                          of UTC; the offset is the value's
//                                          own timezone whenever it has one
//   appendText(buffer)                     the canonical text without timezone
//   equals(target, context)                equality, declared by Derived so
//                                          that its error names it: a call
//                                          of equalsAt with VINTREL_SITE
//
// SecondCountItem below adds the second count that date, dateTime and time
// keep, and DateFieldsItem the date fields of date and dateTime. The member
// functions of CalendarItem and DateFieldsItem are defined in
// CalendarItem.cpp, which instantiates the templates for their classes.
#ifndef VINTREL_ITEMS_IMPL_CALENDARITEM_HPP
#define VINTREL_ITEMS_IMPL_CALENDARITEM_HPP

#include <m_apm.h>

#include "items/AnyAtomicType.hpp"
#include "items/Timezone.hpp"

class ATDecimalOrDerived;
struct ErrorSite;

namespace calendar {
struct Lexical;
}

template <class Derived, class Base>
class CalendarItem : public Base
{
public:
  virtual void *getInterface(const XMLCh *name) const;
  virtual const XMLCh *getPrimitiveTypeName() const;
  virtual const XMLCh *getTypeName() const;
  virtual const XMLCh *getTypeURI() const;
  virtual AnyAtomicType::AtomicObjectType getPrimitiveTypeIndex() const;
  virtual const XMLCh *asString(const DynamicContext *context) const;
  virtual bool hasTimezone() const;

  virtual int compare(const typename Base::Ptr &other, const DynamicContext *context) const;

protected:
  CalendarItem(const XMLCh *typeURI, const XMLCh *typeName);
  CalendarItem(const XMLCh *typeURI, const XMLCh *typeName, const Timezone::Ptr &timezone, bool hasTimezone);

  // The UTC instant of a text, the given offset standing in for a missing
  // timezone; the text's errors are those of Derived's constructor.
  static MAPM parseReference(const XMLCh *value, const MAPM &implicitTimezone);
  // Takes the timezone of a scanned text.
  void setTimezoneFrom(const calendar::Lexical &lexical);
  // The UTC instant of the value, the context's implicit timezone standing
  // in for a missing timezone.
  MAPM normalisedSeconds(const DynamicContext *context) const;
  // Equality by the UTC instant; a value of another primitive type raises
  // IllegalArgumentException [err:XPTY0004] from `site`.
  bool equalsAt(const AnyAtomicType::Ptr &target, const DynamicContext *context, const ErrorSite &site) const;

  Timezone::Ptr timezone_;
  bool hasTimezone_;
  const XMLCh *typeName_;
  const XMLCh *typeURI_;

private:
  const Derived &self() const { return *static_cast<const Derived *>(this); }
};

// The values that keep an exact second count beside the timezone: date and
// dateTime keep the UTC instant when they have a timezone and the wall clock
// when they have none, which localSeconds and instantAt below read; time
// keeps the time of day on its own clock and supplies its own instantAt.
template <class Derived, class Base>
class SecondCountItem : public CalendarItem<Derived, Base>
{
public:
  virtual const Timezone::Ptr &getTimezone() const { return this->timezone_; }

protected:
  SecondCountItem(const XMLCh *typeURI, const XMLCh *typeName) : CalendarItem<Derived, Base>(typeURI, typeName) {}
  SecondCountItem(const XMLCh *typeURI, const XMLCh *typeName, const MAPM &seconds, const Timezone::Ptr &timezone,
                  bool hasTimezone)
    : CalendarItem<Derived, Base>(typeURI, typeName, timezone, hasTimezone), seconds_(seconds)
  {
  }

  // The wall-clock count: the count shifted by the timezone, if any.
  MAPM localSeconds() const { return this->hasTimezone_ ? seconds_ + this->timezone_->asSeconds() : seconds_; }
  MAPM instantAt(const MAPM &offset) const { return this->hasTimezone_ ? seconds_ : seconds_ - offset; }

  MAPM seconds_;

private:
  friend class CalendarItem<Derived, Base>;
};

// date and dateTime: the date fields of the wall-clock count.
template <class Derived, class Base>
class DateFieldsItem : public SecondCountItem<Derived, Base>
{
public:
  virtual RefCountPointer<const ATDecimalOrDerived> getYears(const DynamicContext *context) const;
  virtual RefCountPointer<const ATDecimalOrDerived> getMonths(const DynamicContext *context) const;
  virtual RefCountPointer<const ATDecimalOrDerived> getDays(const DynamicContext *context) const;

protected:
  using SecondCountItem<Derived, Base>::SecondCountItem;
};

#endif
