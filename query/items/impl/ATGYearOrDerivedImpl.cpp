// gYear values: the lexical parser, the reference instant and the canonical
// components; the rest is shared in PartialDateItem.cpp.
#include "items/impl/ATGYearOrDerivedImpl.hpp"

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/DynamicContext.hpp"
#include "items/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/impl/CalendarSupport.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "items/DateUtils.hpp"

// Reads a year, checks it, and supplies the instant and canonical digits for the shared date code.
// The year is held as a MAPM throughout, so long years need no int conversion. The constructor
// leaves all parsing to setGYear, which raises before year_ is set if the text or timezone is bad.
XERCES_CPP_NAMESPACE_USE

namespace {

} // namespace

ATGYearOrDerivedImpl::ATGYearOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                           const DynamicContext *)
  : PartialDateItem(typeURI, typeName), year_(0)
{
  setGYear(value);
}

void ATGYearOrDerivedImpl::setGYear(const XMLCh *value)
{
  calendar::Lexical t;
  if(!calendar::scan(value, calendar::YEAR, t)) VINTREL_RAISE(InvalidGYear, 0);
  // Only the value zero is refused, since the calendar used here has no year 0; negative years
  // pass.
  if(t.year.sign() == 0 || t.timezoneHours > 24 || t.timezoneMinutes > 59) VINTREL_RAISE(InvalidGYear, 0);
  setTimezoneFrom(t);
  year_ = t.year;
}

MAPM ATGYearOrDerivedImpl::parseGYear(const XMLCh *value, const MAPM &implicitTimezone)
{
  return parseReference(value, implicitTimezone);
}

const XMLCh *ATGYearOrDerivedImpl::getPrimitiveName() { return SchemaSymbols::fgDT_YEAR; }
AnyAtomicType::AtomicObjectType ATGYearOrDerivedImpl::getTypeIndex() { return G_YEAR; }

MAPM ATGYearOrDerivedImpl::referenceInstant(const MAPM &offset) const
{
  // A year stands at the midnight that starts 1 January, less the offset in seconds: 2000+01:00 is
  // 31 December 1999 23:00 UTC. Changing the day or month would move all gYear instants.
  return DateUtils::dayNumberFromDate(MAPM(1), MAPM(1), year_) * MAPM(calendar::SECONDS_PER_DAY) - offset;
}

void ATGYearOrDerivedImpl::appendComponents(XMLBuffer &buffer) const
{
  // Four is the padded width, so year 987 is written 0987.
  DateUtils::appendZeroPadded(year_, 4, buffer);
}

bool ATGYearOrDerivedImpl::equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const
{
  return equalsAt(target, context, VINTREL_SITE);
}

ATGYearOrDerived::Ptr ATGYearOrDerivedImpl::create(const XMLCh *typeURI, const XMLCh *typeName,
                                                   const XMLCh *value, const DynamicContext *context)
{
  return context->getItemFactory()->createGYearOrDerived(typeURI, typeName, value, context);
}
