// Timezone adjustment, the current time and fn:dateTime.
#include "functions/FunctionDateTimeValues.hpp"

#include <xercesc/framework/XMLBuffer.hpp>

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/ATDateOrDerived.hpp"
#include "items/ATDateTimeOrDerived.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "items/ATTimeOrDerived.hpp"
#include "items/Timezone.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "items/DateUtils.hpp"
#include "exceptions/ErrorTable.hpp"

using namespace FunctionSupport;

// Computes adjusted, current and combined date and time values, and records what each result
// depends on besides its arguments. The constructors made by the macro hand a static type and a
// dependency to DateTimeValueFunction, which applies both at static typing. At run time the three
// adjust functions share one template, the current-time functions ask DateUtils, and fn:dateTime
// joins its two arguments as text and has the item factory make the result.
ASTNode *DateTimeValueFunction::staticResolution(StaticContext *context)
{
  return resolveArguments(context, dependency_ == ARGUMENT_TIMEZONE, false);
}

// Clears first, as the type and the marks set next would otherwise be lost, and lets the arguments
// add their own dependencies last. An adjust call depends on the implicit timezone by itself only
// with one argument; with two, the timezone comes from the second.
ASTNode *DateTimeValueFunction::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  src_.getStaticType() = type_;
  if(dependency_ == CURRENT_TIME) src_.currentTimeUsed(true);
  if(dependency_ == IMPLICIT_TIMEZONE || (dependency_ == ONE_ARGUMENT_TIMEZONE && getNumArgs() == 1))
    src_.implicitTimezoneUsed(true);
  return calculateSRCForArguments(context, dependency_ == ARGUMENT_TIMEZONE, false);
}

namespace {

Sequence one(const Item::Ptr &item, DynamicContext *context)
{
  return Sequence(item, context->getMemoryManager());
}

// The value of argument 1 given the timezone of argument 2: removed when
// argument 2 is empty, the implicit timezone's when there is none. A given
// duration must be a timezone exactly (range, whole minutes, and nothing
// lost on the way through a Timezone).
template <class Value>
Sequence adjust(const XQFunction *func, DynamicContext *context, const ErrorSite &site)
{
  // The sequence must stay in scope to the end, because value is a bare pointer to its first item.
  // When it is empty the function returns before argument 2 is evaluated.
  Sequence arg = func->getParamNumber(1, context)->toSequence(context);
  if(arg.isEmpty()) return Sequence(context->getMemoryManager());
  const Value *value = static_cast<const Value *>(arg.first().get());
  ATDurationOrDerived::Ptr duration;
  if(func->getNumArgs() == 1)
    duration = context->getImplicitTimezone();
  else {
    Sequence tz = func->getParamNumber(2, context)->toSequence(context);
    // An empty second argument is not the same as a missing one: it strips the timezone, while a
    // call with one argument uses the implicit timezone.
    if(tz.isEmpty()) return one(value->setTimezone(Timezone::Ptr(), context), context);
    // A counted pointer, so the duration outlives tz, which ends with this block.
    duration = static_cast<const ATDurationOrDerived *>(tz.first().get());
    Timezone::Ptr timezone(new Timezone(duration, context));
    // The round trip is the check: PT2H comes back as PT2H and passes, while a duration that comes
    // back changed, such as PT1H30S returning as PT1H, is refused. The implicit timezone skips
    // this test.
    if(!duration->equals(timezone->asDayTimeDuration(context), context))
      raiseError(VintrelError::InvalidTimezoneValue, site, func);
  }
  return one(value->addTimezone(duration, context), context);
}

}

// The upper bound of the result is fixed at one item. A use gives minCard 0 where an empty
// argument can make the result empty, and 1 where there are no arguments.
#define VINTREL_DATETIME_HEAD(Class, localName, min, max, signature, flags, minCard, dependency)         \
  const XMLCh Class::name[] = localName;                                                                 \
  const unsigned int Class::minArgs = min;                                                               \
  const unsigned int Class::maxArgs = max;                                                               \
  Class::Class(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)                                 \
    : DateTimeValueFunction(name, minArgs, maxArgs, signature, args, memMgr, StaticType(flags, minCard, 1), \
                            dependency)                                                                  \
  {                                                                                                      \
  }

VINTREL_DATETIME_HEAD(FunctionAdjustDateTimeToTimezone, u"adjust-dateTime-to-timezone", 1, 2,
                      "dateTime?, dayTimeDuration?", StaticType::DATE_TIME_TYPE, 0, ONE_ARGUMENT_TIMEZONE)
