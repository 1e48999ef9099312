// DateOrTimeType: the base of the date, time and Gregorian partial-date
// values (ATDateOrDerived.hpp, ATDateTimeOrDerived.hpp, ATTimeOrDerived.hpp
// and the five ATG*OrDerived.hpp).
#ifndef VINTREL_ITEMS_DATEORTIMETYPE_HPP
#define VINTREL_ITEMS_DATEORTIMETYPE_HPP

#include "items/AnyAtomicType.hpp"

class ATDecimalOrDerived;
class ATDurationOrDerived;
class Timezone;

class DateOrTimeType : public AnyAtomicType
{
public:
  typedef RefCountPointer<const DateOrTimeType> Ptr;

  virtual bool isDateOrTimeTypeValue() const { return true; }
  virtual bool hasTimezone() const = 0;

protected:
  DateOrTimeType() {}
};

#endif
