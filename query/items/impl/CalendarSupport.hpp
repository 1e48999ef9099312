// What the date, time, duration and partial-date values share: the scanner
// of the calendar lexical forms, the calendar fields of a second count and
// their items, the text of a seconds field, the implicit timezone in
// seconds, and the error of comparing values of different types.
//
// Second counts start at 0001-01-01T00:00:00 of the proleptic Gregorian
// calendar without a year 0 (DateUtils.hpp): count = day number * 86400 +
// seconds of the day. Counts may be negative and may carry fractions.
#ifndef VINTREL_ITEMS_IMPL_CALENDARSUPPORT_HPP
#define VINTREL_ITEMS_IMPL_CALENDARSUPPORT_HPP

#include <m_apm.h>
#include <xercesc/util/XercesDefs.hpp>

#include "items/RefCountPointer.hpp"

XERCES_CPP_NAMESPACE_BEGIN
class XMLBuffer;
XERCES_CPP_NAMESPACE_END

class ATDecimalOrDerived;
class DynamicContext;
struct ErrorSite;

namespace calendar {

const int SECONDS_PER_DAY = 86400;

// The parts of a calendar lexical form that a type has. Their order in the
// text is fixed: year, month, day, time, timezone.
enum Part { YEAR = 1, MONTH = 2, DAY = 4, TIME = 8 };

// The fields of a scanned text. Only the parts asked for are set; the
// numbers are as written (no range checks).
struct Lexical
{
  MAPM year;  // signed; never read with fewer than four digits
  int month = 0, day = 0, hours = 0, minutes = 0;
  MAPM seconds;  // exact, fraction included
  bool hasTimezone = false;
  bool timezonePositive = true;
  int timezoneHours = 0, timezoneMinutes = 0;
};

// Reads one of the forms
//   [-]YYYY-MM-DDThh:mm:ss[.s+]  (YEAR|MONTH|DAY|TIME, dateTime)
//   [-]YYYY-MM-DD  [-]YYYY-MM  [-]YYYY  --MM-DD  --MM  ---DD  hh:mm:ss[.s+]
// followed by an optional timezone "Z" or (+|-)hh:mm. The year has four or
// more digits (leading zeros allowed) and is read exactly whatever its
// length; so are the fraction digits. Every other field has exactly two
// digits. Nothing may precede or follow, whitespace included. False for any
// text that does not have the form (a null text included).
bool scan(const XMLCh *text, unsigned parts, Lexical &out);

// Days of the month of an exact year (never 0).
int daysInMonth(const MAPM &year, int month);

// The calendar fields of a second count: the date of its day number, and
// the time of day (the fields of a negative count are those of the earlier
// day).
struct Fields
{
  MAPM year, month, day, hours, minutes, seconds;
};
void fieldsOf(const MAPM &count, Fields &out);
// The date only.
void dateOf(const MAPM &count, MAPM &year, MAPM &month, MAPM &day);
// The inverse: the second count of a date and time of day.
MAPM countOf(const MAPM &year, const MAPM &month, const MAPM &day, const MAPM &hours, const MAPM &minutes,
             const MAPM &seconds);
// The count truncated to the midnight that begins its day.
MAPM startOfDay(const MAPM &count);

// Appends a non-negative seconds value as its canonical decimal text: the
// integer digits, then the fraction without trailing zeros, the fraction cut
// (never rounded) to the decimal digit setting, so that 59.999... never reads
// as 60.
void appendSeconds(const MAPM &seconds, xercesc::XMLBuffer &buffer);
// "0" first when the seconds are below 10, as every seconds field has two
// integer digits.
void appendSecondsField(const MAPM &seconds, xercesc::XMLBuffer &buffer);

// The context's implicit timezone in seconds east of UTC (0 when the context
// has none).
MAPM implicitTimezone(const DynamicContext *context);

// The 64-bit day-number conversions behind dateOf and countOf, for years
// within a billion of year 1 (exposed for tests against DateUtils).
long long dayNumberFast(long long day, int month, long long year);
void dateOfDayNumberFast(long long number, long long &day, int &month, long long &year);

// One field of a local second count as the item its accessor function
// returns: the year an xs:integer, the month, day, hours and minutes
// xs:nonNegativeIntegers, the seconds (fraction included) an xs:decimal.
enum Component { YEARS, MONTHS, DAYS, HOURS, MINUTES, SECONDS };
RefCountPointer<const ATDecimalOrDerived> componentOf(const MAPM &count, Component which,
                                                      const DynamicContext *context);

// Raises IllegalArgumentException [err:XPTY0004] from `site`, for an
// equality test between values of different primitive types.
[[noreturn]] void refuseEquality(const ErrorSite &site);

// Interns the buffer's text in the context's memory manager.
const XMLCh *intern(const xercesc::XMLBuffer &buffer, const DynamicContext *context);

} // namespace calendar

#endif
