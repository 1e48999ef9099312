// The component getters of dates, times and durations.
#include "functions/FunctionDateComponents.hpp"

#include "schema/StaticType.hpp"
#include "context/DynamicContext.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/ATDateOrDerived.hpp"
#include "items/ATDateTimeOrDerived.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "items/ATTimeOrDerived.hpp"
#include "items/Timezone.hpp"

using namespace FunctionSupport;

// Answers a getter call by reading one item of the argument, casting it to the value class that
// matches the signature and calling one member function on it. Two templates hold that work,
// component for the numeric parts and timezoneOf for timezones, and the macros below stamp out the
// classes, each with a createSequence that calls one of them. The getters of date, dateTime and
// time values get their resolution and typing from DateComponentFunction; the duration and
// timezone getters build on ConstantFoldingFunction and set their static type in the constructor.
ASTNode *DateComponentFunction::staticResolution(StaticContext *context)
{
  // Typing passes the same two flags. The first is the one that makes an argument without a
  // timezone count as a use of the implicit timezone.
  return resolveArguments(context, true, false);
}

// Builds the analysis afresh on each typing. The order matters: clear() would wipe a type set
// before it, and what the argument contributes is added last, by calculateSRCForArguments.
ASTNode *DateComponentFunction::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  // Zero is allowed because an empty argument gives an empty result. The decimal type covers whole
  // parts such as the year and seconds with a fraction alike.
  src_.getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 0, 1);
  return calculateSRCForArguments(context, true, false);
}

namespace {

// Each getter named in a macro below must return exactly this type, since a pointer to member
// function does not convert to one with another return type.
typedef RefCountPointer<const ATDecimalOrDerived> Component;

// The component `getter` of the value that is argument 1's first item.
template <class Value, Component (Value::*getter)(const DynamicContext *) const>
Sequence component(const XQFunction *func, DynamicContext *context)
{
  Item::Ptr item = firstItem(func, 1, context);
  if(item.isNull()) return Sequence(context->getMemoryManager());
  // The cast is unchecked and relies on the parameter's declared type, so a macro's signature and
  // Value must belong together, as "date?" does with ATDateOrDerived.
  return Sequence((static_cast<const Value *>(item.get())->*getter)(context), context->getMemoryManager());
}

// The timezone of argument 1's value as an xs:dayTimeDuration; the whole
// argument is read when `whole`, else its first item.
template <class Value>
Sequence timezoneOf(const XQFunction *func, DynamicContext *context, bool whole)
{
  // Declared outside the branches so that it still holds the item once the local sequence is gone;
  // value below is a bare pointer to the same item.
  Item::Ptr item;
  if(whole) {
    Sequence all = func->getParamNumber(1, context)->toSequence(context);
    if(!all.isEmpty()) item = all.first();
  }
  else
    item = firstItem(func, 1, context);
  if(item.isNull()) return Sequence(context->getMemoryManager());
  const Value *value = static_cast<const Value *>(item.get());
  // This empty result stands for a value without a timezone, the one above for an empty argument.
  // The test must precede the dereference of getTimezone(). For 2024-05-31T10:00:00+02:00 it
  // passes and the result is PT2H.
  if(!value->hasTimezone()) return Sequence(context->getMemoryManager());
  return Sequence(value->getTimezone()->asDayTimeDuration(context), context->getMemoryManager());
}

}

// The members of a folding getter whose static type is one `type`, zero
// or one.
#define VINTREL_FOLDING_GETTER_HEAD(Class, localName, signature, type)                      \
  const XMLCh Class::name[] = localName;                                                    \
  const unsigned int Class::minArgs = 1;                                                    \
  const unsigned int Class::maxArgs = 1;                                                    \
  Class::Class(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)                    \
    : ConstantFoldingFunction(name, minArgs, maxArgs, signature, args, memMgr)              \
  {                                                                                         \
    src_.getStaticType() = StaticType(type, 0, 1);                                          \
  }

// Defines a getter on DateComponentFunction. The constructor sets no static type, because
// staticTypingImpl clears the analysis and sets it there. The base passes its own argument counts
// of 1 and 1, so minArgs and maxArgs here have to stay equal to them.
#define VINTREL_DATE_GETTER(Class, localName, signature, Value, getter)                                  \
  const XMLCh Class::name[] = localName;                                                                  \
  const unsigned int Class::minArgs = 1;                                                                  \
  const unsigned int Class::maxArgs = 1;                                                                  \
  Class::Class(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)                                  \
    : DateComponentFunction(name, signature, args, memMgr)                                                \
  {                                                                                                       \
  }                                                                                                       \
  Sequence Class::createSequence(DynamicContext *context, int) const                                      \
  {                                                                                                       \
    return component<Value, &Value::getter>(this, context);                                               \
  }

