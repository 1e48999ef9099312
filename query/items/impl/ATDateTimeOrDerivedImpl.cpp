// xs:dateTime values: the lexical parser, the canonical text, comparison
// across timezones, timezone replacement and adjustment, duration
// arithmetic with the month-end rule, differences and casts.
#include "items/impl/ATDateTimeOrDerivedImpl.hpp"

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/DynamicContext.hpp"
#include "items/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATDateOrDerived.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "items/ATGDayOrDerived.hpp"
#include "items/ATGMonthDayOrDerived.hpp"
#include "items/ATGMonthOrDerived.hpp"
#include "items/ATGYearMonthOrDerived.hpp"
#include "items/ATGYearOrDerived.hpp"
#include "items/ATTimeOrDerived.hpp"
#include "items/impl/CalendarSupport.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "items/DateUtils.hpp"

// Turns xs:dateTime text into an exact second count, computes on that count, and goes back to
// calendar fields when text or components are wanted. The constructor runs setDateTime, which
// settles the timezone and then seconds_; the operations leave the object unchanged and build a
// new value from a count and a timezone. Text, components, month arithmetic and casts start from
// localSeconds(), while differences use normalisedSeconds(context), so that values of different
// timezones meet on one scale. A count worked out in local time must lose the timezone offset
// again before it is stored.
XERCES_CPP_NAMESPACE_USE

namespace {

// The month number of a date counted from 0001-01 (no year 0).
MAPM monthIndex(const MAPM &year, const MAPM &month)
{
  // Years above 0 move down by one to close the gap of the missing year 0, so that neighbouring
  // months differ by 1 across it: 0001-01 gives 0 * 12 + 0 = 0, and month 12 of year -1 gives -12
  // + 11 = -1.
  MAPM y = year.sign() > 0 ? year - MAPM(1) : year;
  return y * MAPM(12) + month - MAPM(1);
}

// Shared by appendText and the cast to xs:date, so both write a date alike.
void appendDate(const calendar::Fields &f, XMLBuffer &buffer)
{
  DateUtils::appendZeroPadded(f.year, 4, buffer);
  buffer.append(u'-');
  DateUtils::appendZeroPadded(f.month, 2, buffer);
  buffer.append(u'-');
  DateUtils::appendZeroPadded(f.day, 2, buffer);
}

// Serves appendText and the cast to xs:time. Seconds have their own helper because they can carry
// a fraction.
void appendTime(const calendar::Fields &f, XMLBuffer &buffer)
{
  DateUtils::appendZeroPadded(f.hours, 2, buffer);
  buffer.append(u':');
  DateUtils::appendZeroPadded(f.minutes, 2, buffer);
  buffer.append(u':');
  calendar::appendSecondsField(f.seconds, buffer);
}

} // namespace

ATDateTimeOrDerivedImpl::ATDateTimeOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                                 const DynamicContext *)
  : DateFieldsItem(typeURI, typeName)
{
  setDateTime(value);
}

// A null pointer, text that does not scan and a field out of range raise the same InvalidDateTime,
// before any member is set.
void ATDateTimeOrDerivedImpl::setDateTime(const XMLCh *value)
{
  if(value == 0) VINTREL_RAISE(InvalidDateTime, 0);
  calendar::Lexical t;
  if(!calendar::scan(value, calendar::YEAR | calendar::MONTH | calendar::DAY | calendar::TIME, t))
    VINTREL_RAISE(InvalidDateTime, 0);
  static const MAPM sixty(60);
  // Hour 24 is allowed with zero minutes and seconds; 24:00:01 fails the test below.
  bool midnightOfNextDay = t.hours == 24 && t.minutes == 0 && t.seconds.sign() == 0;
  // The order matters: || stops at the first true test, so daysInMonth is asked once the month is
  // known to be 1 to 12 and the year not 0. 2004-02-29 passes, 2001-02-29 does not; 59.999 seconds
  // pass, 60 do not.
  if(t.month < 1 || t.month > 12 || t.year.sign() == 0 || t.day < 1 ||
     t.day > calendar::daysInMonth(t.year, t.month) || t.hours > 24 || (t.hours == 24 && !midnightOfNextDay) ||
     t.minutes > 59 || t.seconds >= sixty || t.timezoneHours > 24 || t.timezoneMinutes > 59)
    VINTREL_RAISE(InvalidDateTime, 0);

  // Has to precede the offset subtraction below, which reads hasTimezone_ and timezone_.
  setTimezoneFrom(t);
  // Hour 24 is the first instant of the next day.
  seconds_ = calendar::countOf(t.year, MAPM(t.month), MAPM(t.day), MAPM(t.hours), MAPM(t.minutes), t.seconds);
  // The fields were counted as wall clock time, so the offset comes off to reach UTC:
  // 12:00:00+02:00 loses 7200 seconds and is stored as 10:00:00.
  if(hasTimezone_) seconds_ -= timezone_->asSeconds();
}

