// The component getters of dates, times and durations: fn:year-from-date
// and its twenty kin. Each takes the first item of its one argument and
// asks the value for one component; the empty sequence gives the empty
// sequence, and the timezone getters also give it for a value without a
// timezone.
//
// The date, dateTime and time getters mark the implicit timezone as used
// when their argument may be a value without one, so such calls are not
// folded; the duration and timezone getters fold freely.
#ifndef VINTREL_FUNCTIONS_FUNCTIONDATECOMPONENTS_HPP
#define VINTREL_FUNCTIONS_FUNCTIONDATECOMPONENTS_HPP

#include "ast/BuiltInFunction.hpp"

// The base of the twelve getters of date, dateTime and time values.
class DateComponentFunction : public XQFunction
{
public:
  DateComponentFunction(const XMLCh *name, const char *paramDecl, const VectorOfASTNode &args,
                        XPath2MemoryManager *memMgr)
    : XQFunction(name, 1, 1, paramDecl, args, memMgr)
  {
  }
  virtual ASTNode *staticResolution(StaticContext *context);
  // An integer or decimal, zero or one; the implicit timezone counts as
  // used when the argument may lack a timezone.
  virtual ASTNode *staticTypingImpl(StaticContext *context);
};

#define VINTREL_COMPONENT_FUNCTION(Class, Base) \
  class Class : public Base                     \
  {                                             \
    VINTREL_BUILTIN_FUNCTION(Class)             \
  };

VINTREL_COMPONENT_FUNCTION(FunctionYearFromDate, DateComponentFunction)
VINTREL_COMPONENT_FUNCTION(FunctionMonthFromDate, DateComponentFunction)
VINTREL_COMPONENT_FUNCTION(FunctionDayFromDate, DateComponentFunction)
VINTREL_COMPONENT_FUNCTION(FunctionYearFromDateTime, DateComponentFunction)
VINTREL_COMPONENT_FUNCTION(FunctionMonthFromDateTime, DateComponentFunction)
VINTREL_COMPONENT_FUNCTION(FunctionDayFromDateTime, DateComponentFunction)
VINTREL_COMPONENT_FUNCTION(FunctionHoursFromDateTime, DateComponentFunction)
VINTREL_COMPONENT_FUNCTION(FunctionMinutesFromDateTime, DateComponentFunction)
VINTREL_COMPONENT_FUNCTION(FunctionSecondsFromDateTime, DateComponentFunction)
VINTREL_COMPONENT_FUNCTION(FunctionHoursFromTime, DateComponentFunction)
VINTREL_COMPONENT_FUNCTION(FunctionMinutesFromTime, DateComponentFunction)
VINTREL_COMPONENT_FUNCTION(FunctionSecondsFromTime, DateComponentFunction)
VINTREL_COMPONENT_FUNCTION(FunctionYearsFromDuration, ConstantFoldingFunction)
VINTREL_COMPONENT_FUNCTION(FunctionMonthsFromDuration, ConstantFoldingFunction)
VINTREL_COMPONENT_FUNCTION(FunctionDaysFromDuration, ConstantFoldingFunction)
VINTREL_COMPONENT_FUNCTION(FunctionHoursFromDuration, ConstantFoldingFunction)
VINTREL_COMPONENT_FUNCTION(FunctionMinutesFromDuration, ConstantFoldingFunction)
VINTREL_COMPONENT_FUNCTION(FunctionSecondsFromDuration, ConstantFoldingFunction)
VINTREL_COMPONENT_FUNCTION(FunctionTimezoneFromDate, ConstantFoldingFunction)
VINTREL_COMPONENT_FUNCTION(FunctionTimezoneFromDateTime, ConstantFoldingFunction)
VINTREL_COMPONENT_FUNCTION(FunctionTimezoneFromTime, ConstantFoldingFunction)

#undef VINTREL_COMPONENT_FUNCTION

#endif
