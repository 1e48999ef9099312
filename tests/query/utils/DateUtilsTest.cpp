// Calendar arithmetic, machine offsets and MAPM conversions.

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "exceptions/DynamicErrorException.hpp"
#include "exceptions/XPath2TypeCastException.hpp"
#include "m_apm.h"
#include "items/ContextUtils.hpp"
#include "items/DateUtils.hpp"
#include "utils/NumUtils.hpp"

namespace {

// Checks calendar and number routines against worked tables, a naive calendar walk and random
// round trips, and machine offsets against fixed timezone rules. Day number 0 is 1 January of year
// 1, and year -1 comes directly before year 1. The helpers convert between plain integers and MAPM
// values so that results compare as readable text. Some tests change process-wide state, namely
// the TZ variable, the time mutex and Xerces-C's memory manager, and must put it back for the
// tests that follow.
struct Ymd {
  long long year;
  int month, day;
};

std::string text(const Ymd &d) {
  return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day);
}

// The tested function takes day, month, year, the reverse of the order in Ymd.
MAPM dayNumber(const Ymd &d) {
  return DateUtils::dayNumberFromDate(MAPM(d.day), MAPM(d.month), MAPM(d.year));
}

// The three parts come back through reference arguments. The year must fit a long long, as stoll
// throws beyond that; the round trip with huge numbers therefore calls the tested function
// directly.
Ymd dateOf(const MAPM &n) {
  MAPM day, month, year;
  DateUtils::dateFromDayNumber(n, day, month, year);
  return {std::stoll(year.toIntegerString()), DateUtils::asInt(month), DateUtils::asInt(day)};
}

TEST(DateUtils, DayNumbers) {
  // The negative rows pin down the leap rule before year 1: year -4 runs from -1461 to -1096,
  // which is 366 days, while year -1 has 365. A year is thus judged by its own number, without a
  // shift for the absent year 0.
  struct {
    Ymd date;
    const char *number;
  } cases[] = {
    {{1, 1, 1}, "0"},          {{1, 1, 2}, "1"},           {{1, 12, 31}, "364"},
    {{-1, 12, 31}, "-1"},      {{-1, 1, 1}, "-365"},       {{-2, 12, 31}, "-366"},
    {{-4, 1, 1}, "-1461"},     {{-4, 12, 31}, "-1096"},    {{-5, 12, 31}, "-1462"},
    {{4, 12, 31}, "1460"},     {{400, 12, 31}, "146096"},
    {{1970, 1, 1}, "719162"},  {{1972, 12, 31}, "720257"}, {{2000, 2, 29}, "730178"},
  };
  for (const auto &c : cases) {
    std::string number = c.number;
    EXPECT_EQ(dayNumber(c.date).toIntegerString(), number) << text(c.date);
    EXPECT_EQ(text(dateOf(MAPM(number.c_str()))), text(c.date)) << number;
  }
  // -0400-12-31 is the day before -0399-01-01; both directions agree.
  MAPM n = dayNumber({-399, 1, 1}) - MAPM(1);
  EXPECT_EQ(text(dateOf(n)), "-400-12-31");
  EXPECT_EQ(dayNumber({-400, 12, 31}), n);
}

// Remainders are only compared with zero, so negative years work too: -400 is a leap year, while
// -200 divides by 100 but not by 400.
bool leap(long long y) { return y % 4 == 0 && (y % 400 == 0 || y % 100 != 0); }

// The month must be 1 to 12, as it indexes the table directly.
int monthLength(long long y, int m) {
  static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : len[m - 1];
}

// Steps one day ahead in place, carrying into month and year: -1-12-31 becomes 1-1-1.
void next(Ymd &d) {
  if (++d.day > monthLength(d.year, d.month)) {
    d.day = 1;
    if (++d.month > 12) {
      d.month = 1;
      if (++d.year == 0) d.year = 1;  // there is no year 0
    }
  }
}