MAPM ATDateTimeOrDerivedImpl::parseDateTime(const XMLCh *value, const MAPM &implicitTimezone)
{
  return parseReference(value, implicitTimezone);
}

const XMLCh *ATDateTimeOrDerivedImpl::getPrimitiveName() { return SchemaSymbols::fgDT_DATETIME; }
AnyAtomicType::AtomicObjectType ATDateTimeOrDerivedImpl::getTypeIndex() { return DATE_TIME; }

void ATDateTimeOrDerivedImpl::appendText(XMLBuffer &buffer) const
{
  calendar::Fields f;
  calendar::fieldsOf(localSeconds(), f);
  appendDate(f, buffer);
  buffer.append(u'T');
  appendTime(f, buffer);
}

bool ATDateTimeOrDerivedImpl::equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const
{
  return equalsAt(target, context, VINTREL_SITE);
}

// Read from the local count, so a value showing 12:00:00+02:00 answers 12 and not its stored UTC
// hour 10.
RefCountPointer<const ATDecimalOrDerived> ATDateTimeOrDerivedImpl::getHours(const DynamicContext *context) const
{
  return calendar::componentOf(localSeconds(), calendar::HOURS, context);
}

RefCountPointer<const ATDecimalOrDerived> ATDateTimeOrDerivedImpl::getMinutes(const DynamicContext *context) const
{
  return calendar::componentOf(localSeconds(), calendar::MINUTES, context);
}

RefCountPointer<const ATDecimalOrDerived> ATDateTimeOrDerivedImpl::getSeconds(const DynamicContext *context) const
{
  return calendar::componentOf(localSeconds(), calendar::SECONDS, context);
}

// Keeps the clock face and moves the instant: 10:00:00Z set to +02:00 still reads 10:00:00, but
// its count drops by 7200. A null timezone gives a value without one, whose count is the local
// time itself.
ATDateTimeOrDerived::Ptr ATDateTimeOrDerivedImpl::setTimezone(const Timezone::Ptr &timezone,
                                                              const DynamicContext *) const
{
  MAPM local = localSeconds();
  if(timezone.isNull()) return new ATDateTimeOrDerivedImpl(typeURI_, typeName_, local, timezone, false);
  return new ATDateTimeOrDerivedImpl(typeURI_, typeName_, local - timezone->asSeconds(), timezone, true);
}

// Keeps the instant and moves the clock face: 10:00:00Z becomes 12:00:00+02:00 with the same
// seconds_. A value without a timezone has no instant to keep, so setTimezone attaches the new one
// and the fields stay.
ATDateTimeOrDerived::Ptr ATDateTimeOrDerivedImpl::addTimezone(const RefCountPointer<const ATDurationOrDerived> &timezone,
                                                              const DynamicContext *context) const
{
  Timezone::Ptr tz = new Timezone(timezone, context);
  if(!hasTimezone_) return setTimezone(tz, context);
  return new ATDateTimeOrDerivedImpl(typeURI_, typeName_, seconds_, tz, true);
}

