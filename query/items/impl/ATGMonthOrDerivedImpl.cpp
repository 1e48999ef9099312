// gMonth values: the lexical parser, the reference instant and the canonical
// components; the rest is shared in PartialDateItem.cpp.
#include "items/impl/ATGMonthOrDerivedImpl.hpp"

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/DynamicContext.hpp"
#include "items/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/impl/CalendarSupport.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "items/DateUtils.hpp"

// Reads a month that recurs in each year, checks it, and supplies the instant and canonical digits
// for the shared date code. The constructor starts month_ at 0, which is no valid month, and
// setGMonth replaces it or raises. The later steps can therefore count on a month from 1 to 12.
XERCES_CPP_NAMESPACE_USE

namespace {

} // namespace

ATGMonthOrDerivedImpl::ATGMonthOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                             const DynamicContext *)
  : PartialDateItem(typeURI, typeName), month_(0)
{
  setGMonth(value);
}

void ATGMonthOrDerivedImpl::setGMonth(const XMLCh *value)
{
  // Null text is refused before the scan and raises the same error as malformed text.
  if(value == 0) VINTREL_RAISE(InvalidGMonth, 0);
  calendar::Lexical t;
  if(!calendar::scan(value, calendar::MONTH, t)) VINTREL_RAISE(InvalidGMonth, 0);
  if(t.month < 1 || t.month > 12 || t.timezoneHours > 24 || t.timezoneMinutes > 59) VINTREL_RAISE(InvalidGMonth, 0);
  setTimezoneFrom(t);
  month_ = MAPM(t.month);
}

MAPM ATGMonthOrDerivedImpl::parseGMonth(const XMLCh *value, const MAPM &implicitTimezone)
{
  return parseReference(value, implicitTimezone);
}

const XMLCh *ATGMonthOrDerivedImpl::getPrimitiveName() { return SchemaSymbols::fgDT_MONTH; }
AnyAtomicType::AtomicObjectType ATGMonthOrDerivedImpl::getTypeIndex() { return G_MONTH; }

MAPM ATGMonthOrDerivedImpl::referenceInstant(const MAPM &offset) const
{
  // The month is placed at the midnight that starts its last day in 1972, a leap year: --02 stands
  // at 29 February and --04 at 30 April. The day count needs a plain int, hence asInt, which is
  // fine for 1 to 12. Keep the same day rule for all values, because equality compares these
  // instants: --02Z and --02+01:00 lie 3600 seconds apart and so are not equal.
  return DateUtils::dayNumberFromDate(MAPM(DateUtils::daysInMonth(1972, DateUtils::asInt(month_))), month_, MAPM(1972)) * MAPM(calendar::SECONDS_PER_DAY) - offset;
}

void ATGMonthOrDerivedImpl::appendComponents(XMLBuffer &buffer) const
{
  buffer.append(u"--");
  DateUtils::appendZeroPadded(month_, 2, buffer);
}

bool ATGMonthOrDerivedImpl::equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const
{
  return equalsAt(target, context, VINTREL_SITE);
}

ATGMonthOrDerived::Ptr ATGMonthOrDerivedImpl::create(const XMLCh *typeURI, const XMLCh *typeName,
                                                     const XMLCh *value, const DynamicContext *context)
{
  return context->getItemFactory()->createGMonthOrDerived(typeURI, typeName, value, context);
}