// Day by day across windows of the calendar, both conversions must agree with
// a naive calendar walk.
TEST(DateUtils, DayNumbersAgreeWithCalendarWalk) {
  // A whole 400-year cycle across year 0, then shorter windows.
  const struct {
    long long startYear;
    int days;
  } windows[] = {{-201, 146097}, {1601, 40000}, {1000000, 40000}};
  for (const auto &w : windows) {
    Ymd d{w.startYear, 1, 1};
    // Converted only once per window; from here on the number and the date each advance by one day
    // on their own, so an error in one conversion cannot hide behind the other.
    MAPM n = dayNumber(d);
    // Stops at the first mismatch, which would otherwise be repeated for thousands of days.
    for (int i = 0; i < w.days && !HasFailure(); ++i) {
      Ymd back = dateOf(n);
      EXPECT_EQ(text(back), text(d)) << "day " << n.toIntegerString();
      EXPECT_EQ(dayNumber(d), n) << text(d);
      next(d);
      ++n;
    }
  }
}

TEST(DateUtils, HugeDayNumbersRoundTrip) {
  // The fixed seed gives the same numbers on each run, so a failure can be reproduced.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000; ++i) {
    // Two pieces of up to 18 and 9 digits are joined, giving numbers well beyond 64 bits. Every
    // second one is made negative.
    std::string digits = std::to_string(rng() % 1000000000000000000ULL) +
                         std::to_string(rng() % 1000000000ULL);
    MAPM n((i % 2 ? "-" + digits : digits).c_str());
    MAPM day, month, year;
    DateUtils::dateFromDayNumber(n, day, month, year);
    // The round trip alone would not reveal a year 0 that both directions agreed on.
    EXPECT_NE(year.sign(), 0);
    EXPECT_EQ(DateUtils::dayNumberFromDate(day, month, year), n) << n.toIntegerString();
  }
}

TEST(DateUtils, MonthOutsideTheYearIsCarried) {
  // Month 13 is January of the next year and month 0 is December of the one before. The carry also
  // steps over the absent year 0, from 1 to -1 and back. Month -23 of 2000 lies 24 months before
  // January 2000, which is January 1998.
  EXPECT_EQ(dayNumber({2000, 13, 1}), dayNumber({2001, 1, 1}));
  EXPECT_EQ(dayNumber({2000, 0, 31}), dayNumber({1999, 12, 31}));
  EXPECT_EQ(dayNumber({1, 0, 31}), dayNumber({-1, 12, 31}));
  EXPECT_EQ(dayNumber({-1, 13, 1}), dayNumber({1, 1, 1}));
  EXPECT_EQ(dayNumber({2000, -23, 1}), dayNumber({1998, 1, 1}));
}

TEST(DateUtils, LeapYearsAndMonthLengths) {
  // The two long years are too large for any built-in integer. The first divides by 400; the
  // second ends in 0100, so it divides by 100 but not by 400.
  struct {
    const char *year;
    bool leap;
  } years[] = {{"2000", true},  {"1900", false}, {"2004", true},  {"-1", false},
               {"-4", true},    {"-100", false}, {"-200", false}, {"-400", true},
               {"4000000000000000000000000000000000", true},
               {"100000000000000000000000000000000100", false}};
  for (const auto &y : years) {
    EXPECT_EQ(DateUtils::isLeapYear(MAPM(y.year)), y.leap) << y.year;
    EXPECT_EQ(DateUtils::daysInYear(MAPM(y.year)), y.leap ? 366 : 365) << y.year;
  }

  // Months outside 1 to 12 are carried here as well: month -10 of 2001 is February 2000, with 29
  // days. Year 0 is accepted and counts as a leap year. The rows with INT_MAX and INT_MIN would
  // overflow if the carry were computed in int.
  struct {
    int year, month, days;
  } months[] = {{2000, 2, 29}, {1900, 2, 28}, {-4, 2, 29},   {2001, 0, 31}, {2001, 14, 28},
                {2001, 13, 31}, {2001, 4, 30}, {2001, -10, 29}, {0, 2, 29},    {2001, 12, 31},
                {INT_MAX, 13, 31}, {INT_MIN, -1, 30}, {2001, INT_MIN, 30}, {2001, INT_MAX, 31}};
  for (const auto &m : months) {
    EXPECT_EQ(DateUtils::daysInMonth(m.year, m.month), m.days) << m.year << "-" << m.month;
    EXPECT_EQ(DateUtils::daysInMonth(MAPM(m.year), MAPM(m.month)), m.days);
  }
  // One past either end of the int range must be refused, not wrapped round to some valid month or
  // year.
  EXPECT_THROW(DateUtils::daysInMonth(MAPM("2147483648"), MAPM(1)), XPath2TypeCastException);
  EXPECT_THROW(DateUtils::daysInMonth(MAPM(2000), MAPM("-2147483649")), XPath2TypeCastException);
}

