// Timezone offsets: validation, conversion to a duration and the lexical
// form (Timezone.hpp).
#include "items/Timezone.hpp"

#include <xercesc/framework/XMLBuffer.hpp>

#include "items/DynamicContext.hpp"
#include "items/ItemFactory.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "items/DateUtils.hpp"
#include "exceptions/ErrorTable.hpp"

// Keeps a timezone as a signed number of seconds. Both constructors pass the offset through
// validate, so the conversions to a duration and to text can rely on whole minutes within the
// permitted range.
XERCES_CPP_NAMESPACE_USE

namespace {

// 50400 seconds, the limit in either direction.
const int MAX_OFFSET = 14 * 3600;

} // namespace

Timezone::Timezone(const MAPM &seconds) : offset_(seconds)
{
  validate(offset_);
}

Timezone::Timezone(const RefCountPointer<const ATDurationOrDerived> &duration, const DynamicContext *context)
  : offset_(duration->asSeconds(context)->asMAPM())
{
  validate(offset_);
}

MAPM Timezone::convert(bool positive, int hours, int minutes)
{
  // The sign applies to the total, so hours and minutes are given as magnitudes: a negative 5:30
  // gives -19800, and -00:30 remains expressible.
  int seconds = hours * 3600 + minutes * 60;
  return MAPM(positive ? seconds : -seconds);
}

void Timezone::validate(const MAPM &seconds)
{
  // Exactly 14:00 passes on either side of zero.
  if(seconds.abs() > MAPM(MAX_OFFSET))
    VINTREL_RAISE(TimezoneOutOfRange, 0);
  // The text form has no seconds field, so 5430, which leaves 30, is rejected.
  if(seconds.rem(MAPM(60)).sign() != 0)
    VINTREL_RAISE(TimezoneNotWholeMinutes, 0);
}

bool Timezone::equals(const Timezone::Ptr &other) const
{
  return offset_ == other->offset_;
}

RefCountPointer<const ATDurationOrDerived> Timezone::asDayTimeDuration(const DynamicContext *context) const
{
  return context->getItemFactory()->createDayTimeDuration(offset_, context);
}

void Timezone::appendTo(XMLBuffer &buffer) const
{
  if(offset_.sign() == 0) {
    buffer.append(u'Z');
    return;
  }
  MAPM hours, rest;
  offset_.integer_div_rem(MAPM(3600), hours, rest);
  MAPM minutes = rest.integer_divide(MAPM(60));
  // Quotient and remainder carry the sign of the offset: -19800 splits into -5 and -30. Both are
  // negated once the sign is written, giving -05:30.
  if(offset_.sign() < 0) {
    buffer.append(u'-');
    hours = hours.neg();
    minutes = minutes.neg();
  }
  else {
    buffer.append(u'+');
  }
  DateUtils::appendZeroPadded(hours, 2, buffer);
  buffer.append(u':');
  DateUtils::appendZeroPadded(minutes, 2, buffer);
}

const XMLCh *Timezone::asString(const DynamicContext *context) const
{
  XMLBuffer buffer(1023, context->getMemoryManager());
  appendTo(buffer);
  // The buffer dies with this call, so the text is returned from the memory manager's string pool.
  return context->getMemoryManager()->getPooledString(buffer.getRawBuffer());
}
