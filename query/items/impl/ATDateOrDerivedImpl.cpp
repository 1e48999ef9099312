// xs:date values: the lexical parser, the canonical text, comparison across
// timezones, timezone adjustment cut to the day, duration arithmetic, the
// difference of two dates and casts.
#include "items/impl/ATDateOrDerivedImpl.hpp"

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/DynamicContext.hpp"
#include "items/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATDateTimeOrDerived.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "items/ATGDayOrDerived.hpp"
#include "items/ATGMonthDayOrDerived.hpp"
#include "items/ATGMonthOrDerived.hpp"
#include "items/ATGYearMonthOrDerived.hpp"
#include "items/ATGYearOrDerived.hpp"
#include "items/impl/ATDateTimeOrDerivedImpl.hpp"
#include "items/impl/CalendarSupport.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "items/DateUtils.hpp"

// Stores a date as the second at which its day starts: in UTC when it has a timezone, in local
// time when it has none. Each operation goes through the same steps: take the local seconds,
// change them, cut them to a day start where the time of day may have moved, then subtract the
// offset again before building a new item. Values are not changed after construction, so
// arithmetic and timezone changes return new objects. Casts to the other calendar types write the
// local fields as text and let the item factory read it.
XERCES_CPP_NAMESPACE_USE

namespace {

} // namespace

ATDateOrDerivedImpl::ATDateOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                         const DynamicContext *)
  : DateFieldsItem(typeURI, typeName)
{
  setDate(value);
}

void ATDateOrDerivedImpl::setDate(const XMLCh *value)
{
  // A null text is reported as an invalid date before the scanner sees it.
  if(value == 0) VINTREL_RAISE(InvalidDate, 0);
  calendar::Lexical t;
  if(!calendar::scan(value, calendar::YEAR | calendar::MONTH | calendar::DAY, t)) VINTREL_RAISE(InvalidDate, 0);
  // The order matters: the month is known to be 1 to 12 before daysInMonth is asked about it. The
  // day limit depends on the year too, so 2024-02-29 passes and 2023-02-29 is refused. Year 0 is
  // refused. The timezone test is a coarse one; the limit of 14 hours is kept by Timezone.
  if(t.month < 1 || t.month > 12 || t.year.sign() == 0 || t.timezoneHours > 24 || t.timezoneMinutes > 59 ||
     t.day < 1 || t.day > calendar::daysInMonth(t.year, t.month))
    VINTREL_RAISE(InvalidDate, 0);

  // Must run before the seconds are computed, because the last line reads the timezone fields.
  setTimezoneFrom(t);
  seconds_ = DateUtils::dayNumberFromDate(MAPM(t.day), MAPM(t.month), t.year) * MAPM(calendar::SECONDS_PER_DAY);
  // Local time minus the offset is UTC: the day 2024-03-10+05:30 starts 19800 seconds before the
  // same day in UTC.
  if(hasTimezone_) seconds_ -= timezone_->asSeconds();
}

MAPM ATDateOrDerivedImpl::parseDate(const XMLCh *value, const MAPM &implicitTimezone)
{
  return parseReference(value, implicitTimezone);
}

const XMLCh *ATDateOrDerivedImpl::getPrimitiveName() { return SchemaSymbols::fgDT_DATE; }
AnyAtomicType::AtomicObjectType ATDateOrDerivedImpl::getTypeIndex() { return DATE; }

void ATDateOrDerivedImpl::appendText(XMLBuffer &buffer) const
{
  MAPM year, month, day;
  // Uses local seconds, so the text shows the day in the date's own timezone. The stored UTC
  // instant of 2024-03-10+05:30 falls on March 9.
  calendar::dateOf(localSeconds(), year, month, day);
  DateUtils::appendZeroPadded(year, 4, buffer);
  buffer.append(u'-');
  DateUtils::appendZeroPadded(month, 2, buffer);
  buffer.append(u'-');
  // No timezone is written here, which lets castAsInternal put a time of day between the date and
  // its offset.
  DateUtils::appendZeroPadded(day, 2, buffer);
}

bool ATDateOrDerivedImpl::equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const
{
  return equalsAt(target, context, VINTREL_SITE);
}

