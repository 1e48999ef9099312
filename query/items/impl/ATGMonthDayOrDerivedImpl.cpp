// gMonthDay values: the lexical parser, the canonical text, comparison by
// reference instant and timezone replacement (ATGMonthDayOrDerivedImpl.hpp).
#include "items/impl/ATGMonthDayOrDerivedImpl.hpp"

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/impl/CalendarSupport.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "utils/DateUtils.hpp"

XERCES_CPP_NAMESPACE_USE

namespace {

[[noreturn]] void invalid(const XMLCh *function = u"XSGMonthDayImpl::setGMonthDay")
{
  throw XPath2TypeCastException(function, u"Invalid representation of gMonthDay [err:FORG0001]", 0, __FILE__,
                                __LINE__);
}

} // namespace

ATGMonthDayOrDerivedImpl::ATGMonthDayOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                                   const DynamicContext *)
  : _day(0), _month(0), _hasTimezone(false), _typeName(typeName), _typeURI(typeURI)
{
  setGMonthDay(value);
}

void ATGMonthDayOrDerivedImpl::setGMonthDay(const XMLCh *value)
{
  calendar::Lexical t;
  if(!calendar::scan(value, calendar::MONTH | calendar::DAY, t)) invalid();
  if(t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.timezoneHours > 24 || t.timezoneMinutes > 59) invalid();
  _timezone = new Timezone(Timezone::convert(t.timezonePositive, t.timezoneHours, t.timezoneMinutes));
  _hasTimezone = t.hasTimezone;
  _day = MAPM(t.day);
  _month = MAPM(t.month);
}

MAPM ATGMonthDayOrDerivedImpl::parseGMonthDay(const XMLCh *value, const MAPM &implicitTimezone)
{
  ATGMonthDayOrDerivedImpl parsed(0, 0, value, 0);
  return parsed.referenceInstant(parsed._hasTimezone ? parsed._timezone->asSeconds() : implicitTimezone);
}

void *ATGMonthDayOrDerivedImpl::getInterface(const XMLCh *name) const
{
  return name == Item::gVintrel ? const_cast<ATGMonthDayOrDerivedImpl *>(this) : 0;
}

const XMLCh *ATGMonthDayOrDerivedImpl::getPrimitiveTypeName() const { return getPrimitiveName(); }
const XMLCh *ATGMonthDayOrDerivedImpl::getPrimitiveName() { return SchemaSymbols::fgDT_MONTHDAY; }
AnyAtomicType::AtomicObjectType ATGMonthDayOrDerivedImpl::getTypeIndex() { return G_MONTH_DAY; }
AnyAtomicType::AtomicObjectType ATGMonthDayOrDerivedImpl::getPrimitiveTypeIndex() const { return getTypeIndex(); }
const XMLCh *ATGMonthDayOrDerivedImpl::getTypeName() const { return _typeName; }
const XMLCh *ATGMonthDayOrDerivedImpl::getTypeURI() const { return _typeURI; }
bool ATGMonthDayOrDerivedImpl::hasTimezone() const { return _hasTimezone; }

MAPM ATGMonthDayOrDerivedImpl::referenceInstant(const MAPM &offset) const
{
  return DateUtils::dayNumberFromDate(_day, _month, MAPM(1972)) * MAPM(calendar::SECONDS_PER_DAY) - offset;
}

MAPM ATGMonthDayOrDerivedImpl::buildReferenceDateTime(const DynamicContext *context) const
{
  return referenceInstant(_hasTimezone ? _timezone->asSeconds() : calendar::implicitTimezone(context));
}

void ATGMonthDayOrDerivedImpl::appendComponents(XMLBuffer &buffer) const
{
  buffer.append(u"--");
  DateUtils::appendZeroPadded(_month, 2, buffer);
  buffer.append(u'-');
  DateUtils::appendZeroPadded(_day, 2, buffer);
}

const XMLCh *ATGMonthDayOrDerivedImpl::asString(const DynamicContext *context) const
{
  XMLBuffer buffer(1023, context->getMemoryManager());
  appendComponents(buffer);
  if(_hasTimezone) _timezone->appendTo(buffer);
  return calendar::intern(buffer, context);
}

int ATGMonthDayOrDerivedImpl::compare(const ATGMonthDayOrDerived::Ptr &other, const DynamicContext *context) const
{
  const ATGMonthDayOrDerivedImpl *o = static_cast<const ATGMonthDayOrDerivedImpl *>(other.get());
  return buildReferenceDateTime(context).compare(o->buildReferenceDateTime(context));
}

bool ATGMonthDayOrDerivedImpl::equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const
{
  if(target->getPrimitiveTypeIndex() != G_MONTH_DAY)
    throw IllegalArgumentException(u"ATGMonthDayOrDerivedImpl::equals",
                                   u"Equality operator for given types not supported [err:XPTY0004]", 0, __FILE__,
                                   __LINE__);
  return compare(ATGMonthDayOrDerived::Ptr(static_cast<const ATGMonthDayOrDerived *>(target.get())), context) == 0;
}

ATGMonthDayOrDerived::Ptr ATGMonthDayOrDerivedImpl::setTimezone(const Timezone::Ptr &timezone, const DynamicContext *context) const
{
  XMLBuffer buffer(1023, context->getMemoryManager());
  appendComponents(buffer);
  if(timezone.notNull()) timezone->appendTo(buffer);
  return context->getItemFactory()->createGMonthDayOrDerived(_typeURI, _typeName, buffer.getRawBuffer(), context);
}
