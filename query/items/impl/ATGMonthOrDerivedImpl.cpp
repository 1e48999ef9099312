// gMonth values: the lexical parser, the canonical text, comparison by
// reference instant and timezone replacement (ATGMonthOrDerivedImpl.hpp).
#include "items/impl/ATGMonthOrDerivedImpl.hpp"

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

[[noreturn]] void invalid(const XMLCh *function = u"ATGMonthOrDerivedImpl::setGMonth")
{
  throw XPath2TypeCastException(function, u"Invalid representation of gMonth [err:FORG0001]", 0, __FILE__,
                                __LINE__);
}

} // namespace

ATGMonthOrDerivedImpl::ATGMonthOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                             const DynamicContext *)
  : _month(0), _hasTimezone(false), _typeName(typeName), _typeURI(typeURI)
{
  setGMonth(value);
}

void ATGMonthOrDerivedImpl::setGMonth(const XMLCh *value)
{
  if(value == 0) invalid(u"XSGMonthImpl::setGMonth");
  calendar::Lexical t;
  if(!calendar::scan(value, calendar::MONTH, t)) invalid();
  if(t.month < 1 || t.month > 12 || t.timezoneHours > 24 || t.timezoneMinutes > 59) invalid();
  _timezone = new Timezone(Timezone::convert(t.timezonePositive, t.timezoneHours, t.timezoneMinutes));
  _hasTimezone = t.hasTimezone;
  _month = MAPM(t.month);
}

MAPM ATGMonthOrDerivedImpl::parseGMonth(const XMLCh *value, const MAPM &implicitTimezone)
{
  ATGMonthOrDerivedImpl parsed(0, 0, value, 0);
  return parsed.referenceInstant(parsed._hasTimezone ? parsed._timezone->asSeconds() : implicitTimezone);
}

void *ATGMonthOrDerivedImpl::getInterface(const XMLCh *name) const
{
  return name == Item::gVintrel ? const_cast<ATGMonthOrDerivedImpl *>(this) : 0;
}

const XMLCh *ATGMonthOrDerivedImpl::getPrimitiveTypeName() const { return getPrimitiveName(); }
const XMLCh *ATGMonthOrDerivedImpl::getPrimitiveName() { return SchemaSymbols::fgDT_MONTH; }
AnyAtomicType::AtomicObjectType ATGMonthOrDerivedImpl::getTypeIndex() { return G_MONTH; }
AnyAtomicType::AtomicObjectType ATGMonthOrDerivedImpl::getPrimitiveTypeIndex() const { return getTypeIndex(); }
const XMLCh *ATGMonthOrDerivedImpl::getTypeName() const { return _typeName; }
const XMLCh *ATGMonthOrDerivedImpl::getTypeURI() const { return _typeURI; }
bool ATGMonthOrDerivedImpl::hasTimezone() const { return _hasTimezone; }

MAPM ATGMonthOrDerivedImpl::referenceInstant(const MAPM &offset) const
{
  return DateUtils::dayNumberFromDate(MAPM(DateUtils::daysInMonth(1972, DateUtils::asInt(_month))), _month, MAPM(1972)) * MAPM(calendar::SECONDS_PER_DAY) - offset;
}

MAPM ATGMonthOrDerivedImpl::buildReferenceDateTime(const DynamicContext *context) const
{
  return referenceInstant(_hasTimezone ? _timezone->asSeconds() : calendar::implicitTimezone(context));
}

void ATGMonthOrDerivedImpl::appendComponents(XMLBuffer &buffer) const
{
  buffer.append(u"--");
  DateUtils::appendZeroPadded(_month, 2, buffer);
}

const XMLCh *ATGMonthOrDerivedImpl::asString(const DynamicContext *context) const
{
  XMLBuffer buffer(1023, context->getMemoryManager());
  appendComponents(buffer);
  if(_hasTimezone) _timezone->appendTo(buffer);
  return calendar::intern(buffer, context);
}

int ATGMonthOrDerivedImpl::compare(const ATGMonthOrDerived::Ptr &other, const DynamicContext *context) const
{
  const ATGMonthOrDerivedImpl *o = static_cast<const ATGMonthOrDerivedImpl *>(other.get());
  return buildReferenceDateTime(context).compare(o->buildReferenceDateTime(context));
}

bool ATGMonthOrDerivedImpl::equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const
{
  if(target->getPrimitiveTypeIndex() != G_MONTH)
    throw IllegalArgumentException(u"ATGMonthOrDerivedImpl::equals",
                                   u"Equality operator for given types not supported [err:XPTY0004]", 0, __FILE__,
                                   __LINE__);
  return compare(ATGMonthOrDerived::Ptr(static_cast<const ATGMonthOrDerived *>(target.get())), context) == 0;
}

ATGMonthOrDerived::Ptr ATGMonthOrDerivedImpl::setTimezone(const Timezone::Ptr &timezone, const DynamicContext *context) const
{
  XMLBuffer buffer(1023, context->getMemoryManager());
  appendComponents(buffer);
  if(timezone.notNull()) timezone->appendTo(buffer);
  return context->getItemFactory()->createGMonthOrDerived(_typeURI, _typeName, buffer.getRawBuffer(), context);
}
