// DateUtils: the calendar arithmetic shared by every date, time, duration and
// partial-date value: day numbers of the proleptic Gregorian calendar, leap
// years, month lengths, floor quotient and modulo, zero-padded fields, and the
// current date, dateTime and time items of a dynamic context.
//
// Day numbers: day 0 is 0001-01-01, day -1 is -0001-12-31. There is no year
// 0 (year -1 directly precedes year 1), and a negative year is a leap year by
// the same divisibility rule as a positive one, tested with floor modulo (so
// -4 and -400 are leap years, -1 and -100 are not). 1970-01-01 is day 719162.
//
// Numbers are MAPM values, so that the arithmetic never overflows for the
// years and second counts that values carry.
//
// The C library's calendar conversions go through threadSafeLocaltime and
// threadSafeGmtime, which hold the process-wide time mutex while they run
// (created and deleted by the library's start-up and shutdown).

#ifndef VINTREL_ITEMS_DATEUTILS_HPP
#define VINTREL_ITEMS_DATEUTILS_HPP

#include <ctime>

#include <xercesc/util/XercesDefs.hpp>

#include "items/RefCountPointer.hpp"

XERCES_CPP_NAMESPACE_BEGIN
class XMLBuffer;
XERCES_CPP_NAMESPACE_END

class MAPM;
class DynamicContext;
class ATDateOrDerived;
class ATDateTimeOrDerived;
class ATTimeOrDerived;

class DateUtils {
public:
  // Days before each month of a normal year (entries 0-11) and of a leap
  // year (12-23), then the days in 400, 100 (without the 400-year leap day),
  // 4 and 1 years.
  static const int CUMULATIVE_DAYS[28];

  // floor(a / b); 0 when b is 0. Results beyond the int range are clamped.
  static int floorQuotient(int a, int b);
  static int floorQuotient(double a, double b);
  static int floorQuotient(int a, int low, int high);  // floorQuotient(a - low, high - low)
  // a - floorQuotient(a, b) * b: the remainder takes the sign of b.
  static int floorModulo(int a, int b);
  static double floorModulo(double a, double b);
  static int floorModulo(int a, int low, int high);    // floorModulo(a - low, high - low) + low
  // Exact, fractions kept: floorModulo(-1, 60) is 59, floorModulo(61.5, 60)
  // is 1.5.
  static MAPM floorModulo(const MAPM &a, const MAPM &b);

  static bool isLeapYear(const MAPM &year);
  static int daysInYear(const MAPM &year);
  // Days of the month after the month number is brought into 1..12 with a
  // carry into the year (month 0 is December of the year before, 13 January
  // of the next). Here year 0 counts as a leap year.
  static int daysInMonth(int year, int month);
  // The same after asInt of the month, then of the year.
  static int daysInMonth(const MAPM &year, const MAPM &month);

  // The value truncated toward zero; a value outside the int range throws
  // XPath2TypeCastException "Invalid representation of an int [err:FORG0001]".
  static int asInt(const MAPM &value);

  // The day number of a date (year never 0). A month outside 1..12 is carried
  // into the year.
  static MAPM dayNumberFromDate(const MAPM &day, const MAPM &month, const MAPM &year);
  // The inverse: day 1-31, month 1-12, year never 0.
  static void dateFromDayNumber(MAPM dayNumber, MAPM &day, MAPM &month, MAPM &year);

  // The integer digits of value, "-" first when it is negative, padded with
  // zeros to at least minDigits digits: 5 with 2 gives "05", -5 with 4 gives
  // "-0005". Numbers of any length are written in full.
  static void appendZeroPadded(const MAPM &value, int minDigits, xercesc::XMLBuffer &buffer);
  static void appendZeroPadded(int value, int minDigits, xercesc::XMLBuffer &buffer);

  // The context's current time as local wall-clock values (no fractional
  // seconds) stamped with the machine's offset from UTC at that instant.
  // Errors of the item factory pass through; a current time the C library
  // cannot express as a calendar date throws DynamicErrorException.
  static RefCountPointer<const ATDateOrDerived> currentDateItem(const DynamicContext *context);
  static RefCountPointer<const ATDateTimeOrDerived> currentDateTimeItem(const DynamicContext *context);
  static RefCountPointer<const ATTimeOrDerived> currentTimeItem(const DynamicContext *context);

  // The time mutex; a second create and a delete without create do nothing.
  static void createTimeMutex();
  static void deleteTimeMutex();

  // Fill `result` with the local or UTC calendar fields of *clock and return
  // it; null (with `result` zeroed) when the C library cannot convert the
  // value.
  static struct tm *threadSafeLocaltime(const time_t *clock, struct tm *result);
  static struct tm *threadSafeGmtime(const time_t *clock, struct tm *result);
};

#endif
