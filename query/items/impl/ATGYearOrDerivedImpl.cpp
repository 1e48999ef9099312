// gYear values: the lexical parser, the canonical text, comparison by
// reference instant and timezone replacement (ATGYearOrDerivedImpl.hpp).
#include "items/impl/ATGYearOrDerivedImpl.hpp"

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

[[noreturn]] void invalid(const XMLCh *function = u"ATGYearOrDerivedImpl::setGYear")
{
  throw XPath2TypeCastException(function, u"Invalid representation of gYear [err:FORG0001]", 0, __FILE__,
                                __LINE__);
}

} // namespace

ATGYearOrDerivedImpl::ATGYearOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                           const DynamicContext *)
  : _year(0), _hasTimezone(false), _typeName(typeName), _typeURI(typeURI)
{
  setGYear(value);
}

void ATGYearOrDerivedImpl::setGYear(const XMLCh *value)
{
  calendar::Lexical t;
  if(!calendar::scan(value, calendar::YEAR, t)) invalid();
  if(t.year.sign() == 0 || t.timezoneHours > 24 || t.timezoneMinutes > 59) invalid();
  _timezone = new Timezone(Timezone::convert(t.timezonePositive, t.timezoneHours, t.timezoneMinutes));
  _hasTimezone = t.hasTimezone;
  _year = t.year;
}

MAPM ATGYearOrDerivedImpl::parseGYear(const XMLCh *value, const MAPM &implicitTimezone)
{
  ATGYearOrDerivedImpl parsed(0, 0, value, 0);
  return parsed.referenceInstant(parsed._hasTimezone ? parsed._timezone->asSeconds() : implicitTimezone);
}

void *ATGYearOrDerivedImpl::getInterface(const XMLCh *name) const
{
  return name == Item::gVintrel ? const_cast<ATGYearOrDerivedImpl *>(this) : 0;
}

const XMLCh *ATGYearOrDerivedImpl::getPrimitiveTypeName() const { return getPrimitiveName(); }
const XMLCh *ATGYearOrDerivedImpl::getPrimitiveName() { return SchemaSymbols::fgDT_YEAR; }
AnyAtomicType::AtomicObjectType ATGYearOrDerivedImpl::getTypeIndex() { return G_YEAR; }
AnyAtomicType::AtomicObjectType ATGYearOrDerivedImpl::getPrimitiveTypeIndex() const { return getTypeIndex(); }
const XMLCh *ATGYearOrDerivedImpl::getTypeName() const { return _typeName; }
const XMLCh *ATGYearOrDerivedImpl::getTypeURI() const { return _typeURI; }
bool ATGYearOrDerivedImpl::hasTimezone() const { return _hasTimezone; }

MAPM ATGYearOrDerivedImpl::referenceInstant(const MAPM &offset) const
{
  return DateUtils::dayNumberFromDate(MAPM(1), MAPM(1), _year) * MAPM(calendar::SECONDS_PER_DAY) - offset;
}

MAPM ATGYearOrDerivedImpl::buildReferenceDateTime(const DynamicContext *context) const
{
  return referenceInstant(_hasTimezone ? _timezone->asSeconds() : calendar::implicitTimezone(context));
}

void ATGYearOrDerivedImpl::appendComponents(XMLBuffer &buffer) const
{
  DateUtils::appendZeroPadded(_year, 4, buffer);
}

const XMLCh *ATGYearOrDerivedImpl::asString(const DynamicContext *context) const
{
  XMLBuffer buffer(1023, context->getMemoryManager());
  appendComponents(buffer);
  if(_hasTimezone) _timezone->appendTo(buffer);
  return calendar::intern(buffer, context);
}

int ATGYearOrDerivedImpl::compare(const ATGYearOrDerived::Ptr &other, const DynamicContext *context) const
{
  const ATGYearOrDerivedImpl *o = static_cast<const ATGYearOrDerivedImpl *>(other.get());
  return buildReferenceDateTime(context).compare(o->buildReferenceDateTime(context));
}

bool ATGYearOrDerivedImpl::equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const
{
  if(target->getPrimitiveTypeIndex() != G_YEAR)
    throw IllegalArgumentException(u"ATGYearOrDerivedImpl::equals",
                                   u"Equality operator for given types not supported [err:XPTY0004]", 0, __FILE__,
                                   __LINE__);
  return compare(ATGYearOrDerived::Ptr(static_cast<const ATGYearOrDerived *>(target.get())), context) == 0;
}

ATGYearOrDerived::Ptr ATGYearOrDerivedImpl::setTimezone(const Timezone::Ptr &timezone, const DynamicContext *context) const
{
  XMLBuffer buffer(1023, context->getMemoryManager());
  appendComponents(buffer);
  if(timezone.notNull()) timezone->appendTo(buffer);
  return context->getItemFactory()->createGYearOrDerived(_typeURI, _typeName, buffer.getRawBuffer(), context);
}
