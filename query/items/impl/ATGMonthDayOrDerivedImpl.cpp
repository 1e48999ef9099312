// gMonthDay values: the lexical parser, the reference instant and the canonical
// components; the rest is shared in PartialDateItem.cpp.
#include "items/impl/ATGMonthDayOrDerivedImpl.hpp"

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/DynamicContext.hpp"
#include "items/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/impl/CalendarSupport.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "items/DateUtils.hpp"

// Reads a month and day without a year, checks both, and supplies the instant and canonical digits
// that the shared date code needs. The constructor does all its work through setGMonthDay, which
// raises before any component is stored. From then on order and equality rest on referenceInstant,
// not on the two components one by one.
XERCES_CPP_NAMESPACE_USE

namespace {

} // namespace

ATGMonthDayOrDerivedImpl::ATGMonthDayOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                                   const DynamicContext *)
  : PartialDateItem(typeURI, typeName), day_(0), month_(0)
{
  setGMonthDay(value);
}

void ATGMonthDayOrDerivedImpl::setGMonthDay(const XMLCh *value)
{
  calendar::Lexical t;
  if(!calendar::scan(value, calendar::MONTH | calendar::DAY, t)) VINTREL_RAISE(InvalidGMonthDay, 0);
  // The day is checked against 31 whatever the month, so --04-31 is accepted here. A stricter
  // check would refuse text that is now valid.
  if(t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.timezoneHours > 24 || t.timezoneMinutes > 59) VINTREL_RAISE(InvalidGMonthDay, 0);
  setTimezoneFrom(t);
  day_ = MAPM(t.day);
  month_ = MAPM(t.month);
}

MAPM ATGMonthDayOrDerivedImpl::parseGMonthDay(const XMLCh *value, const MAPM &implicitTimezone)
{
  return parseReference(value, implicitTimezone);
}

const XMLCh *ATGMonthDayOrDerivedImpl::getPrimitiveName() { return SchemaSymbols::fgDT_MONTHDAY; }
AnyAtomicType::AtomicObjectType ATGMonthDayOrDerivedImpl::getTypeIndex() { return G_MONTH_DAY; }

MAPM ATGMonthDayOrDerivedImpl::referenceInstant(const MAPM &offset) const
{
  // 1972 is a leap year, which gives --02-29 a date of its own, apart from --03-01. Since --02-30
  // runs over into 1 March, it has the same instant as --03-01 when the timezones agree, and the
  // two then compare equal although their canonical texts differ.
  return DateUtils::dayNumberFromDate(day_, month_, MAPM(1972)) * MAPM(calendar::SECONDS_PER_DAY) - offset;
}

void ATGMonthDayOrDerivedImpl::appendComponents(XMLBuffer &buffer) const
{
  buffer.append(u"--");
  DateUtils::appendZeroPadded(month_, 2, buffer);
  buffer.append(u'-');
  DateUtils::appendZeroPadded(day_, 2, buffer);
}

bool ATGMonthDayOrDerivedImpl::equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const
{
  return equalsAt(target, context, VINTREL_SITE);
}

ATGMonthDayOrDerived::Ptr ATGMonthDayOrDerivedImpl::create(const XMLCh *typeURI, const XMLCh *typeName,
                                                           const XMLCh *value, const DynamicContext *context)
{
  return context->getItemFactory()->createGMonthDayOrDerived(typeURI, typeName, value, context);
}