Sequence FunctionAdjustDateTimeToTimezone::createSequence(DynamicContext *context, int) const
{
  return adjust<ATDateTimeOrDerived>(this, context, VINTREL_SITE);
}

VINTREL_DATETIME_HEAD(FunctionAdjustDateToTimezone, u"adjust-date-to-timezone", 1, 2, "date?, dayTimeDuration?",
                      StaticType::DATE_TYPE, 0, ONE_ARGUMENT_TIMEZONE)
Sequence FunctionAdjustDateToTimezone::createSequence(DynamicContext *context, int) const
{
  return adjust<ATDateOrDerived>(this, context, VINTREL_SITE);
}

VINTREL_DATETIME_HEAD(FunctionAdjustTimeToTimezone, u"adjust-time-to-timezone", 1, 2, "time?, dayTimeDuration?",
                      StaticType::TIME_TYPE, 0, ONE_ARGUMENT_TIMEZONE)
Sequence FunctionAdjustTimeToTimezone::createSequence(DynamicContext *context, int) const
{
  return adjust<ATTimeOrDerived>(this, context, VINTREL_SITE);
}

VINTREL_DATETIME_HEAD(FunctionCurrentDate, u"current-date", 0, 0, "empty()", StaticType::DATE_TYPE, 1, CURRENT_TIME)
Sequence FunctionCurrentDate::createSequence(DynamicContext *context, int) const
{
  return one(DateUtils::currentDateItem(context), context);
}

VINTREL_DATETIME_HEAD(FunctionCurrentDateTime, u"current-dateTime", 0, 0, "empty()", StaticType::DATE_TIME_TYPE, 1,
                      CURRENT_TIME)
Sequence FunctionCurrentDateTime::createSequence(DynamicContext *context, int) const
{
  return one(DateUtils::currentDateTimeItem(context), context);
}

VINTREL_DATETIME_HEAD(FunctionCurrentTime, u"current-time", 0, 0, "empty()", StaticType::TIME_TYPE, 1, CURRENT_TIME)
Sequence FunctionCurrentTime::createSequence(DynamicContext *context, int) const
{
  return one(DateUtils::currentTimeItem(context), context);
}

VINTREL_DATETIME_HEAD(FunctionImplicitTimezone, u"implicit-timezone", 0, 0, "empty()",
                      StaticType::DAY_TIME_DURATION_TYPE, 1, IMPLICIT_TIMEZONE)
Sequence FunctionImplicitTimezone::createSequence(DynamicContext *context, int) const
{
  // The same value that adjust uses for a call with one argument.
  return one(context->getImplicitTimezone(), context);
}

VINTREL_DATETIME_HEAD(FunctionDateTime, u"dateTime", 2, 2, "date?, time?", StaticType::DATE_TIME_TYPE, 0,
                      ARGUMENT_TIMEZONE)
Sequence FunctionDateTime::createSequence(DynamicContext *context, int) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // The date is looked at first, so an empty date ends the call before the time is evaluated.
  Item::Ptr dateItem = firstItem(this, 1, context);
  if(dateItem.isNull()) return Sequence(mm);
  Item::Ptr timeItem = firstItem(this, 2, context);
  if(timeItem.isNull()) return Sequence(mm);
  ATDateOrDerived::Ptr date = static_cast<const ATDateOrDerived *>(dateItem.get());
  ATTimeOrDerived::Ptr time = static_cast<const ATTimeOrDerived *>(timeItem.get());

  // Stays null when neither argument has a timezone. One timezone is enough for the result:
  // 2024-05-31+02:00 with 10:00:00 takes +02:00, and so does 2024-05-31 with 10:00:00+02:00. Two
  // must be equal, or the call raises an error.
  Timezone::Ptr timezone;
  if(date->hasTimezone()) {
    timezone = date->getTimezone();
    if(time->hasTimezone() && !timezone->equals(time->getTimezone()))
      VINTREL_RAISE(DateTimeTwoTimezones, this);
  }
  else if(time->hasTimezone())
    timezone = time->getTimezone();

  // The timezones come off only after they were read above. Left on, the date's would land in the
  // middle of the text, as in 2024-05-31+02:00T10:00:00.
  date = date->setTimezone(Timezone::Ptr(), context);
  time = time->setTimezone(Timezone::Ptr(), context);
  xercesc::XMLBuffer text(64, mm);
  text.append(date->asString(context));
  text.append(u'T');
  text.append(time->asString(context));
  // The timezone kept above goes once at the end, giving 2024-05-31T10:00:00+02:00; without one
  // the text ends after the time.
  if(timezone.notNull()) text.append(timezone->asString(context));
  return one(context->getItemFactory()->createDateTime(text.getRawBuffer(), context), context);
}