TEST(DateUtils, FloorQuotientAndModulo) {
  // Quotients round down and the modulo takes the sign of the divisor: -7 by 2 gives -4 and 1,
  // where C++ gives -3 and -1. INT_MIN by -1 has no int quotient, and the result is capped at
  // INT_MAX.
  struct {
    int a, b, quotient, modulo;
  } ints[] = {{7, 2, 3, 1},  {-7, 2, -4, 1}, {7, -2, -4, -1}, {-7, -2, 3, -1},
              {6, 3, 2, 0},  {5, 0, 0, 5},   {INT_MIN, -1, INT_MAX, 0}};
  for (const auto &c : ints) {
    EXPECT_EQ(DateUtils::floorQuotient(c.a, c.b), c.quotient) << c.a << "/" << c.b;
    EXPECT_EQ(DateUtils::floorModulo(c.a, c.b), c.modulo) << c.a << "%" << c.b;
  }
  // These forms count within a range from 1 up to but not including 13, as for months: 0 gives
  // quotient -1 and modulo 12, and 13 gives 1 and 1. At INT_MIN, subtracting the lower bound
  // already leaves the int range.
  struct {
    int a, quotient, modulo;
  } ranged[] = {{0, -1, 12}, {1, 0, 1}, {12, 0, 12}, {13, 1, 1}, {14, 1, 2}, {-11, -1, 1},
                {INT_MIN, -178956971, 4}, {INT_MAX, 178956970, 7}};
  for (const auto &c : ranged) {
    EXPECT_EQ(DateUtils::floorQuotient(c.a, 1, 13), c.quotient) << c.a;
    EXPECT_EQ(DateUtils::floorModulo(c.a, 1, 13), c.modulo) << c.a;
  }
  EXPECT_EQ(DateUtils::floorQuotient(-7.5, 2.0), -4);
  EXPECT_DOUBLE_EQ(DateUtils::floorModulo(-7.5, 2.0), 0.5);

  // Operands are given as text so that fractions and long numbers reach MAPM exactly. -86401
  // modulo 86400 is 86399, as two whole days have to be added to get back into the range.
  struct {
    const char *a, *b, *modulo;
  } exact[] = {{"-86401", "86400", "86399"}, {"-1", "60", "59"},   {"61.5", "60", "1.5"},
               {"5", "-3", "-1"},            {"-0.5", "60", "59.5"},
               {"100000000000000000000000000000000000001", "7", "3"}};
  for (const auto &c : exact)
    EXPECT_EQ(DateUtils::floorModulo(MAPM(c.a), MAPM(c.b)), MAPM(c.modulo))
      << c.a << " mod " << c.b << " gave " << DateUtils::floorModulo(MAPM(c.a), MAPM(c.b)).toFixPtString(-1);
}

TEST(DateUtils, AsInt) {
  // Fractions are cut towards zero, so -3.9 gives -3 and not the floor -4. Values outside the int
  // range fail.
  struct {
    const char *value;
    int result;
    bool fails;
  } cases[] = {{"2147483647", INT_MAX, false}, {"-2147483648", INT_MIN, false},
               {"2147483648", 0, true},        {"-2147483649", 0, true},
               {"3.9", 3, false},              {"-3.9", -3, false},
               {"1e40", 0, true}};
  for (const auto &c : cases) {
    if (!c.fails) {
      EXPECT_EQ(DateUtils::asInt(MAPM(c.value)), c.result) << c.value;
      continue;
    }
    // Caught by hand because the message and the reported function name are checked too, not just
    // the exception's type.
    try {
      DateUtils::asInt(MAPM(c.value));
      ADD_FAILURE() << c.value << " did not fail";
    } catch (const XPath2TypeCastException &e) {
      EXPECT_EQ(std::u16string(e.getError()), u"Invalid representation of an int [err:FORG0001]");
      EXPECT_EQ(std::u16string(e.getCppFunction()), u"DateUtils::asInt");
    }
  }
}

