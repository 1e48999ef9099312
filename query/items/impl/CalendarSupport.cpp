// The shared calendar helpers of the date, time, duration and partial-date
// values (CalendarSupport.hpp).
#include "items/impl/CalendarSupport.hpp"

#include <string>

#include <xercesc/framework/XMLBuffer.hpp>

#include "context/DynamicContext.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "items/impl/ATDecimalOrDerivedImpl.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "utils/DateUtils.hpp"

XERCES_CPP_NAMESPACE_USE

namespace calendar {

namespace {

bool isDigit(XMLCh c) { return c >= u'0' && c <= u'9'; }

// Exactly two digits at p, as a number; advances p.
bool twoDigits(const XMLCh *&p, int &value)
{
  if(!isDigit(p[0]) || !isDigit(p[1])) return false;
  value = (p[0] - u'0') * 10 + (p[1] - u'0');
  p += 2;
  return true;
}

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
  return digits.size() >= minDigits;
}

const MAPM &secondsPerDay()
{
  static const MAPM value(SECONDS_PER_DAY);
  return value;
}

} // namespace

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
  return days[month - 1];
}

void dateOf(const MAPM &count, MAPM &year, MAPM &month, MAPM &day)
{
  MAPM ofDay = DateUtils::floorModulo(count, secondsPerDay());
  DateUtils::dateFromDayNumber((count - ofDay).integer_divide(secondsPerDay()), day, month, year);
}

void fieldsOf(const MAPM &count, Fields &out)
{
  dateOf(count, out.year, out.month, out.day);
  static const MAPM hour(3600), minute(60);
  out.hours = DateUtils::floorModulo(count, secondsPerDay()).integer_divide(hour);
  out.minutes = DateUtils::floorModulo(count, hour).integer_divide(minute);
  out.seconds = DateUtils::floorModulo(count, minute);
}

MAPM countOf(const MAPM &year, const MAPM &month, const MAPM &day, const MAPM &hours, const MAPM &minutes,
             const MAPM &seconds)
{
  return DateUtils::dayNumberFromDate(day, month, year) * secondsPerDay() + hours * MAPM(3600) +
         minutes * MAPM(60) + seconds;
}

MAPM startOfDay(const MAPM &count)
{
  return count - DateUtils::floorModulo(count, secondsPerDay());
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
    int fractionDigits = value.significant_digits() - value.exponent() - 1;
    if(fractionDigits > places) {
      MAPM scale(("1e" + std::to_string(places)).c_str());
      MAPM unscale(("1e-" + std::to_string(places)).c_str());
      value = (value * scale).integer_divide(MAPM(1)) * unscale;
    }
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

} // namespace calendar
