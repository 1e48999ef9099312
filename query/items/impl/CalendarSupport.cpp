// The shared calendar helpers of the date, time, duration and partial-date
// values (CalendarSupport.hpp).
#include "items/impl/CalendarSupport.hpp"

#include <string>

#include <xercesc/framework/XMLBuffer.hpp>

#include "items/DynamicContext.hpp"
#include "items/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "items/impl/ATDecimalOrDerivedImpl.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "items/DateUtils.hpp"

// Turns calendar texts into fields, fields into second counts, and counts back into fields, items
// and text. A count is first split by splitDay into a day number and the seconds of that day, with
// the remainder kept non-negative so that times before year 1 read correctly. Dates then take a
// 64-bit path when the numbers are small enough and DateUtils' exact MAPM path otherwise, and both
// must give the same answers. The scanner checks form only, so range checks are left to its
// callers.
XERCES_CPP_NAMESPACE_USE

namespace calendar {

namespace {

bool isDigit(XMLCh c) { return c >= u'0' && c <= u'9'; }

// Exactly two digits at p, as a number; advances p.
bool twoDigits(const XMLCh *&p, int &value)
{
  // The second unit is read only if the first is a digit, so the scan never passes the terminating
  // null.
  if(!isDigit(p[0]) || !isDigit(p[1])) return false;
  value = (p[0] - u'0') * 10 + (p[1] - u'0');
  p += 2;
  return true;
}

// Advances only on a match, so it serves both for required characters and for optional ones such
// as the year's sign.
bool expect(const XMLCh *&p, XMLCh c)
{
  if(*p != c) return false;
  ++p;
  return true;
}

// A run of digits (at least `minDigits`) into `digits`; advances p.
bool digitRun(const XMLCh *&p, size_t minDigits, std::string &digits)
{
  digits.clear();
  while(isDigit(*p)) digits += static_cast<char>(*p++);
  // On failure p has already moved past the short run, so the caller must give up rather than try
  // another form.
  return digits.size() >= minDigits;
}

const MAPM &secondsPerDay()
{
  static const MAPM value(SECONDS_PER_DAY);
  return value;
}

// Day numbers in 64-bit integers, for the years that every realistic value
// has (|year| below kFastYears); the same algorithm as DateUtils, whose exact
// MAPM forms serve every other year.
const long long kFastYears = 1000000000LL;
// No year has more than 366 days, so this bounds the day numbers of all the fast years.
const long long kFastDays = kFastYears * 366;

long long floorMod(long long a, long long b)
{
  // The % operator takes the sign of the dividend: -1 % 4 is -1, which is lifted here to 3.
  long long r = a % b;
  return (r != 0 && ((r < 0) != (b < 0))) ? r + b : r;
}

bool leap(long long year)
{
  return floorMod(year, 4) == 0 && (floorMod(year, 400) == 0 || floorMod(year, 100) != 0);
}

long long dayNumber(long long day, int month, long long year)
{
  // b counts the whole years between the epoch and the start of this year. With no year 0, year -1
  // starts one year before the epoch, so b is -1 there and 0 for year 1. The divisions must
  // truncate toward zero: year -1 starts at day -365, while year -4, a leap year, starts at -1461.
  long long b = year < 0 ? year : year - 1;
  long long n = 365 * b + b / 4 - b / 100 + b / 400;
  return n + DateUtils::CUMULATIVE_DAYS[(leap(year) ? 12 : 0) + month - 1] + day - 1;
}

void dateOfDayNumber(long long dayNumber, long long &day, int &month, long long &year)
{
  // n counts from 1, so 0001-01-01 is 1 and the day before it is 0. The steps below peel off
  // cycles of 400, 100, 4 and 1 years.
  long long n = dayNumber + 1;
  bool notPositive = n <= 0, extraDay = false;
  long long y = (n / 146097) * 400;
  n %= 146097;
  long long q = n / 36524, r = n % 36524;
  if(q <= -4)
    extraDay = true;
  else if(q >= 4) {
    // The last day of a 400-year cycle would count as a fourth century, as the last day of a
    // 4-year cycle would count as a fourth year below. It is given back to the third: 1460 becomes
    // 3 years and 365 days, which ends as December 30 of leap year 4.
    --q;
    r += 36524;
  }
  y += q * 100;
  n = r;
  y += (n / 1461) * 4;
  n %= 1461;
  q = n / 365;
  r = n % 365;
  if(q <= -4)
    extraDay = true;
  else if(q >= 4) {
    --q;
    r += 365;
  }
  y += q;
  n = r;
  if(notPositive) {
    // Going backwards, the odd day is the first of a leap year. Day number -1461 gives n = -1460,
    // so q is -4 with nothing left, and the date is January 1 of year -4. Otherwise the remainder
    // counts back from the end of the year before: n = 0 gives December 31 of year -1.
    if(extraDay && n == 0)
      n = 1;
    else {
      --y;
      n += leap(y) ? 366 : 365;
    }
  }
  else if(n != 0) {
    ++y;
  }
  // These defaults stand when n is 0, the exact end of a year, since the loop then finds no month.
  month = 12;
  day = 31;
  const int *row = DateUtils::CUMULATIVE_DAYS + (leap(y) ? 12 : 0);
  for(int i = 12; i >= 1; --i) {
    if(n > row[i - 1]) {
      month = i;
      day = n - row[i - 1];
      break;
    }
  }
  year = y;
}

// The value as a 64-bit integer when it is whole and below 10^15.
bool smallInteger(const MAPM &value, long long &out)
{
  // Below 10^15 a double holds each integer exactly, so the conversion loses nothing.
  if(!value.is_integer() || value.exponent() > 14) return false;
  out = static_cast<long long>(value.toDouble());
  return true;
}

// The day number of a count and the seconds of that day (0 <= s < 86400).
void splitDay(const MAPM &count, MAPM &dayNumber, MAPM &ofDay)
{
  // The division truncates toward zero, so a count of -1 gives day 0 and remainder -1, corrected
  // to day -1 and 86399.
  count.integer_div_rem(secondsPerDay(), dayNumber, ofDay);
  if(ofDay.sign() < 0) {
    ofDay += secondsPerDay();
    dayNumber -= MAPM(1);
  }
}

void dateOfNumber(const MAPM &number, MAPM &year, MAPM &month, MAPM &day)
{
  long long n;
  if(smallInteger(number, n) && n < kFastDays && n > -kFastDays) {
    long long d, y;
    int m;
    dateOfDayNumber(n, d, m, y);
    year = MAPM(y);
    month = MAPM(m);
    day = MAPM(d);
    return;
  }
  DateUtils::dateFromDayNumber(number, day, month, year);
}

} // namespace

long long dayNumberFast(long long day, int month, long long year) { return dayNumber(day, month, year); }

void dateOfDayNumberFast(long long number, long long &day, int &month, long long &year)
{
  // No range check is made here; the caller must keep to the fast range.
  dateOfDayNumber(number, day, month, year);
}

bool scan(const XMLCh *text, unsigned parts, Lexical &out)
{
  if(text == 0) return false;
  const XMLCh *p = text;
  std::string digits;

  if(parts & YEAR) {
    bool negative = expect(p, u'-');
    if(!digitRun(p, 4, digits)) return false;
    if(negative) digits.insert(digits.begin(), '-');
    out.year = MAPM(digits.c_str());
  }
  if(parts & MONTH) {
    // A month without a year is written with two hyphens: the first is taken here, the second by
    // the next line, which also reads the separator after a year. A lone day takes two of its
    // three hyphens the same way.
    if(!(parts & YEAR) && !expect(p, u'-')) return false;
    if(!expect(p, u'-') || !twoDigits(p, out.month)) return false;
  }
  if(parts & DAY) {
    if(!(parts & MONTH)) {
      if(!expect(p, u'-') || !expect(p, u'-')) return false;
    }
    if(!expect(p, u'-') || !twoDigits(p, out.day)) return false;
  }
  if(parts & TIME) {
    if((parts & DAY) && !expect(p, u'T')) return false;
    int seconds = 0;
    if(!twoDigits(p, out.hours) || !expect(p, u':') || !twoDigits(p, out.minutes) || !expect(p, u':') ||
       !twoDigits(p, seconds))
      return false;
    if(expect(p, u'.')) {
      if(!digitRun(p, 1, digits)) return false;
      // The fraction is joined as decimal text, "07.25" becoming "7.25", so it never passes
      // through a binary double.
      digits.insert(0, std::to_string(seconds) + ".");
      out.seconds = MAPM(digits.c_str());
    }
    else {
      out.seconds = MAPM(seconds);
    }
  }

  out.hasTimezone = false;
  if(*p == 0) return true;
  out.hasTimezone = true;
  // "Z" leaves the offset fields untouched, so out must arrive with its defaults for them to mean
  // UTC.
  if(expect(p, u'Z')) return *p == 0;
  if(*p != u'+' && *p != u'-') return false;
  out.timezonePositive = *p++ == u'+';
  if(!twoDigits(p, out.timezoneHours) || !expect(p, u':') || !twoDigits(p, out.timezoneMinutes)) return false;
  return *p == 0;
}

int daysInMonth(const MAPM &year, int month)
{
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if(month == 2 && DateUtils::isLeapYear(year)) return 29;
  // month must be 1 to 12, as it indexes the table unchecked.
  return days[month - 1];
}

void dateOf(const MAPM &count, MAPM &year, MAPM &month, MAPM &day)
{
  MAPM number, ofDay;
  splitDay(count, number, ofDay);
  dateOfNumber(number, year, month, day);
}

void fieldsOf(const MAPM &count, Fields &out)
{
  MAPM number, ofDay;
  splitDay(count, number, ofDay);
  dateOfNumber(number, out.year, out.month, out.day);
  // Only whole seconds go through 64-bit arithmetic; the fraction is added back exactly. A count
  // of -1.5 leaves 86398.5 seconds of day -1, read as 23:59:58.5.
  MAPM whole = ofDay.is_integer() ? ofDay : ofDay.floor();
  long long s = static_cast<long long>(whole.toDouble());  // 0 <= s < 86400
  out.hours = MAPM(s / 3600);
  out.minutes = MAPM(s % 3600 / 60);
  out.seconds = ofDay.is_integer() ? MAPM(s % 60) : MAPM(s % 60) + (ofDay - whole);
}

MAPM countOf(const MAPM &year, const MAPM &month, const MAPM &day, const MAPM &hours, const MAPM &minutes,
             const MAPM &seconds)
{
  long long y, m, d, h, mi;
  // The month bound protects the table lookup, and the year bound keeps the product well inside 64
  // bits. Hour 24 is let through and carries into the next day's midnight, as a day past the
  // month's end carries into the next month.
  if(smallInteger(year, y) && y < kFastYears && y > -kFastYears && smallInteger(month, m) && m >= 1 && m <= 12 &&
     smallInteger(day, d) && d >= 0 && d <= 400 && smallInteger(hours, h) && h >= 0 && h <= 24 &&
     smallInteger(minutes, mi) && mi >= 0 && mi < 60) {
    long long whole = dayNumber(d, static_cast<int>(m), y) * SECONDS_PER_DAY + h * 3600 + mi * 60;
    return seconds.sign() == 0 ? MAPM(whole) : MAPM(whole) + seconds;
  }
  return DateUtils::dayNumberFromDate(day, month, year) * secondsPerDay() + hours * MAPM(3600) +
         minutes * MAPM(60) + seconds;
}

MAPM startOfDay(const MAPM &count)
{
  MAPM number, ofDay;
  splitDay(count, number, ofDay);
  return number * secondsPerDay();
}

void appendSeconds(const MAPM &seconds, XMLBuffer &buffer)
{
  std::string text;
  if(seconds.is_integer()) {
    text = seconds.toIntegerString();
  }
  else {
    int places = static_cast<int>(ATDecimalOrDerivedImpl::g_nSignificantDigits);
    MAPM value = seconds;
    // Digits after the point: 12.345 has 5 significant digits and exponent 1, which gives 3.
    int fractionDigits = value.significant_digits() - value.exponent() - 1;
    if(fractionDigits > places) {
      MAPM scale(("1e" + std::to_string(places)).c_str());
      MAPM unscale(("1e-" + std::to_string(places)).c_str());
      // Dividing by 1 drops the excess digits. With 2 places, 59.999 becomes 5999.9, then 5999,
      // then 59.99.
      value = (value * scale).integer_divide(MAPM(1)) * unscale;
    }
    // Tested again because the cut can remove the whole fraction.
    text = value.is_integer() ? value.toIntegerString() : value.toFixPtString(-1);
  }
  for(char c : text) buffer.append(static_cast<XMLCh>(c));
}

void appendSecondsField(const MAPM &seconds, XMLBuffer &buffer)
{
  static const MAPM ten(10);
  if(seconds < ten) buffer.append(u'0');
  appendSeconds(seconds, buffer);
}

MAPM implicitTimezone(const DynamicContext *context)
{
  RefCountPointer<const ATDurationOrDerived> tz = context->getImplicitTimezone();
  if(tz.isNull()) return MAPM(0);
  return tz->asSeconds(context)->asMAPM();
}

const XMLCh *intern(const XMLBuffer &buffer, const DynamicContext *context)
{
  return context->getMemoryManager()->getPooledString(buffer.getRawBuffer());
}

RefCountPointer<const ATDecimalOrDerived> componentOf(const MAPM &count, Component which,
                                                      const DynamicContext *context)
{
  ItemFactory *factory = context->getItemFactory();
  MAPM year, month, day;
  switch(which) {
  case HOURS:
    // Days start at multiples of 86400, so the time fields need no date. Floor modulo keeps them
    // right for negative counts: -1 becomes 86399, which is hour 23.
    return factory->createNonNegativeInteger(
      DateUtils::floorModulo(count, MAPM(SECONDS_PER_DAY)).integer_divide(MAPM(3600)), context);
  case MINUTES:
    return factory->createNonNegativeInteger(DateUtils::floorModulo(count, MAPM(3600)).integer_divide(MAPM(60)),
                                             context);
  case SECONDS: return factory->createDecimal(DateUtils::floorModulo(count, MAPM(60)), context);
  default: break;
  }
  dateOf(count, year, month, day);
  // The year may be negative, so it cannot be made a nonNegativeInteger like the month and day.
  if(which == YEARS) return factory->createInteger(year, context);
  return factory->createNonNegativeInteger(which == MONTHS ? month : day, context);
}

void refuseEquality(const ErrorSite &site)
{
  raiseError(VintrelError::EqualityNotSupported, site, 0);
}

} // namespace calendar
