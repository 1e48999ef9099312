// gYearMonth values: the lexical parser, the canonical text, comparison by
// reference instant and timezone replacement (ATGYearMonthOrDerivedImpl.hpp).
#include "items/impl/ATGYearMonthOrDerivedImpl.hpp"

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

[[noreturn]] void invalid(const XMLCh *function = u"ATGYearMonthOrDerivedImpl::setGYearMonth")
{
  throw XPath2TypeCastException(function, u"Invalid representation of gYearMonth [err:FORG0001]", 0, __FILE__,
                                __LINE__);
}

} // namespace

ATGYearMonthOrDerivedImpl::ATGYearMonthOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                                     const DynamicContext *)
  : _month(0), _year(0), _hasTimezone(false), _typeName(typeName), _typeURI(typeURI)
{
  setGYearMonth(value);
}

void ATGYearMonthOrDerivedImpl::setGYearMonth(const XMLCh *value)
{
  calendar::Lexical t;
  if(!calendar::scan(value, calendar::YEAR | calendar::MONTH, t)) invalid();
  if(t.month < 1 || t.month > 12 || t.year.sign() == 0 || t.timezoneHours > 24 || t.timezoneMinutes > 59) invalid();
  _timezone = new Timezone(Timezone::convert(t.timezonePositive, t.timezoneHours, t.timezoneMinutes));
  _hasTimezone = t.hasTimezone;
  _month = MAPM(t.month);
  _year = t.year;
}

MAPM ATGYearMonthOrDerivedImpl::parseGYearMonth(const XMLCh *value, const MAPM &implicitTimezone)
{
  ATGYearMonthOrDerivedImpl parsed(0, 0, value, 0);
  return parsed.referenceInstant(parsed._hasTimezone ? parsed._timezone->asSeconds() : implicitTimezone);
}

void *ATGYearMonthOrDerivedImpl::getInterface(const XMLCh *name) const
{
  return name == Item::gVintrel ? const_cast<ATGYearMonthOrDerivedImpl *>(this) : 0;
}

const XMLCh *ATGYearMonthOrDerivedImpl::getPrimitiveTypeName() const { return getPrimitiveName(); }
const XMLCh *ATGYearMonthOrDerivedImpl::getPrimitiveName() { return SchemaSymbols::fgDT_YEARMONTH; }
AnyAtomicType::AtomicObjectType ATGYearMonthOrDerivedImpl::getTypeIndex() { return G_YEAR_MONTH; }
AnyAtomicType::AtomicObjectType ATGYearMonthOrDerivedImpl::getPrimitiveTypeIndex() const { return getTypeIndex(); }
const XMLCh *ATGYearMonthOrDerivedImpl::getTypeName() const { return _typeName; }
const XMLCh *ATGYearMonthOrDerivedImpl::getTypeURI() const { return _typeURI; }
bool ATGYearMonthOrDerivedImpl::hasTimezone() const { return _hasTimezone; }

MAPM ATGYearMonthOrDerivedImpl::referenceInstant(const MAPM &offset) const
{
  return DateUtils::dayNumberFromDate(MAPM(calendar::daysInMonth(_year, DateUtils::asInt(_month))), _month, _year) * MAPM(calendar::SECONDS_PER_DAY) - offset;
}

MAPM ATGYearMonthOrDerivedImpl::buildReferenceDateTime(const DynamicContext *context) const
{
  return referenceInstant(_hasTimezone ? _timezone->asSeconds() : calendar::implicitTimezone(context));
}

void ATGYearMonthOrDerivedImpl::appendComponents(XMLBuffer &buffer) const
{
  DateUtils::appendZeroPadded(_year, 4, buffer);
  buffer.append(u'-');
  DateUtils::appendZeroPadded(_month, 2, buffer);
}

const XMLCh *ATGYearMonthOrDerivedImpl::asString(const DynamicContext *context) const
{
  XMLBuffer buffer(1023, context->getMemoryManager());
  appendComponents(buffer);
  if(_hasTimezone) _timezone->appendTo(buffer);
  return calendar::intern(buffer, context);
}

int ATGYearMonthOrDerivedImpl::compare(const ATGYearMonthOrDerived::Ptr &other, const DynamicContext *context) const
{
  const ATGYearMonthOrDerivedImpl *o = static_cast<const ATGYearMonthOrDerivedImpl *>(other.get());
  return buildReferenceDateTime(context).compare(o->buildReferenceDateTime(context));
}

bool ATGYearMonthOrDerivedImpl::equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const
{
  if(target->getPrimitiveTypeIndex() != G_YEAR_MONTH)
    throw IllegalArgumentException(u"ATGYearMonthOrDerivedImpl::equals",
                                   u"Equality operator for given types not supported [err:XPTY0004]", 0, __FILE__,
                                   __LINE__);
  return compare(ATGYearMonthOrDerived::Ptr(static_cast<const ATGYearMonthOrDerived *>(target.get())), context) == 0;
}

ATGYearMonthOrDerived::Ptr ATGYearMonthOrDerivedImpl::setTimezone(const Timezone::Ptr &timezone, const DynamicContext *context) const
{
  XMLBuffer buffer(1023, context->getMemoryManager());
  appendComponents(buffer);
  if(timezone.notNull()) timezone->appendTo(buffer);
  return context->getItemFactory()->createGYearMonthOrDerived(_typeURI, _typeName, buffer.getRawBuffer(), context);
}
