// xs:time values: the lexical parser, the canonical text, comparison on the
// reference day, timezone operations, arithmetic modulo one day, the
// difference of two times and casts.
#include "items/impl/ATTimeOrDerivedImpl.hpp"

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/DynamicContext.hpp"
#include "items/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATDateOrDerived.hpp"
#include "items/ATDateTimeOrDerived.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "items/impl/CalendarSupport.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "items/DateUtils.hpp"

// Parses a time into a count of seconds since midnight and an optional timezone, and builds a new
// item for every operation that changes one of them. Components, text and duration arithmetic work
// on the local clock reading in seconds_. Comparison and subtraction need a point on a common line
// instead, which instantAt forms from the reading and an offset. Results that could leave the day
// are reduced modulo 86400, which keeps the range that setTime establishes.
XERCES_CPP_NAMESPACE_USE

namespace {

// Day number of 1972-12-31, the day on which times are compared.
const int REFERENCE_DAY = 720257;

// A local static is built on the first call, so it does not depend on the order in which the
// statics of other source files are initialised.
const MAPM &secondsPerDay()
{
  static const MAPM value(calendar::SECONDS_PER_DAY);
  return value;
}

} // namespace

ATTimeOrDerivedImpl::ATTimeOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                         const DynamicContext *)
  : SecondCountItem(typeURI, typeName)
{
  setTime(value);
}

void ATTimeOrDerivedImpl::setTime(const XMLCh *value)
{
  calendar::Lexical t;
  if(!calendar::scan(value, calendar::TIME, t)) VINTREL_RAISE(InvalidTime, 0);
  static const MAPM sixty(60);
  // Seconds are compared as MAPM because they may have a fraction: 59.999 passes and 60 does not.
  // Hour 24 is let through here for the special case below.
  if(t.hours > 24 || t.minutes > 59 || t.seconds >= sixty || t.timezoneHours > 24 || t.timezoneMinutes > 59)
    VINTREL_RAISE(InvalidTime, 0);
  // 24:00:00 is the midnight that starts the day.
  if(t.hours == 24) {
    // With hour 24 only zero minutes and seconds are accepted, so 24:00:00 becomes 0 while
    // 24:00:01 is an error. Without this step seconds_ could reach 86400, outside its range.
    if(t.minutes != 0 || t.seconds.sign() != 0) VINTREL_RAISE(InvalidTime, 0);
    t.hours = 0;
  }
  setTimezoneFrom(t);
  // The timezone is not applied here: 13:20:30.5 is stored as 48000 + 30.5 = 48030.5 whatever its
  // offset.
  seconds_ = MAPM(t.hours * 3600 + t.minutes * 60) + t.seconds;
}

MAPM ATTimeOrDerivedImpl::parseTime(const XMLCh *value, const MAPM &implicitTimezone)
{
  return parseReference(value, implicitTimezone);
}

const XMLCh *ATTimeOrDerivedImpl::getPrimitiveName() { return SchemaSymbols::fgDT_TIME; }
AnyAtomicType::AtomicObjectType ATTimeOrDerivedImpl::getTypeIndex() { return TIME; }

MAPM ATTimeOrDerivedImpl::instantAt(const MAPM &offset) const
{
  // The offset is local time minus UTC, so it is subtracted. The sum is not wrapped to the day:
  // 01:00 at +02:00 gives 3600 - 7200 = -3600 seconds from the start of the reference day, which
  // sorts before 00:00 at UTC.
  return MAPM(REFERENCE_DAY) * secondsPerDay() + seconds_ - offset;
}

void ATTimeOrDerivedImpl::appendText(XMLBuffer &buffer) const
{
  // Writes only the clock reading; no timezone is added at this point.
  calendar::Fields f;
  calendar::fieldsOf(seconds_, f);
  DateUtils::appendZeroPadded(f.hours, 2, buffer);
  buffer.append(u':');
  DateUtils::appendZeroPadded(f.minutes, 2, buffer);
  buffer.append(u':');
  calendar::appendSecondsField(f.seconds, buffer);
}

bool ATTimeOrDerivedImpl::equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const
{
  return equalsAt(target, context, VINTREL_SITE);
}

RefCountPointer<const ATDecimalOrDerived> ATTimeOrDerivedImpl::getHours(const DynamicContext *context) const
{
  // Taken from the unshifted count, so 10:00 at +02:00 has hour 10, not 8. Minutes and seconds are
  // read the same way.
  return calendar::componentOf(seconds_, calendar::HOURS, context);
}

RefCountPointer<const ATDecimalOrDerived> ATTimeOrDerivedImpl::getMinutes(const DynamicContext *context) const
{
  return calendar::componentOf(seconds_, calendar::MINUTES, context);
}