TEST(DateUtils, ZeroPadded) {
  // The width counts digits only: -5 at width 4 becomes -0005, five characters. It is a minimum,
  // so 12345 at width 4 is not cut.
  struct {
    const char *value;
    int digits;
    std::u16string text;
  } cases[] = {{"5", 2, u"05"},         {"-5", 4, u"-0005"}, {"12345", 4, u"12345"},
               {"0", 4, u"0000"},       {"-1", 2, u"-01"},   {"7", 0, u"7"},
               {"2147483647", 1, u"2147483647"}};
  for (const auto &c : cases) {
    xercesc::XMLBuffer mapmBuf, intBuf;
    // The leading x shows that the function appends and does not overwrite what the buffer holds.
    mapmBuf.append(u"x");
    DateUtils::appendZeroPadded(MAPM(c.value), c.digits, mapmBuf);
    EXPECT_EQ(std::u16string(mapmBuf.getRawBuffer()), u"x" + c.text) << c.value;
    DateUtils::appendZeroPadded(std::atoi(c.value), c.digits, intBuf);
    EXPECT_EQ(std::u16string(intBuf.getRawBuffer()), c.text) << c.value;
  }
  // A number far longer than any fixed text buffer is written in full.
  std::string digits(1500, '9');
  xercesc::XMLBuffer buf;
  // Width 2000 less 1500 digits leaves 500 zeros after the sign.
  DateUtils::appendZeroPadded(MAPM(("-" + digits).c_str()), 2000, buf);
  std::u16string expected = u"-" + std::u16string(500, u'0') + std::u16string(1500, u'9');
  EXPECT_EQ(std::u16string(buf.getRawBuffer()), expected);
}

// --- Machine offsets --------------------------------------------------------