ATDateOrDerived::Ptr ATDateOrDerivedImpl::setTimezone(const Timezone::Ptr &timezone, const DynamicContext *) const
{
  // Keeps the calendar day and replaces only the zone: 2024-03-10+05:30 set to -08:00 is still
  // March 10, but starts at a different instant.
  MAPM local = localSeconds();
  // Without a timezone the stored seconds are the local ones, so no offset is subtracted.
  if(timezone.isNull()) return new ATDateOrDerivedImpl(typeURI_, typeName_, local, timezone, false);
  return new ATDateOrDerivedImpl(typeURI_, typeName_, local - timezone->asSeconds(), timezone, true);
}

ATDateOrDerived::Ptr ATDateOrDerivedImpl::addTimezone(const RefCountPointer<const ATDurationOrDerived> &timezone,
                                                      const DynamicContext *context) const
{
  // Built first, so a duration that is not a valid timezone raises its error even when this date
  // has no timezone.
  Timezone::Ptr tz = new Timezone(timezone, context);
  // A date without a timezone has no fixed instant to convert, so it keeps its day and just gains
  // the zone.
  if(!hasTimezone_) return setTimezone(tz, context);
  // The day on which this date's first instant falls in the new zone.
  MAPM local = calendar::startOfDay(seconds_ + tz->asSeconds());
  // Unlike setTimezone, this may change the day: 2002-03-07-05:00 starts at 05:00 UTC, which is
  // 19:00 on March 6 at -10:00, so the result is 2002-03-06-10:00. Subtracting the offset turns
  // the local day start back into UTC, as the stored seconds require.
  return new ATDateOrDerivedImpl(typeURI_, typeName_, local - tz->asSeconds(), tz, true);
}

ATDateOrDerived::Ptr ATDateOrDerivedImpl::addMonths(const MAPM &months) const
{
  // Months are counted on the local calendar; with UTC seconds a date east of UTC would start from
  // the previous day, perhaps in another month.
  MAPM local = ATDateTimeOrDerivedImpl::addYearMonthDuration(localSeconds(), months);
  if(hasTimezone_) local -= timezone_->asSeconds();
  return new ATDateOrDerivedImpl(typeURI_, typeName_, local, timezone_, hasTimezone_);
}

ATDateOrDerived::Ptr ATDateOrDerivedImpl::addSeconds(const MAPM &seconds) const
{
  // The sum is cut to its day while still local: 2024-03-10 plus 36 hours is noon on March 11 and
  // becomes 2024-03-11. Cutting after the offset is subtracted would align the value to UTC days
  // instead.
  MAPM local = calendar::startOfDay(localSeconds() + seconds);
  if(hasTimezone_) local -= timezone_->asSeconds();
  return new ATDateOrDerivedImpl(typeURI_, typeName_, local, timezone_, hasTimezone_);
}

ATDateOrDerived::Ptr ATDateOrDerivedImpl::addYearMonthDuration(const RefCountPointer<const ATDurationOrDerived> &d,
                                                               const DynamicContext *context) const
{
  // Only the duration's months are read; a day or time part has no effect here.
  return addMonths(d->asMonths(context)->asMAPM());
}

ATDateOrDerived::Ptr ATDateOrDerivedImpl::subtractYearMonthDuration(
  const RefCountPointer<const ATDurationOrDerived> &d, const DynamicContext *context) const
{
  // Negating the months lets addMonths serve both directions.
  return addMonths(d->asMonths(context)->asMAPM().neg());
}

ATDateOrDerived::Ptr ATDateOrDerivedImpl::addDayTimeDuration(const RefCountPointer<const ATDurationOrDerived> &d,
                                                             const DynamicContext *context) const
{
  // Only the seconds of the duration count, days included, so P1D arrives as 86400.
  return addSeconds(d->asSeconds(context)->asMAPM());
}

ATDateOrDerived::Ptr ATDateOrDerivedImpl::subtractDayTimeDuration(const RefCountPointer<const ATDurationOrDerived> &d,
                                                                  const DynamicContext *context) const
{
  // The cut to the day start comes after the subtraction, so taking one hour from 2024-03-10 gives
  // 23:00 on March 9 and thus 2024-03-09.
  return addSeconds(d->asSeconds(context)->asMAPM().neg());
}

