// The functions that move dates and times between timezones, read the
// current time and combine a date with a time: fn:adjust-dateTime-to-
// timezone, fn:adjust-date-to-timezone, fn:adjust-time-to-timezone,
// fn:current-date, fn:current-dateTime, fn:current-time,
// fn:implicit-timezone and fn:dateTime.
#ifndef VINTREL_FUNCTIONS_FUNCTIONDATETIMEVALUES_HPP
#define VINTREL_FUNCTIONS_FUNCTIONDATETIMEVALUES_HPP

#include "schema/StaticType.hpp"
#include "ast/BuiltInFunction.hpp"

// The base of the functions here: arguments resolved by the usual
// conversions; the static type fixed by the class and, when the function
// depends on the clock or the implicit timezone, that dependency recorded
// so that no call is folded.
class DateTimeValueFunction : public XQFunction
{
public:
  enum Dependency { NONE, CURRENT_TIME, IMPLICIT_TIMEZONE, ONE_ARGUMENT_TIMEZONE, ARGUMENT_TIMEZONE };

  DateTimeValueFunction(const XMLCh *name, unsigned int minArgs, unsigned int maxArgs, const char *paramDecl,
                        const VectorOfASTNode &args, XPath2MemoryManager *memMgr, const StaticType &type,
                        Dependency dependency)
    : XQFunction(name, minArgs, maxArgs, paramDecl, args, memMgr), type_(type), dependency_(dependency)
  {
  }
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);

private:
  StaticType type_;
  Dependency dependency_;
};

#define VINTREL_DATETIME_FUNCTION(Class)   \
  class Class : public DateTimeValueFunction \
  {                                          \
    VINTREL_BUILTIN_FUNCTION(Class)          \
  };

VINTREL_DATETIME_FUNCTION(FunctionAdjustDateTimeToTimezone)
VINTREL_DATETIME_FUNCTION(FunctionAdjustDateToTimezone)
VINTREL_DATETIME_FUNCTION(FunctionAdjustTimeToTimezone)
VINTREL_DATETIME_FUNCTION(FunctionCurrentDate)
VINTREL_DATETIME_FUNCTION(FunctionCurrentDateTime)
VINTREL_DATETIME_FUNCTION(FunctionCurrentTime)
VINTREL_DATETIME_FUNCTION(FunctionImplicitTimezone)
VINTREL_DATETIME_FUNCTION(FunctionDateTime)

#undef VINTREL_DATETIME_FUNCTION

#endif