// Knows nothing of timezones, so the caller chooses the calendar by the count it passes: the local
// one for duration arithmetic, the normalised one for the month difference.
MAPM ATDateTimeOrDerivedImpl::addYearMonthDuration(const MAPM &seconds, const MAPM &months)
{
  calendar::Fields f;
  calendar::fieldsOf(seconds, f);
  static const MAPM twelve(12);
  // Months are made zero-based so that the modulo yields 0 to 11. Month 11 plus 3 gives t = 13,
  // month 1, carry 1: month 2 of the next year. Month 1 minus 2 gives t = -2, month 10, carry -1:
  // month 11 of the year before.
  MAPM t = f.month + months - MAPM(1);
  MAPM month = DateUtils::floorModulo(t, twelve);
  // t - month is an exact multiple of 12, so nothing is rounded, for a negative t either.
  MAPM carry = (t - month).integer_divide(twelve);
  month += MAPM(1);
  // There is no year 0: a year count that reaches or passes it skips it.
  MAPM year = f.year + carry;
  // Year 1 less one month reaches 0 and becomes -1; year -1 plus twelve months reaches 0 and
  // becomes 1.
  if(year.sign() <= 0 && f.year.sign() > 0)
    year -= MAPM(1);
  else if(year.sign() >= 0 && f.year.sign() < 0)
    year += MAPM(1);
  // Looked up after the year is final, since February depends on it: 31 January plus one month is
  // 28 February in 2001 and 29 February in 2004.
  MAPM lastDay(DateUtils::daysInMonth(year, month));
  MAPM day = f.day > lastDay ? lastDay : f.day;
  return calendar::countOf(year, month, day, f.hours, f.minutes, f.seconds);
}

ATDateTimeOrDerived::Ptr ATDateTimeOrDerivedImpl::addYearMonthDuration(const MAPM &months,
                                                                       const DynamicContext *) const
{
  // The months go onto the local fields because the UTC date can lie in another month:
  // 2001-02-01T00:30:00+01:00 is still 31 January in UTC.
  MAPM local = addYearMonthDuration(localSeconds(), months);
  if(hasTimezone_) local -= timezone_->asSeconds();
  return new ATDateTimeOrDerivedImpl(typeURI_, typeName_, local, timezone_, hasTimezone_);
}

ATDateTimeOrDerived::Ptr ATDateTimeOrDerivedImpl::addDayTimeDuration(const MAPM &seconds,
                                                                     const DynamicContext *) const
{
  // A second count is linear, so it can be moved directly, with or without a timezone.
  return new ATDateTimeOrDerivedImpl(typeURI_, typeName_, seconds_ + seconds, timezone_, hasTimezone_);
}

ATDateTimeOrDerived::Ptr ATDateTimeOrDerivedImpl::addYearMonthDuration(
  const RefCountPointer<const ATDurationOrDerived> &yearMonth, const DynamicContext *context) const
{
  return addYearMonthDuration(yearMonth->asMonths(context)->asMAPM(), context);
}

ATDateTimeOrDerived::Ptr ATDateTimeOrDerivedImpl::subtractYearMonthDuration(
  const RefCountPointer<const ATDurationOrDerived> &yearMonth, const DynamicContext *context) const
{
  // Because of the day cut, subtracting does not always undo adding: 31 January 2001 plus one
  // month, minus one month, is 28 January.
  return addYearMonthDuration(yearMonth->asMonths(context)->asMAPM().neg(), context);
}

ATDateTimeOrDerived::Ptr ATDateTimeOrDerivedImpl::addDayTimeDuration(
  const RefCountPointer<const ATDurationOrDerived> &dayTime, const DynamicContext *context) const
{
  return addDayTimeDuration(dayTime->asSeconds(context)->asMAPM(), context);
}

ATDateTimeOrDerived::Ptr ATDateTimeOrDerivedImpl::subtractDayTimeDuration(
  const RefCountPointer<const ATDurationOrDerived> &dayTime, const DynamicContext *context) const
{
  return addDayTimeDuration(dayTime->asSeconds(context)->asMAPM().neg(), context);
}

RefCountPointer<const ATDurationOrDerived> ATDateTimeOrDerivedImpl::subtractDateTimeAsDayTimeDuration(
  const ATDateTimeOrDerived::Ptr &other, const DynamicContext *context) const
{
  // The cast is unchecked and relies on the other value being of this class too.
  const ATDateTimeOrDerivedImpl *o = static_cast<const ATDateTimeOrDerivedImpl *>(other.get());
  return context->getItemFactory()->createDayTimeDuration(normalisedSeconds(context) - o->normalisedSeconds(context),
                                                          context);
}

