// gYearMonth values: the lexical parser, the reference instant and the canonical
// components; the rest is shared in PartialDateItem.cpp.
#include "items/impl/ATGYearMonthOrDerivedImpl.hpp"

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/DynamicContext.hpp"
#include "items/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/impl/CalendarSupport.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "items/DateUtils.hpp"

// Reads a year and month, checks them, and supplies the instant and canonical digits for the
// shared date code. The year stays a MAPM from scan to output, so it is not bound to the range of
// an int, while the month passes through int where days are counted. Construction raises on bad
// text before either component is stored.
XERCES_CPP_NAMESPACE_USE

namespace {

} // namespace

ATGYearMonthOrDerivedImpl::ATGYearMonthOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                                     const DynamicContext *)
  : PartialDateItem(typeURI, typeName), month_(0), year_(0)
{
  setGYearMonth(value);
}

void ATGYearMonthOrDerivedImpl::setGYearMonth(const XMLCh *value)
{
  calendar::Lexical t;
  if(!calendar::scan(value, calendar::YEAR | calendar::MONTH, t)) VINTREL_RAISE(InvalidGYearMonth, 0);
  // There is no year zero: 0000-05 is refused, while years on either side of zero pass. The month
  // must be in range here because referenceInstant uses it to find the length of the month.
  if(t.month < 1 || t.month > 12 || t.year.sign() == 0 || t.timezoneHours > 24 || t.timezoneMinutes > 59) VINTREL_RAISE(InvalidGYearMonth, 0);
  setTimezoneFrom(t);
  month_ = MAPM(t.month);
  year_ = t.year;
}

MAPM ATGYearMonthOrDerivedImpl::parseGYearMonth(const XMLCh *value, const MAPM &implicitTimezone)
{
  return parseReference(value, implicitTimezone);
}

const XMLCh *ATGYearMonthOrDerivedImpl::getPrimitiveName() { return SchemaSymbols::fgDT_YEARMONTH; }
AnyAtomicType::AtomicObjectType ATGYearMonthOrDerivedImpl::getTypeIndex() { return G_YEAR_MONTH; }

MAPM ATGYearMonthOrDerivedImpl::referenceInstant(const MAPM &offset) const
{
  // The length of the month depends on the value's own year: 2023-02 is placed at 28 February and
  // 2024-02 at 29 February. The MAPM form of daysInMonth is used since the year may be too large
  // for an int. Subtracting the offset in seconds then turns local midnight into UTC.
  return DateUtils::dayNumberFromDate(MAPM(calendar::daysInMonth(year_, DateUtils::asInt(month_))), month_, year_) * MAPM(calendar::SECONDS_PER_DAY) - offset;
}

void ATGYearMonthOrDerivedImpl::appendComponents(XMLBuffer &buffer) const
{
  DateUtils::appendZeroPadded(year_, 4, buffer);
  buffer.append(u'-');
  DateUtils::appendZeroPadded(month_, 2, buffer);
}

bool ATGYearMonthOrDerivedImpl::equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const
{
  return equalsAt(target, context, VINTREL_SITE);
}

ATGYearMonthOrDerived::Ptr ATGYearMonthOrDerivedImpl::create(const XMLCh *typeURI, const XMLCh *typeName,
                                                             const XMLCh *value, const DynamicContext *context)
{
  return context->getItemFactory()->createGYearMonthOrDerived(typeURI, typeName, value, context);
}
