// DateUtils: calendar arithmetic, the time mutex and the wrappers around the
// C library's calendar conversions (DateUtils.hpp).

#include "items/DateUtils.hpp"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/Mutexes.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUniDefs.hpp>

#include "items/DynamicContext.hpp"
#include "items/ItemFactory.hpp"
#include "exceptions/DynamicErrorException.hpp"
#include "exceptions/XPath2TypeCastException.hpp"
#include "items/ATDateOrDerived.hpp"
#include "items/ATDateTimeOrDerived.hpp"
#include "items/ATTimeOrDerived.hpp"
#include "items/Timezone.hpp"
#include "m_apm.h"
#include "memory/XPath2MemoryManager.hpp"
#include "items/ContextUtils.hpp"
#include "utils/XStr.hpp"
#include "exceptions/ErrorTable.hpp"

using namespace xercesc;

// Converts dates to consecutive day numbers and back, and builds the current date, dateTime and
// time items from a context's clock. Both day conversions read month offsets from this table,
// taking the leap row when isLeapYear says so. The three item builders share one path: the
// context's time is split into local fields, printed as text, handed to the item factory and given
// the machine's offset. The time mutex is the only state that changes, and conversions run
// unlocked while it does not exist.
const int DateUtils::CUMULATIVE_DAYS[28] = {
  0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334,  // normal year
  0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335,  // leap year
  146097, 36524, 1461, 365};

