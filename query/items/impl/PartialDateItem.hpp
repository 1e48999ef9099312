// PartialDateItem: what the five partial-date value classes (gDay, gMonth,
// gMonthDay, gYear, gYearMonth) share. A value keeps its components as
// numbers with an optional timezone; two values compare by their reference
// instants, shifted to UTC by the value's timezone or, without one, by the
// context's implicit timezone.
//
// Derived (ATGDayOrDerivedImpl and the others) keeps the components and
// supplies, as members this template reads:
//   getPrimitiveName(), getTypeIndex()     the type's name and index
//   referenceInstant(offset)               the instant of the components at
//                                          the given offset from UTC
//   appendComponents(buffer)               the canonical text without timezone
//   equalsFunction()                       the function named by equals' error
//   create(uri, name, text, context)       a value from the item factory
//
// The member functions are defined in PartialDateItem.cpp, which
// instantiates the template for the five classes.
#ifndef VINTREL_ITEMS_IMPL_PARTIALDATEITEM_HPP
#define VINTREL_ITEMS_IMPL_PARTIALDATEITEM_HPP

#include <m_apm.h>

#include "items/AnyAtomicType.hpp"
#include "items/Timezone.hpp"

namespace calendar {
struct Lexical;
}

template <class Derived, class Base>
class PartialDateItem : public Base
{
public:
  virtual void *getInterface(const XMLCh *name) const;
  virtual const XMLCh *getPrimitiveTypeName() const;
  virtual const XMLCh *getTypeName() const;
  virtual const XMLCh *getTypeURI() const;
  virtual AnyAtomicType::AtomicObjectType getPrimitiveTypeIndex() const;
  virtual const XMLCh *asString(const DynamicContext *context) const;
  // A value of another primitive type raises IllegalArgumentException
  // [err:XPTY0004].
  virtual bool equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const;
  virtual bool hasTimezone() const;

  virtual int compare(const typename Base::Ptr &other, const DynamicContext *context) const;
  // The same components with the given timezone (none when null), parsed
  // afresh by the item factory with this value's type.
  virtual typename Base::Ptr setTimezone(const Timezone::Ptr &timezone, const DynamicContext *context) const;

protected:
  PartialDateItem(const XMLCh *typeURI, const XMLCh *typeName);

  // The reference instant of a text, the given offset standing in for a
  // missing timezone; the text's errors are those of Derived's constructor.
  static MAPM parseReference(const XMLCh *value, const MAPM &implicitTimezone);
  // Takes the timezone of a scanned text.
  void setTimezoneFrom(const calendar::Lexical &lexical);

private:
  MAPM buildReferenceDateTime(const DynamicContext *context) const;
  const Derived &self() const { return *static_cast<const Derived *>(this); }

  bool _hasTimezone;
  Timezone::Ptr _timezone;
  const XMLCh *_typeName;
  const XMLCh *_typeURI;
};

#endif
