// The 64-bit day-number conversions of the calendar values against the exact
// MAPM conversions of DateUtils, which they stand in for.
#include <gtest/gtest.h>

#include <vector>

#include <m_apm.h>

#include "items/impl/CalendarSupport.hpp"
#include "items/DateUtils.hpp"

namespace {

// Passes through a double, which holds whole numbers exactly up to 2^53. The largest value
// compared here, 365000000000, lies far below that.
long long asLong(const MAPM &v) { return static_cast<long long>(v.toDouble()); }

} // namespace

TEST(CalendarDayNumbers, AgreeWithDateUtils)
{
  std::vector<long long> numbers;
  // The stride 331 is prime and divides none of the calendar periods below, so successive samples
  // land on different days of the year and of the leap cycles. The range covers about 4100 years
  // on either side of day 0.
  for(long long n = -1500000; n <= 1500000; n += 331) numbers.push_back(n);
  // Around every period of the calendar, both signs.
  for(long long period : {146097LL, 36524LL, 1461LL, 365LL})
    for(long long k = -8; k <= 8; ++k)
      for(long long d = -3; d <= 3; ++d) numbers.push_back(k * period + d);
  // 719162 is 1970-01-01, since 719162 * 86400 = 62135596800 seconds. The last two need more than
  // 32 bits.
  for(long long n : {719162LL, 720257LL, 365000000000LL, -365000000000LL}) numbers.push_back(n);

  for(long long n : numbers) {
    MAPM day, month, year;
    DateUtils::dateFromDayNumber(MAPM(n), day, month, year);
    long long d, y;
    int m;
    calendar::dateOfDayNumberFast(n, d, m, y);
    ASSERT_EQ(d, asLong(day)) << n;
    ASSERT_EQ(m, asLong(month)) << n;
    ASSERT_EQ(y, asLong(year)) << n;
    // The inverse must give back n from the fields just produced.
    ASSERT_EQ(calendar::dayNumberFast(d, m, y), n) << n;
    ASSERT_EQ(asLong(DateUtils::dayNumberFromDate(MAPM(d), MAPM(m), MAPM(y))), n) << n;
  }
}

TEST(CalendarDayNumbers, FieldsOfCounts)
{
  struct {
    const char *count;
    const char *fields;
  } cases[] = {
    {"0", "1-1-1 0:0:0"},
    {"-1", "-1-12-31 23:59:59"},
    {"-0.5", "-1-12-31 23:59:59.5"},
    {"86399.999", "1-1-1 23:59:59.999"},
    {"62135596800", "1970-1-1 0:0:0"},
    {"100000000000000000000", "3168873850682-2-22 9:46:40"},
  };
  for(auto &k : cases) {
    calendar::Fields f;
    calendar::fieldsOf(MAPM(k.count), f);
    std::string got = f.year.toIntegerString() + "-" + f.month.toIntegerString() + "-" + f.day.toIntegerString() +
                      " " + f.hours.toIntegerString() + ":" + f.minutes.toIntegerString() + ":" +
                      f.seconds.toFixPtString(-1);
    EXPECT_EQ(got, k.fields) << k.count;
    // Counting back must be exact, even for 1e20 seconds, which exceeds 64 bits.
    EXPECT_EQ(calendar::countOf(f.year, f.month, f.day, f.hours, f.minutes, f.seconds), MAPM(k.count)) << k.count;
  }
}
