// gDay values: the lexical parser, the canonical text, comparison by
// reference instant and timezone replacement (ATGDayOrDerivedImpl.hpp).
#include "items/impl/ATGDayOrDerivedImpl.hpp"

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

[[noreturn]] void invalid(const XMLCh *function = u"ATGDayOrDerivedImpl::setGDay")
{
  throw XPath2TypeCastException(function, u"Invalid representation of gDay [err:FORG0001]", 0, __FILE__,
                                __LINE__);
}

} // namespace

ATGDayOrDerivedImpl::ATGDayOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                         const DynamicContext *)
  : _day(0), _hasTimezone(false), _typeName(typeName), _typeURI(typeURI)
{
  setGDay(value);
}

void ATGDayOrDerivedImpl::setGDay(const XMLCh *value)
{
  calendar::Lexical t;
  if(!calendar::scan(value, calendar::DAY, t)) invalid();
  if(t.day < 1 || t.day > 31 || t.timezoneHours > 24 || t.timezoneMinutes > 59) invalid();
  _timezone = new Timezone(Timezone::convert(t.timezonePositive, t.timezoneHours, t.timezoneMinutes));
  _hasTimezone = t.hasTimezone;
  _day = MAPM(t.day);
}

MAPM ATGDayOrDerivedImpl::parseGDay(const XMLCh *value, const MAPM &implicitTimezone)
{
  ATGDayOrDerivedImpl parsed(0, 0, value, 0);
  return parsed.referenceInstant(parsed._hasTimezone ? parsed._timezone->asSeconds() : implicitTimezone);
}

void *ATGDayOrDerivedImpl::getInterface(const XMLCh *name) const
{
  return name == Item::gVintrel ? const_cast<ATGDayOrDerivedImpl *>(this) : 0;
}

const XMLCh *ATGDayOrDerivedImpl::getPrimitiveTypeName() const { return getPrimitiveName(); }
const XMLCh *ATGDayOrDerivedImpl::getPrimitiveName() { return SchemaSymbols::fgDT_DAY; }
AnyAtomicType::AtomicObjectType ATGDayOrDerivedImpl::getTypeIndex() { return G_DAY; }
AnyAtomicType::AtomicObjectType ATGDayOrDerivedImpl::getPrimitiveTypeIndex() const { return getTypeIndex(); }
const XMLCh *ATGDayOrDerivedImpl::getTypeName() const { return _typeName; }
const XMLCh *ATGDayOrDerivedImpl::getTypeURI() const { return _typeURI; }
bool ATGDayOrDerivedImpl::hasTimezone() const { return _hasTimezone; }

MAPM ATGDayOrDerivedImpl::referenceInstant(const MAPM &offset) const
{
  return DateUtils::dayNumberFromDate(_day, MAPM(12), MAPM(1972)) * MAPM(calendar::SECONDS_PER_DAY) - offset;
}

MAPM ATGDayOrDerivedImpl::buildReferenceDateTime(const DynamicContext *context) const
{
  return referenceInstant(_hasTimezone ? _timezone->asSeconds() : calendar::implicitTimezone(context));
}

void ATGDayOrDerivedImpl::appendComponents(XMLBuffer &buffer) const
{
  buffer.append(u"---");
  DateUtils::appendZeroPadded(_day, 2, buffer);
}

const XMLCh *ATGDayOrDerivedImpl::asString(const DynamicContext *context) const
{
  XMLBuffer buffer(1023, context->getMemoryManager());
  appendComponents(buffer);
  if(_hasTimezone) _timezone->appendTo(buffer);
  return calendar::intern(buffer, context);
}

int ATGDayOrDerivedImpl::compare(const ATGDayOrDerived::Ptr &other, const DynamicContext *context) const
{
  const ATGDayOrDerivedImpl *o = static_cast<const ATGDayOrDerivedImpl *>(other.get());
  return buildReferenceDateTime(context).compare(o->buildReferenceDateTime(context));
}

bool ATGDayOrDerivedImpl::equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const
{
  if(target->getPrimitiveTypeIndex() != G_DAY)
    throw IllegalArgumentException(u"ATGDayOrDerivedImpl::equals",
                                   u"Equality operator for given types not supported [err:XPTY0004]", 0, __FILE__,
                                   __LINE__);
  return compare(ATGDayOrDerived::Ptr(static_cast<const ATGDayOrDerived *>(target.get())), context) == 0;
}

ATGDayOrDerived::Ptr ATGDayOrDerivedImpl::setTimezone(const Timezone::Ptr &timezone, const DynamicContext *context) const
{
  XMLBuffer buffer(1023, context->getMemoryManager());
  appendComponents(buffer);
  if(timezone.notNull()) timezone->appendTo(buffer);
  return context->getItemFactory()->createGDayOrDerived(_typeURI, _typeName, buffer.getRawBuffer(), context);
}