// Signature and value class are fixed here, so a use gives only the class, the local name and the
// getter. The type set in the constructor is the same optional decimal as for the date getters.
#define VINTREL_DURATION_GETTER(Class, localName, getter)                                                  \
  VINTREL_FOLDING_GETTER_HEAD(Class, localName, "duration?", StaticType::DECIMAL_TYPE)                    \
  Sequence Class::createSequence(DynamicContext *context, int) const                                      \
  {                                                                                                       \
    return component<ATDurationOrDerived, &ATDurationOrDerived::getter>(this, context);                   \
  }

// The last parameter becomes timezoneOf's whole: true reads the argument to its end, false asks
// only for the first item.
#define VINTREL_TIMEZONE_GETTER(Class, localName, signature, Value, whole)                                          \
  VINTREL_FOLDING_GETTER_HEAD(Class, localName, signature, StaticType::DAY_TIME_DURATION_TYPE)                    \
  Sequence Class::createSequence(DynamicContext *context, int) const                                              \
  {                                                                                                               \
    return timezoneOf<Value>(this, context, whole);                                                               \
  }

// For year-from-date(xs:date("2024-05-31")) the generated createSequence calls component with
// ATDateOrDerived and getYears, which gives the single item 2024.
VINTREL_DATE_GETTER(FunctionYearFromDate, u"year-from-date", "date?", ATDateOrDerived, getYears)
VINTREL_DATE_GETTER(FunctionMonthFromDate, u"month-from-date", "date?", ATDateOrDerived, getMonths)
VINTREL_DATE_GETTER(FunctionDayFromDate, u"day-from-date", "date?", ATDateOrDerived, getDays)
VINTREL_DATE_GETTER(FunctionYearFromDateTime, u"year-from-dateTime", "dateTime?", ATDateTimeOrDerived, getYears)
VINTREL_DATE_GETTER(FunctionMonthFromDateTime, u"month-from-dateTime", "dateTime?", ATDateTimeOrDerived, getMonths)
VINTREL_DATE_GETTER(FunctionDayFromDateTime, u"day-from-dateTime", "dateTime?", ATDateTimeOrDerived, getDays)
VINTREL_DATE_GETTER(FunctionHoursFromDateTime, u"hours-from-dateTime", "dateTime?", ATDateTimeOrDerived, getHours)
VINTREL_DATE_GETTER(FunctionMinutesFromDateTime, u"minutes-from-dateTime", "dateTime?", ATDateTimeOrDerived,
                    getMinutes)
VINTREL_DATE_GETTER(FunctionSecondsFromDateTime, u"seconds-from-dateTime", "dateTime?", ATDateTimeOrDerived,
                    getSeconds)
VINTREL_DATE_GETTER(FunctionHoursFromTime, u"hours-from-time", "time?", ATTimeOrDerived, getHours)
VINTREL_DATE_GETTER(FunctionMinutesFromTime, u"minutes-from-time", "time?", ATTimeOrDerived, getMinutes)
VINTREL_DATE_GETTER(FunctionSecondsFromTime, u"seconds-from-time", "time?", ATTimeOrDerived, getSeconds)

VINTREL_DURATION_GETTER(FunctionYearsFromDuration, u"years-from-duration", getYears)
VINTREL_DURATION_GETTER(FunctionMonthsFromDuration, u"months-from-duration", getMonths)
VINTREL_DURATION_GETTER(FunctionDaysFromDuration, u"days-from-duration", getDays)
VINTREL_DURATION_GETTER(FunctionHoursFromDuration, u"hours-from-duration", getHours)
VINTREL_DURATION_GETTER(FunctionMinutesFromDuration, u"minutes-from-duration", getMinutes)
VINTREL_DURATION_GETTER(FunctionSecondsFromDuration, u"seconds-from-duration", getSeconds)

VINTREL_TIMEZONE_GETTER(FunctionTimezoneFromDate, u"timezone-from-date", "date?", ATDateOrDerived, true)
VINTREL_TIMEZONE_GETTER(FunctionTimezoneFromDateTime, u"timezone-from-dateTime", "dateTime?", ATDateTimeOrDerived,
                        false)
VINTREL_TIMEZONE_GETTER(FunctionTimezoneFromTime, u"timezone-from-time", "time?", ATTimeOrDerived, true)
