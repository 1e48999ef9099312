// gDay values: the lexical parser, the reference instant and the canonical
// components; the rest is shared in PartialDateItem.cpp.
#include "items/impl/ATGDayOrDerivedImpl.hpp"

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/DynamicContext.hpp"
#include "items/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/impl/CalendarSupport.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "items/DateUtils.hpp"

// Reads the text of a day that recurs in each month, checks it, and gives the shared date code a
// number, an instant and canonical digits. Construction scans, checks and only then stores, so bad
// text leaves by exception before an item exists. Afterwards day_ and the timezone are all that
// comparison and output work from.
XERCES_CPP_NAMESPACE_USE

namespace {

} // namespace

ATGDayOrDerivedImpl::ATGDayOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                         const DynamicContext *)
  : PartialDateItem(typeURI, typeName), day_(0)
{
  setGDay(value);
}

void ATGDayOrDerivedImpl::setGDay(const XMLCh *value)
{
  calendar::Lexical t;
  if(!calendar::scan(value, calendar::DAY, t)) VINTREL_RAISE(InvalidGDay, 0);
  // These limits are the coarse ones: +25:00 fails here as InvalidGDay, while +15:00 passes and is
  // left to the 14-hour limit behind setTimezoneFrom.
  if(t.day < 1 || t.day > 31 || t.timezoneHours > 24 || t.timezoneMinutes > 59) VINTREL_RAISE(InvalidGDay, 0);
  setTimezoneFrom(t);
  day_ = MAPM(t.day);
}

MAPM ATGDayOrDerivedImpl::parseGDay(const XMLCh *value, const MAPM &implicitTimezone)
{
  return parseReference(value, implicitTimezone);
}

const XMLCh *ATGDayOrDerivedImpl::getPrimitiveName() { return SchemaSymbols::fgDT_DAY; }
AnyAtomicType::AtomicObjectType ATGDayOrDerivedImpl::getTypeIndex() { return G_DAY; }

MAPM ATGDayOrDerivedImpl::referenceInstant(const MAPM &offset) const
{
  // December has 31 days, so each accepted day is a real date there. The offset is in seconds and
  // is subtracted: ---15+02:00 gives 15 December 00:00 less 7200 seconds, which is 14 December
  // 22:00 UTC.
  return DateUtils::dayNumberFromDate(day_, MAPM(12), MAPM(1972)) * MAPM(calendar::SECONDS_PER_DAY) - offset;
}

void ATGDayOrDerivedImpl::appendComponents(XMLBuffer &buffer) const
{
  buffer.append(u"---");
  DateUtils::appendZeroPadded(day_, 2, buffer);
}

bool ATGDayOrDerivedImpl::equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const
{
  return equalsAt(target, context, VINTREL_SITE);
}

ATGDayOrDerived::Ptr ATGDayOrDerivedImpl::create(const XMLCh *typeURI, const XMLCh *typeName,
                                                 const XMLCh *value, const DynamicContext *context)
{
  return context->getItemFactory()->createGDayOrDerived(typeURI, typeName, value, context);
}