namespace {

const int LEAP_ROW = 12;
const int DAYS_IN_400_YEARS = 24;
const int DAYS_IN_100_YEARS = 25;
const int DAYS_IN_4_YEARS = 26;
const int DAYS_IN_1_YEAR = 27;

// Guards the C library's calendar conversions; null outside the library's
// start-up and shutdown.
XMLMutex *g_timeMutex = nullptr;

// The bounds are tested before the cast because converting a double outside the int range is
// undefined in C++.
int clampToInt(double value) {
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

// C++ remainders take the sign of a, so one whose sign differs from b is moved up or down by b: -1
// and 12 give 11. The caller must keep b away from 0.
long long floorModLL(long long a, long long b) {
  long long r = a % b;
  return (r != 0 && ((r < 0) != (b < 0))) ? r + b : r;
}

const int *monthRow(const MAPM &year) {
  return DateUtils::CUMULATIVE_DAYS + (DateUtils::isLeapYear(year) ? LEAP_ROW : 0);
}

// Runs one C library conversion under the time mutex (when it exists).
template <class Convert>
struct tm *convertUnderLock(const time_t *clock, struct tm *result, Convert convert) {
  struct tm *produced;
  // The lock covers only the conversion itself; the result lies in the caller's own struct and
  // needs no guarding afterwards.
  if (g_timeMutex != nullptr) {
    XMLMutexLock lock(g_timeMutex);
    produced = convert(clock, result);
  } else {
    produced = convert(clock, result);
  }
  if (produced == nullptr) {
    std::memset(result, 0, sizeof(*result));
    return nullptr;
  }
  return result;
}

}  // namespace

// Both ints are exact as doubles, and INT_MIN by -1, which no int can hold, ends up as INT_MAX
// through the clamp.
int DateUtils::floorQuotient(int a, int b) {
  if (b == 0) return 0;
  return clampToInt(std::floor(static_cast<double>(a) / static_cast<double>(b)));
}

int DateUtils::floorQuotient(double a, double b) {
  if (b == 0) return 0;
  return clampToInt(std::floor(a / b));
}

// The ranged forms work in 64 bits: a - low must not overflow for any int.
int DateUtils::floorQuotient(int a, int low, int high) {
  long long num = static_cast<long long>(a) - low, den = static_cast<long long>(high) - low;
  if (den == 0) return 0;
  long long q = num / den;
  // Division truncates toward zero, so an inexact quotient of mixed signs is one too high. Month 0
  // in the range 1 to 13 gives -1 / 12 = 0, corrected to -1: the year before.
  if ((num % den != 0) && ((num < 0) != (den < 0))) --q;
  return q > INT_MAX ? INT_MAX : q < INT_MIN ? INT_MIN : static_cast<int>(q);
}

int DateUtils::floorModulo(int a, int b) {
  // a - floorQuotient(a, b) * b, in integers so that no clamped quotient
  // enters (INT_MIN modulo -1 is 0).
  if (b == 0) return a;
  return static_cast<int>(floorModLL(a, b));
}

double DateUtils::floorModulo(double a, double b) {
  return a - floorQuotient(a, b) * b;
}

// The upper bound is exclusive: with 1 and 13, month 0 becomes 12 and month 13 becomes 1. It pairs
// with the ranged floorQuotient, which yields the matching carry.
int DateUtils::floorModulo(int a, int low, int high) {
  long long den = static_cast<long long>(high) - low;
  if (den == 0) return a;
  return static_cast<int>(floorModLL(static_cast<long long>(a) - low, den) + low);
}

MAPM DateUtils::floorModulo(const MAPM &a, const MAPM &b) {
  return a - (a / b).floor() * b;
}

bool DateUtils::isLeapYear(const MAPM &year) {
  if (floorModulo(year, MAPM(4)).sign() != 0) return false;
  // 2000 passes by the 400 test; 1900 leaves 300 there and 0 by 100, so it is a normal year.
  return floorModulo(year, MAPM(400)).sign() == 0 || floorModulo(year, MAPM(100)).sign() != 0;
}

int DateUtils::daysInYear(const MAPM &year) {
  return isLeapYear(year) ? 366 : 365;
}

int DateUtils::daysInMonth(int year, int month) {
  int m = floorModulo(month, 1, 13);
  // Wide arithmetic: the carry must not overflow for years near INT_MAX.
  long long y = static_cast<long long>(year) + floorQuotient(month, 1, 13);
  switch (m) {
    case 4: case 6: case 9: case 11:
      return 30;
    case 2:
      // The carried year decides, not the one passed in: month 14 of 2023 is February 2024 and has
      // 29 days.
      if (floorModLL(y, 4) == 0 && !(floorModLL(y, 400) != 0 && floorModLL(y, 100) == 0))
        return 29;
      return 28;
    default:
      return 31;
  }
}

int DateUtils::daysInMonth(const MAPM &year, const MAPM &month) {
  int m = asInt(month);
  int y = asInt(year);
  return daysInMonth(y, m);
}

int DateUtils::asInt(const MAPM &value) {
  static const MAPM intMin(INT_MIN);
  static const MAPM intMax(INT_MAX);
  // The range is tested before the fraction is dropped, so 2147483647.5 is refused although its
  // integer part would fit.
  if (value < intMin || value > intMax)
    VINTREL_RAISE(InvalidInt, nullptr);
  return static_cast<int>(value.toDouble());
}

MAPM DateUtils::dayNumberFromDate(const MAPM &day, const MAPM &month, const MAPM &year) {
  int m = asInt(month);
  MAPM y = year;
  if (m < 1 || m > 12) {
    // Carry the month into the year on a scale without the missing year 0
    // (astronomical years: -1 is 0), so that no table entry outside the row
    // is read.
    MAPM astro = year.sign() < 0 ? year + MAPM(1) : year;
    // Month 13 of year -1: astro is 0, total 12 and carried 1, giving January of year 1. Month 0
    // of year 1 gives total 11 and carried 0, which maps back to December of year -1.
    MAPM total = astro * MAPM(12) + MAPM(m - 1);
    MAPM carried = (total / MAPM(12)).floor();
    m = static_cast<int>(floorModLL(static_cast<long long>(m) - 1, 12)) + 1;
    y = carried.sign() > 0 ? carried : carried - MAPM(1);
  }

  // For a positive year b counts the full years before it. A negative year counts itself too,
  // since its first day lies that many whole years before day 0.
  MAPM b = y.sign() < 0 ? y : y - MAPM(1);
  // The divisions must truncate toward zero: year -1 has no leap day to subtract, while year -4
  // already includes its own. For 1970, b is 1969 and the sum is 718685 + 492 - 19 + 4 = 719162.
  MAPM n = MAPM(365) * b + b.integer_divide(MAPM(4)) - b.integer_divide(MAPM(100)) +
           b.integer_divide(MAPM(400));
  n += MAPM(monthRow(y)[m - 1]);
  n += day;
  --n;
  return n;
}

void DateUtils::dateFromDayNumber(MAPM dayNumber, MAPM &day, MAPM &month, MAPM &year) {
  // Counting from 1 makes a remainder of 0 mean the last day of a completed period; dates before
  // year 1 have n at 0 or below.
  MAPM n = dayNumber + MAPM(1);
  bool notPositive = n.sign() <= 0;
  bool extraDay = false;
  MAPM y(0), q, r;

  n.integer_div_rem(MAPM(CUMULATIVE_DAYS[DAYS_IN_400_YEARS]), q, r);
  y = q * MAPM(400);
  n = r;

  n.integer_div_rem(MAPM(CUMULATIVE_DAYS[DAYS_IN_100_YEARS]), q, r);
  // The divisions truncate, so negative dates leave remainders at or below 0. A quotient of -4
  // occurs only on the first day of a 400-year block, such as -0400-01-01.
  if (q <= MAPM(-4)) {
    extraDay = true;
  } else if (q >= MAPM(4)) {
    // The fourth century is a day longer than the divisor, so its last day or two would spill into
    // a fifth. Day 146096 of a block becomes quotient 3 with remainder 36524.
    --q;
    r += MAPM(CUMULATIVE_DAYS[DAYS_IN_100_YEARS]);
  }
  y += q * MAPM(100);
  n = r;

  n.integer_div_rem(MAPM(CUMULATIVE_DAYS[DAYS_IN_4_YEARS]), q, r);
  y += q * MAPM(4);
  n = r;

  n.integer_div_rem(MAPM(CUMULATIVE_DAYS[DAYS_IN_1_YEAR]), q, r);
  // The same limit for the leap day of a four-year block: n = -1460 is -0004-01-01, and n = 1460
  // is 30 December of year 4.
  if (q <= MAPM(-4)) {
    extraDay = true;
  } else if (q >= MAPM(4)) {
    --q;
    r += MAPM(CUMULATIVE_DAYS[DAYS_IN_1_YEAR]);
  }
  y += q;
  n = r;

  if (notPositive) {
    // The four whole years already reach the leap year itself, so y stays and the date is 1
    // January.
    if (extraDay && n.sign() == 0) {
      n = MAPM(1);
    } else {
      --y;
      // The year is lowered first because its own length turns the backward count into a day of
      // the year: n = 0 becomes day 365 of year -1, 31 December.
      n += MAPM(daysInYear(y));
    }
  } else if (n.sign() != 0) {
    ++y;
  }

  // These values stand when n is 0, where no table entry is smaller: a positive date that ended
  // exactly on a period's last day.
  month = MAPM(12);
  day = MAPM(31);
  const int *row = monthRow(y);
  for (int i = 12; i >= 1; --i) {
    // The strict comparison keeps a month's last day in that month: day 60 is 1 March in a normal
    // year (60 > 59) but 29 February in a leap year.
    if (n > MAPM(row[i - 1])) {
      month = MAPM(i);
      day = n - MAPM(row[i - 1]);
      break;
    }
  }
  year = y;
}

namespace {

void appendPadded(const std::string &digits, bool negative, int minDigits, XMLBuffer &buffer) {
  // The text's own minus sign is skipped and written separately, so that zeros go between sign and
  // digits and the sign does not count toward the width.
  size_t start = (!digits.empty() && digits[0] == '-') ? 1 : 0;
  if (negative) buffer.append(chDash);
  // Signed arithmetic lets the difference go below zero for long numbers, which then get no
  // padding; unsigned it would wrap to a huge count.
  for (long pad = static_cast<long>(minDigits) - static_cast<long>(digits.size() - start); pad > 0;
       --pad)
    buffer.append(chDigit_0);
  for (size_t i = start; i < digits.size(); ++i) buffer.append(static_cast<XMLCh>(digits[i]));
}

}  // namespace

void DateUtils::appendZeroPadded(const MAPM &value, int minDigits, XMLBuffer &buffer) {
  appendPadded(value.toIntegerString(), value.sign() < 0, minDigits, buffer);
}

void DateUtils::appendZeroPadded(int value, int minDigits, XMLBuffer &buffer) {
  appendPadded(std::to_string(value), value < 0, minDigits, buffer);
}

namespace {


// The context's current time as local calendar fields, and the machine's
// offset from UTC at that instant (not at the moment of the call: a context
// may hold a time from another season).
struct LocalCurrentTime {
  struct tm fields;
  int offset;
};

LocalCurrentTime localCurrentTime(const DynamicContext *context, const ErrorSite &site) {
  time_t now = context->getCurrentTime();
  LocalCurrentTime local;
  if (DateUtils::threadSafeLocaltime(&now, &local.fields) == nullptr)
    raiseError(VintrelError::NoCalendarTime, site, nullptr);
  // Taken from the same instant as the fields, so that wall-clock time and offset belong together
  // across a daylight-saving change.
  local.offset = ContextUtils::getTimezone(now);
  return local;
}

const XMLCh *pooled(const DynamicContext *context, const char *text) {
  return context->getMemoryManager()->getPooledString(text);
}

Timezone::Ptr machineTimezone(const LocalCurrentTime &local) {
  return Timezone::Ptr(new Timezone(MAPM(local.offset)));
}

}  // namespace

ATDateOrDerived::Ptr DateUtils::currentDateItem(const DynamicContext *context) {
  LocalCurrentTime local = localCurrentTime(context, VINTREL_SITE);
  char text[256];
  // tm_year counts from 1900 and tm_mon from 0; the long long constant keeps the sum from
  // overflowing int. Fields 124, 1 and 29 print as 2024-02-29.
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d", local.fields.tm_year + 1900LL,
                local.fields.tm_mon + 1, local.fields.tm_mday);
  ATDateOrDerived::Ptr date = context->getItemFactory()->createDate(pooled(context, text), context);
  return date->setTimezone(machineTimezone(local), context);
}