RefCountPointer<const ATDurationOrDerived> ATDateTimeOrDerivedImpl::subtractDateTimeAsYearMonthDuration(
  const ATDateTimeOrDerived::Ptr &other, const DynamicContext *context) const
{
  const ATDateTimeOrDerivedImpl *o = static_cast<const ATDateTimeOrDerivedImpl *>(other.get());
  MAPM later = normalisedSeconds(context), earlier = o->normalisedSeconds(context);
  // The months are counted between ordered values and the sign is put back at the end, so
  // exchanging the operands just flips the sign.
  bool negative = later < earlier;
  if(negative) std::swap(later, earlier);
  // The month count of the calendar fields, one less when the earlier value
  // moved on by that many months passes the later one.
  MAPM ly, lm, ld, ey, em, ed;
  calendar::dateOf(later, ly, lm, ld);
  calendar::dateOf(earlier, ey, em, ed);
  MAPM months = monthIndex(ly, lm) - monthIndex(ey, em);
  // From 2001-01-15T12:00:00 to 2001-03-15T11:00:00 the fields differ by 2 months, but January 15
  // plus 2 months is 12:00:00 on March 15, past the later value, so 1 remains.
  if(addYearMonthDuration(earlier, months) > later) months -= MAPM(1);
  return context->getItemFactory()->createYearMonthDuration(negative ? months.neg() : months, context);
}

// String targets take the value's text; calendar targets are made by writing their lexical form
// and letting the factory parse it.
AnyAtomicType::Ptr ATDateTimeOrDerivedImpl::castAsInternal(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                                           const XMLCh *targetType,
                                                           const DynamicContext *context) const
{
  ItemFactory *factory = context->getItemFactory();
  switch(targetIndex) {
  case ANY_SIMPLE_TYPE:
  case STRING:
  case UNTYPED_ATOMIC:
    return factory->createDerivedFromAtomicType(targetIndex, targetURI, targetType, asString(context), context);
  case DATE:
  case G_DAY:
  case G_MONTH:
  case G_MONTH_DAY:
  case G_YEAR:
  case G_YEAR_MONTH:
  case TIME: break;
  default: return AnyAtomicType::castAsInternal(targetIndex, targetURI, targetType, context);
  }

  calendar::Fields f;
  // Local fields keep the date the value shows: 2004-02-29T23:30:00-05:00 casts to
  // 2004-02-29-05:00, although its UTC instant lies on 1 March.
  calendar::fieldsOf(localSeconds(), f);
  XMLBuffer buffer(1023, context->getMemoryManager());
  switch(targetIndex) {
  case DATE: appendDate(f, buffer); break;
  case G_DAY:
    buffer.append(u"---");
    DateUtils::appendZeroPadded(f.day, 2, buffer);
    break;
  case G_MONTH:
    buffer.append(u"--");
    DateUtils::appendZeroPadded(f.month, 2, buffer);
    break;
  case G_MONTH_DAY:
    buffer.append(u"--");
    DateUtils::appendZeroPadded(f.month, 2, buffer);
    buffer.append(u'-');
    DateUtils::appendZeroPadded(f.day, 2, buffer);
    break;
  case G_YEAR: DateUtils::appendZeroPadded(f.year, 4, buffer); break;
  case G_YEAR_MONTH:
    DateUtils::appendZeroPadded(f.year, 4, buffer);
    buffer.append(u'-');
    DateUtils::appendZeroPadded(f.month, 2, buffer);
    break;
  // Just TIME is left here, as the first switch has returned for targets outside the calendar
  // group. A type added to that group needs a case in both later switches, or it would be made as
  // a time.
  default: appendTime(f, buffer); break;
  }
  if(hasTimezone_) timezone_->appendTo(buffer);
  // Taken after the last append, since a growing buffer may move its storage; buffer outlives the
  // factory call that reads the text.
  const XMLCh *text = buffer.getRawBuffer();
  switch(targetIndex) {
  case DATE: return factory->createDateOrDerived(targetURI, targetType, text, context);
  case G_DAY: return factory->createGDayOrDerived(targetURI, targetType, text, context);
  case G_MONTH: return factory->createGMonthOrDerived(targetURI, targetType, text, context);
  case G_MONTH_DAY: return factory->createGMonthDayOrDerived(targetURI, targetType, text, context);
  case G_YEAR: return factory->createGYearOrDerived(targetURI, targetType, text, context);
  case G_YEAR_MONTH: return factory->createGYearMonthOrDerived(targetURI, targetType, text, context);
  default: return factory->createTimeOrDerived(targetURI, targetType, text, context);
  }
}