RefCountPointer<const ATDurationOrDerived> ATDateOrDerivedImpl::subtractDate(const ATDateOrDerived::Ptr &other,
                                                                             const DynamicContext *context) const
{
  // The cast is unchecked: it relies on every ATDateOrDerived passed in being an
  // ATDateOrDerivedImpl.
  const ATDateOrDerivedImpl *o = static_cast<const ATDateOrDerivedImpl *>(other.get());
  // This date minus the other, both normalised with the same context: 2024-03-10Z minus
  // 2024-03-10+05:30 is 19800 seconds, or PT5H30M.
  return context->getItemFactory()->createDayTimeDuration(normalisedSeconds(context) - o->normalisedSeconds(context),
                                                          context);
}

AnyAtomicType::Ptr ATDateOrDerivedImpl::castAsInternal(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                                       const XMLCh *targetType, const DynamicContext *context) const
{
  ItemFactory *factory = context->getItemFactory();
  // Sorts the targets first: the string types return at once, unknown ones go to the base class,
  // and only six calendar types get past it. The default branches of the two later switches
  // therefore mean G_YEAR_MONTH, and a new target added here needs its own case in both.
  switch(targetIndex) {
  case ANY_SIMPLE_TYPE:
  case STRING:
  case UNTYPED_ATOMIC:
    return factory->createDerivedFromAtomicType(targetIndex, targetURI, targetType, asString(context), context);
  case DATE_TIME:
  case G_DAY:
  case G_MONTH:
  case G_MONTH_DAY:
  case G_YEAR:
  case G_YEAR_MONTH: break;
  default: return AnyAtomicType::castAsInternal(targetIndex, targetURI, targetType, context);
  }

  MAPM year, month, day;
  // The fields are those of the date's own timezone, so a cast does not shift the day.
  calendar::dateOf(localSeconds(), year, month, day);
  XMLBuffer buffer(1023, context->getMemoryManager());
  switch(targetIndex) {
  case DATE_TIME:
    appendText(buffer);
    // A date becomes the dateTime at midnight of its day, in the same timezone.
    buffer.append(u"T00:00:00");
    break;
  case G_DAY:
    // The leading hyphens stand for the omitted fields: day 10 is "---10", and below, March is
    // "--03" and March 10 is "--03-10".
    buffer.append(u"---");
    DateUtils::appendZeroPadded(day, 2, buffer);
    break;
  case G_MONTH:
    buffer.append(u"--");
    DateUtils::appendZeroPadded(month, 2, buffer);
    break;
  case G_MONTH_DAY:
    buffer.append(u"--");
    DateUtils::appendZeroPadded(month, 2, buffer);
    buffer.append(u'-');
    DateUtils::appendZeroPadded(day, 2, buffer);
    break;
  case G_YEAR: DateUtils::appendZeroPadded(year, 4, buffer); break;
  default:
    DateUtils::appendZeroPadded(year, 4, buffer);
    buffer.append(u'-');
    DateUtils::appendZeroPadded(month, 2, buffer);
    break;
  }
  // The offset ends every one of these forms, so it is added once, after the fields:
  // 2024-03-10+05:30 cast to a dateTime reads "2024-03-10T00:00:00+05:30". A date without a
  // timezone gives a result without one.
  if(hasTimezone_) timezone_->appendTo(buffer);
  // The text belongs to the buffer and is valid only until this method returns.
  const XMLCh *text = buffer.getRawBuffer();
  switch(targetIndex) {
  // The factory receives text with the target's URI and name, so each item is built from its
  // lexical form as the requested type, derived or not.
  case DATE_TIME: return factory->createDateTimeOrDerived(targetURI, targetType, text, context);
  case G_DAY: return factory->createGDayOrDerived(targetURI, targetType, text, context);
  case G_MONTH: return factory->createGMonthOrDerived(targetURI, targetType, text, context);
  case G_MONTH_DAY: return factory->createGMonthDayOrDerived(targetURI, targetType, text, context);
  case G_YEAR: return factory->createGYearOrDerived(targetURI, targetType, text, context);
  default: return factory->createGYearMonthOrDerived(targetURI, targetType, text, context);
  }
}