ATDateTimeOrDerived::Ptr DateUtils::currentDateTimeItem(const DynamicContext *context) {
  LocalCurrentTime local = localCurrentTime(context, VINTREL_SITE);
  char text[256];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d", local.fields.tm_year + 1900LL,
                local.fields.tm_mon + 1, local.fields.tm_mday, local.fields.tm_hour,
                local.fields.tm_min, local.fields.tm_sec);
  ATDateTimeOrDerived::Ptr dateTime =
    context->getItemFactory()->createDateTime(pooled(context, text), context);
  return dateTime->setTimezone(machineTimezone(local), context);
}

ATTimeOrDerived::Ptr DateUtils::currentTimeItem(const DynamicContext *context) {
  LocalCurrentTime local = localCurrentTime(context, VINTREL_SITE);
  char text[256];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.fields.tm_hour, local.fields.tm_min,
                local.fields.tm_sec);
  ATTimeOrDerived::Ptr time = context->getItemFactory()->createTime(pooled(context, text), context);
  return time->setTimezone(machineTimezone(local), context);
}

void DateUtils::createTimeMutex() {
  // The pointer itself is unguarded, so create and delete belong where no other thread converts
  // times. Xerces-C must be initialized first, since its memory manager supplies the mutex.
  if (g_timeMutex == nullptr)
    g_timeMutex = new (XMLPlatformUtils::fgMemoryManager) XMLMutex(XMLPlatformUtils::fgMemoryManager);
}

void DateUtils::deleteTimeMutex() {
  // This must run before Xerces-C is terminated, while the memory manager that holds the mutex
  // still exists.
  delete g_timeMutex;
  g_timeMutex = nullptr;
}

struct tm *DateUtils::threadSafeLocaltime(const time_t *clock, struct tm *result) {
  return convertUnderLock(clock, result, [](const time_t *c, struct tm *r) {
    return localtime_r(c, r);
  });
}

struct tm *DateUtils::threadSafeGmtime(const time_t *clock, struct tm *result) {
  return convertUnderLock(clock, result, [](const time_t *c, struct tm *r) {
    return gmtime_r(c, r);
  });
}