RefCountPointer<const ATDecimalOrDerived> ATTimeOrDerivedImpl::getSeconds(const DynamicContext *context) const
{
  return calendar::componentOf(seconds_, calendar::SECONDS, context);
}

ATTimeOrDerived::Ptr ATTimeOrDerivedImpl::setTimezone(const Timezone::Ptr &timezone, const DynamicContext *) const
{
  // Replaces the label and leaves the clock reading alone, so a time that had another timezone now
  // names a different instant. A null pointer removes the timezone, and the flag follows from it.
  return new ATTimeOrDerivedImpl(typeURI_, typeName_, seconds_, timezone, timezone.notNull());
}

ATTimeOrDerived::Ptr ATTimeOrDerivedImpl::addTimezone(const RefCountPointer<const ATDurationOrDerived> &timezone,
                                                      const DynamicContext *context) const
{
  Timezone::Ptr tz = new Timezone(timezone, context);
  // Without a timezone there is no instant to preserve, so the new one is simply attached.
  if(!hasTimezone_) return setTimezone(tz, context);
  // Goes to UTC with the old offset and back to local time with the new one. 23:30 at UTC moved to
  // +02:00 is 84600 - 0 + 7200 = 91800, which wraps to 5400, or 01:30; the change of day is
  // dropped.
  MAPM moved = DateUtils::floorModulo(seconds_ - timezone_->asSeconds() + tz->asSeconds(), secondsPerDay());
  return new ATTimeOrDerivedImpl(typeURI_, typeName_, moved, tz, true);
}

ATTimeOrDerived::Ptr ATTimeOrDerivedImpl::addDayTimeDuration(const MAPM &seconds, const DynamicContext *) const
{
  // The modulo must be the flooring one, because the sum may be negative: 00:30 minus one hour is
  // 1800 - 3600 = -1800 and has to become 84600, or 23:30. The timezone is carried over unchanged.
  return new ATTimeOrDerivedImpl(typeURI_, typeName_, DateUtils::floorModulo(seconds_ + seconds, secondsPerDay()),
                                 timezone_, hasTimezone_);
}

ATTimeOrDerived::Ptr ATTimeOrDerivedImpl::addDayTimeDuration(const RefCountPointer<const ATDurationOrDerived> &d,
                                                             const DynamicContext *context) const
{
  return addDayTimeDuration(d->asSeconds(context)->asMAPM(), context);
}

ATTimeOrDerived::Ptr ATTimeOrDerivedImpl::subtractDayTimeDuration(const RefCountPointer<const ATDurationOrDerived> &d,
                                                                  const DynamicContext *context) const
{
  // Subtraction is addition of the negated seconds, so both directions share the same wrap at
  // midnight.
  return addDayTimeDuration(d->asSeconds(context)->asMAPM().neg(), context);
}

RefCountPointer<const ATDurationOrDerived> ATTimeOrDerivedImpl::subtractTime(const ATTimeOrDerived::Ptr &other,
                                                                             const DynamicContext *context) const
{
  // The cast is unchecked: other must be an object of this class.
  const ATTimeOrDerivedImpl *o = static_cast<const ATTimeOrDerivedImpl *>(other.get());
  return context->getItemFactory()->createDayTimeDuration(
    normalisedSeconds(context) - o->normalisedSeconds(context), context);
}

AnyAtomicType::Ptr ATTimeOrDerivedImpl::castAsInternal(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                                       const XMLCh *targetType, const DynamicContext *context) const
{
  ItemFactory *factory = context->getItemFactory();
  switch(targetIndex) {
  case ANY_SIMPLE_TYPE:
  case STRING:
  case UNTYPED_ATOMIC:
    // The text form serves all three targets; the factory receives the target type's name along
    // with it.
    return factory->createDerivedFromAtomicType(targetIndex, targetURI, targetType, asString(context), context);
  case DATE_TIME: {
    // Today's date on the machine's clock, without its timezone.
    ATDateOrDerived::Ptr today = DateUtils::currentDateItem(context)->setTimezone(Timezone::Ptr(), context);
    // Date and time are joined as dateTime text. The date had to lose its timezone first, since
    // that form has no place for one before the T.
    XMLBuffer buffer(1023, context->getMemoryManager());
    buffer.append(today->asString(context));
    buffer.append(u'T');
    buffer.append(asString(context));
    return factory->createDateTimeOrDerived(targetURI, targetType, buffer.getRawBuffer(), context);
  }
  default: return AnyAtomicType::castAsInternal(targetIndex, targetURI, targetType, context);
  }
}