class TzTest : public ::testing::Test {
protected:
  // Only saves the current setting; each test then selects its own timezone through use().
  void SetUp() override {
    const char *old = std::getenv("TZ");
    hadTz_ = old != nullptr;
    if (hadTz_) oldTz_ = old;
  }
  void TearDown() override {
    if (hadTz_)
      setenv("TZ", oldTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  // The C library reads TZ again only when told to, so both calls belong together.
  static void use(const char *tz) {
    setenv("TZ", tz, 1);
    tzset();
  }

private:
  bool hadTz_ = false;
  std::string oldTz_;
};

TEST_F(TzTest, FixedOffsets) {
  // The sign in a TZ string counts westwards, opposite to the offset: IST-5:30 is 5.5 hours ahead,
  // or 19800 seconds. Names containing digits or signs have to stand in angle brackets.
  struct {
    const char *tz;
    int offset;
  } cases[] = {{"UTC0", 0}, {"IST-5:30", 19800}, {"PST8", -28800}, {"<+1245>-12:45", 45900},
               {"<-0330>3:30", -12600}};
  for (const auto &c : cases) {
    use(c.tz);
    EXPECT_EQ(ContextUtils::getTimezone(), c.offset) << c.tz;
  }
}

// The offset is the one in force at the instant asked about, so a current
// time set far from now is stamped with its own daylight-saving state.
TEST_F(TzTest, OffsetOfTheInstant) {
  const time_t winter = 1736942400;  // 2025-01-15T12:00:00Z
  const time_t summer = 1752580800;  // 2025-07-15T12:00:00Z
  // The AEST row has its larger offset in January, since daylight saving in the southern
  // hemisphere spans the turn of the year.
  struct {
    const char *tz;
    int winter, summer;
  } cases[] = {{"PST8PDT,M3.2.0,M11.1.0", -28800, -25200},
               {"CET-1CEST,M3.5.0,M10.5.0/3", 3600, 7200},
               {"AEST-10AEDT,M10.1.0,M4.1.0/3", 39600, 36000},
               {"UTC0", 0, 0}};
  for (const auto &c : cases) {
    use(c.tz);
    EXPECT_EQ(ContextUtils::getTimezone(winter), c.winter) << c.tz;
    EXPECT_EQ(ContextUtils::getTimezone(summer), c.summer) << c.tz;
  }
}

TEST_F(TzTest, UnconvertibleClockIsAnError) {
  use("UTC0");
  const time_t far = static_cast<time_t>(LLONG_MAX);
  struct tm record;
  // Filled with a nonzero pattern first, so that a zero year afterwards proves the failed
  // conversion cleared the record.
  std::memset(&record, 0x5A, sizeof record);
  EXPECT_EQ(DateUtils::threadSafeLocaltime(&far, &record), nullptr);
  EXPECT_EQ(record.tm_year, 0);  // zeroed, not left as it was
  EXPECT_EQ(DateUtils::threadSafeGmtime(&far, &record), nullptr);
  EXPECT_THROW(ContextUtils::getTimezone(far), DynamicErrorException);

  const time_t epoch = 0;
  ASSERT_EQ(DateUtils::threadSafeGmtime(&epoch, &record), &record);
  // tm_year counts from 1900 and tm_yday from 0, so 1 January 1970 gives 70 and 0.
  EXPECT_EQ(record.tm_year, 70);
  EXPECT_EQ(record.tm_yday, 0);
}

// Counts what passes through Xerces-C's global manager, on to the real one.
class CountingManager : public xercesc::MemoryManager {
public:
  explicit CountingManager(xercesc::MemoryManager *real) : real_(real) {}
  // Memory for exceptions comes straight from the real manager and stays out of the count.
  xercesc::MemoryManager *getExceptionMemoryManager() override { return real_; }
  void *allocate(XMLSize_t size) override {
    ++live;
    return real_->allocate(size);
  }
  void deallocate(void *p) override {
    --live;
    real_->deallocate(p);
  }
  // Blocks handed out and not yet returned; back at zero, everything allocated through this
  // manager has been released.
  int live = 0;

private:
  xercesc::MemoryManager *real_;
};

TEST(DateUtils, TimeMutexLifecycle) {
  // The environment created the mutex; the test makes its own and puts the
  // environment's back at the end.
  DateUtils::deleteTimeMutex();
  xercesc::MemoryManager *real = xercesc::XMLPlatformUtils::fgMemoryManager;
  CountingManager counting(real);
  // Installed only after the environment's mutex is gone, so that its release is not counted here
  // and the balance starts at zero.
  xercesc::XMLPlatformUtils::fgMemoryManager = &counting;

  // Exactly one day after the epoch, hence the day of the month 2 below.
  const time_t t = 86400;
  struct tm record;
  DateUtils::createTimeMutex();
  const int mutexBlocks = counting.live;
  EXPECT_GT(mutexBlocks, 0);
  DateUtils::createTimeMutex();  // a second create makes no second mutex
  EXPECT_EQ(counting.live, mutexBlocks);
  ASSERT_NE(DateUtils::threadSafeGmtime(&t, &record), nullptr);
  EXPECT_EQ(record.tm_mday, 2);
  DateUtils::deleteTimeMutex();
  EXPECT_EQ(counting.live, 0);
  DateUtils::deleteTimeMutex();  // a delete without a mutex does nothing
  EXPECT_EQ(counting.live, 0);
  // Without the mutex the conversions still answer.
  ASSERT_NE(DateUtils::threadSafeGmtime(&t, &record), nullptr);
  EXPECT_EQ(record.tm_mday, 2);

  // The real manager must be back before the mutex is created again: that mutex outlives this
  // test, while counting is a local object.
  xercesc::XMLPlatformUtils::fgMemoryManager = real;
  DateUtils::createTimeMutex();
}

TEST(NumUtils, Conversions) {
  // Unlike DateUtils::asInt, this conversion does not fail outside the int range but stops at its
  // ends: 1e20 gives INT_MAX and -1e20 gives INT_MIN.
  struct {
    const char *value;
    int asInt;
    double asDouble;
  } cases[] = {{"3.9", 3, 3.9},          {"-3.9", -3, -3.9},
               {"0", 0, 0.0},            {"2147483647", INT_MAX, 2147483647.0},
               {"1e20", INT_MAX, 1e20},  {"-1e20", INT_MIN, -1e20}};
  for (const auto &c : cases) {
    EXPECT_EQ(NumUtils::MAPMtoInt(MAPM(c.value)), c.asInt) << c.value;
    EXPECT_DOUBLE_EQ(NumUtils::MAPMtoDouble(MAPM(c.value)), c.asDouble) << c.value;
  }
}

}  // namespace
