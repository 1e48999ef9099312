// Dates, times, dateTimes, the partial dates and timezones: accept and
// reject lists of every lexical form, canonical texts, comparison across
// timezones, timezone adjustment, duration arithmetic with the month-end
// rule, differences and casts between the calendar types.
#include "CalendarTestSupport.hpp"

#include <functional>

#include "items/ATDateOrDerived.hpp"
#include "items/ATDateTimeOrDerived.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/ATGDayOrDerived.hpp"
#include "items/ATGMonthDayOrDerived.hpp"
#include "items/ATGMonthOrDerived.hpp"
#include "items/ATGYearMonthOrDerived.hpp"
#include "items/ATGYearOrDerived.hpp"
#include "items/ATTimeOrDerived.hpp"
#include "items/Timezone.hpp"
#include "items/impl/ATDateOrDerivedImpl.hpp"
#include "items/impl/ATDateTimeOrDerivedImpl.hpp"
#include "items/impl/ATGDayOrDerivedImpl.hpp"
#include "items/impl/ATGMonthDayOrDerivedImpl.hpp"
#include "items/impl/ATGMonthOrDerivedImpl.hpp"
#include "items/impl/ATGYearMonthOrDerivedImpl.hpp"
#include "items/impl/ATGYearOrDerivedImpl.hpp"
#include "items/impl/ATTimeOrDerivedImpl.hpp"

using namespace itest;

namespace {

// Stands for any message that carries the code FORG0001, because parse() reduces those to this
// short text. The two FODT0003 messages below are compared word for word, so a change of their
// wording breaks these tests.
const XMLCh *const FORG = u"FORG0001";
const XMLCh *const RANGE = u"Timezone outside of valid range created [err:FODT0003].";
const XMLCh *const MINUTES = u"Timezone must have an integral number of minutes [err:FODT0003].";

// The value class of a type built straight from the text, past the datatype
// factory's validator, so that the parsers themselves are tested.
AnyAtomicType::Ptr direct(CalContext &c, const std::u16string &type, const XMLCh *text)
{
  // Both operands of a comparison can be built here even when the text is one the validator would
  // refuse, such as --02-30. A null text is also passed through unchanged, which the error tests
  // rely on.
  if(type == u"dateTime") return new ATDateTimeOrDerivedImpl(XS, u"dateTime", text, &c);
  if(type == u"date") return new ATDateOrDerivedImpl(XS, u"date", text, &c);
  if(type == u"time") return new ATTimeOrDerivedImpl(XS, u"time", text, &c);
  if(type == u"gDay") return new ATGDayOrDerivedImpl(XS, u"gDay", text, &c);
  if(type == u"gMonth") return new ATGMonthOrDerivedImpl(XS, u"gMonth", text, &c);
  if(type == u"gMonthDay") return new ATGMonthDayOrDerivedImpl(XS, u"gMonthDay", text, &c);
  if(type == u"gYear") return new ATGYearOrDerivedImpl(XS, u"gYear", text, &c);
  // The fallback takes any name not matched above, so a mistyped type in a table is parsed as a
  // gYearMonth instead of being reported as unknown.
  return new ATGYearMonthOrDerivedImpl(XS, u"gYearMonth", text, &c);
}

// The canonical text of the parsed value, or the error message.
std::u16string parse(CalContext &c, const std::u16string &type, const XMLCh *text)
{
  // Canonical text and error share one return value, so a table row needs a single expected column
  // for both outcomes. The construction and the conversion to text both sit inside the try, so an
  // exception from either is caught.
  try {
    return direct(c, type, text)->asString(&c);
  }
  catch(const XQException &e) {
    std::u16string m = e.getError();
    // Only the code counts here, not the words around it, as the parsers may phrase a lexical
    // error differently. Other errors come back in full, which keeps a timezone out of range
    // distinguishable from malformed text.
    if(m.find(u"[err:FORG0001]") != std::u16string::npos) return FORG;
    return m;
  }
}

// Unlike direct(), these two go through make(), so the durations used as operands are built the
// ordinary way.
ATDurationOrDerived::Ptr dayTime(CalContext &c, const XMLCh *text) { return dur(c, u"dayTimeDuration", text); }
ATDurationOrDerived::Ptr yearMonth(CalContext &c, const XMLCh *text) { return dur(c, u"yearMonthDuration", text); }

} // namespace

// Rows pair a text with what parse() must return. Accepted texts show normalisation:
// 2002-12-31T24:00:00Z becomes 2003-01-01T00:00:00Z, a bare time 24:00:00 becomes 00:00:00, the
// offsets +00:00 and -00:00 become Z, and trailing zeros of the seconds go. Rejected texts cover
// missing digits, stray spaces, signs and separators, fields out of range, and February 29 in
// years that are not leap years, such as 1900.
TEST(CalendarLexical, AcceptAndReject)
{
  // The implicit timezone stays at zero throughout. It must not show up in the results: a text
  // without a timezone has to come back without one.
  CalContext c;
  struct {
    const XMLCh *type, *text, *expected;  // canonical text or error
  } cases[] = {
    // dateTime
    {u"dateTime", u"2000-02-29T00:00:00", u"2000-02-29T00:00:00"},
    {u"dateTime", u"-0004-02-29T00:00:00", u"-0004-02-29T00:00:00"},
    {u"dateTime", u"2002-10-10T24:00:00", u"2002-10-11T00:00:00"},
    {u"dateTime", u"2002-12-31T24:00:00Z", u"2003-01-01T00:00:00Z"},
    {u"dateTime", u"2002-10-10T12:00:00.123456789Z", u"2002-10-10T12:00:00.123456789Z"},
    {u"dateTime", u"2002-10-10T12:00:00.12345678901234Z", u"2002-10-10T12:00:00.12345678901234Z"},
    {u"dateTime", u"2002-10-10T12:00:00-14:00", u"2002-10-10T12:00:00-14:00"},
    {u"dateTime", u"2002-10-10T12:00:00+00:00", u"2002-10-10T12:00:00Z"},
    {u"dateTime", u"2002-10-10T12:00:00-00:00", u"2002-10-10T12:00:00Z"},
    {u"dateTime", u"2002-10-10T12:00:05.500-05:00", u"2002-10-10T12:00:05.5-05:00"},
    {u"dateTime", u"2002-10-10T12:00:09.0", u"2002-10-10T12:00:09"},
    {u"dateTime", u"0099-01-01T00:00:00", u"0099-01-01T00:00:00"},
    {u"dateTime", u"12345-01-01T00:00:00", u"12345-01-01T00:00:00"},
    {u"dateTime", u"-0001-12-31T23:59:59", u"-0001-12-31T23:59:59"},
    {u"dateTime", u"00002-01-01T00:00:00", u"0002-01-01T00:00:00"},
    {u"dateTime", u"3000000000-03-01T00:00:00", u"3000000000-03-01T00:00:00"},
    {u"dateTime", u"2002-10-10", FORG},
    {u"dateTime", u"2002-10-10T", FORG},
    {u"dateTime", u"2002-10-10T12:00", FORG},
    {u"dateTime", u"2002-10-10T12:00:00.", FORG},
    {u"dateTime", u"2002-10-10T1:02:00", FORG},
    {u"dateTime", u"2002-10-10T12:00:00+", FORG},
    {u"dateTime", u"2002-10-10T12:00:00+05:", FORG},
    {u"dateTime", u"2002-10-10T12:00:00+0500", FORG},
    {u"dateTime", u"0000-01-01T00:00:00", FORG},
    {u"dateTime", u"2002-13-01T00:00:00", FORG},
    {u"dateTime", u"2002-00-10T00:00:00", FORG},
    {u"dateTime", u"2002-10-00T00:00:00", FORG},
    {u"dateTime", u"2001-02-29T00:00:00", FORG},
    {u"dateTime", u"1900-02-29T00:00:00", FORG},
    {u"dateTime", u"2002-10-10T24:00:01", FORG},
    {u"dateTime", u"2002-10-10T24:00:00.5", FORG},
    {u"dateTime", u"2002-10-10T12:60:00", FORG},
    {u"dateTime", u"2002-10-10T12:00:60", FORG},
    {u"dateTime", u"02-10-10T00:00:00", FORG},
    {u"dateTime", u" 2002-10-10T00:00:00", FORG},
    {u"dateTime", u"2002-10-10T00:00:00 ", FORG},
    {u"dateTime", u"--2002-10-10T00:00:00", FORG},
    {u"dateTime", u"+2002-10-10T00:00:00", FORG},
    {u"dateTime", u"2002-10-10T00:00:00Z+01:00", FORG},
    {u"dateTime", u"2002-10-10T12:00:00+15:00", RANGE},
    {u"dateTime", u"2002-10-10T12:00:00+14:30", RANGE},
    {u"dateTime", u"2002-10-10T12:00:00+25:00", FORG},
    {u"dateTime", u"2002-10-10T12:00:00+05:60", FORG},
    {u"dateTime", u"", FORG},
    // date
    {u"date", u"2000-02-29", u"2000-02-29"},
    {u"date", u"-0004-02-29", u"-0004-02-29"},
    {u"date", u"2002-10-10Z", u"2002-10-10Z"},
    {u"date", u"2002-10-10-00:00", u"2002-10-10Z"},
    {u"date", u"2002-10-10+14:00", u"2002-10-10+14:00"},
    {u"date", u"-0044-03-15", u"-0044-03-15"},
    {u"date", u"12345-01-01-05:00", u"12345-01-01-05:00"},
    {u"date", u"2002-10", FORG},
    {u"date", u"2002-10-1", FORG},
    {u"date", u"2002-10-10T00:00:00", FORG},
    {u"date", u"2002-10-10+", FORG},
    {u"date", u"2002-10-10+05:", FORG},
    {u"date", u"2002-10-10+0500", FORG},
    {u"date", u"0000-01-01", FORG},
    {u"date", u"2002-02-29", FORG},
    {u"date", u"2002-00-10", FORG},
    {u"date", u"2002-10-00", FORG},
    {u"date", u"2002-10-10+14:30", RANGE},
    {u"date", u"2002-10-10+25:00", FORG},
    // time
    {u"time", u"24:00:00", u"00:00:00"},
    {u"time", u"24:00:00.0", u"00:00:00"},
    {u"time", u"12:00:00-00:00", u"12:00:00Z"},
    {u"time", u"12:00:00+00:00", u"12:00:00Z"},
    {u"time", u"12:00:00+14:00", u"12:00:00+14:00"},
    {u"time", u"12:00:00.50", u"12:00:00.5"},
    {u"time", u"09:05:03.000", u"09:05:03"},
    {u"time", u"00:00:05.25", u"00:00:05.25"},
    {u"time", u"23:59:59.9999999999999", u"23:59:59.9999999999999"},
    {u"time", u"24:00:01", FORG},
    {u"time", u"24:01:00", FORG},
    {u"time", u"25:00:00", FORG},
    {u"time", u"12:00:00+14:01", RANGE},
    {u"time", u"12:00:00+15:00", RANGE},
    {u"time", u"12:00:00+25:00", FORG},
    {u"time", u"12:00:00+10:60", FORG},
    {u"time", u"12:00", FORG},
    {u"time", u"12:00:", FORG},
    {u"time", u"12:00:00.", FORG},
    {u"time", u"12:00:00+", FORG},
    {u"time", u"12:00:00+05:", FORG},
    {u"time", u"", FORG},
    {u"time", u"1:00:00", FORG},
    {u"time", u"12:00:00Z+01:00", FORG},
    {u"time", u" 12:00:00", FORG},
    {u"time", u"12:00:00 ", FORG},
    {u"time", u"12:00:00.5.5", FORG},
    // gDay
    {u"gDay", u"---05", u"---05"},
    {u"gDay", u"---31Z", u"---31Z"},
    {u"gDay", u"---01-05:00", u"---01-05:00"},
    {u"gDay", u"---5", FORG},
    {u"gDay", u"---5Z", FORG},
    {u"gDay", u"---005", FORG},
    {u"gDay", u"---00", FORG},
    {u"gDay", u"---32", FORG},
    {u"gDay", u"---05+5:00", FORG},
    {u"gDay", u"---05+05:0", FORG},
    // gMonth
    {u"gMonth", u"--12", u"--12"},
    {u"gMonth", u"--01Z", u"--01Z"},
    {u"gMonth", u"--1", FORG},
    {u"gMonth", u"--00", FORG},
    {u"gMonth", u"--13", FORG},
    {u"gMonth", u"--12--", FORG},
    // gMonthDay
    {u"gMonthDay", u"--02-29", u"--02-29"},
    {u"gMonthDay", u"--12-31+14:00", u"--12-31+14:00"},
    {u"gMonthDay", u"--02-30", u"--02-30"},
    {u"gMonthDay", u"--00-10", FORG},
    {u"gMonthDay", u"--13-01", FORG},
    {u"gMonthDay", u"--01-00", FORG},
    {u"gMonthDay", u"--01-32", FORG},
    {u"gMonthDay", u"--1-231", FORG},
    // gYear
    {u"gYear", u"2000", u"2000"},
    {u"gYear", u"-0001", u"-0001"},
    {u"gYear", u"12345", u"12345"},
    {u"gYear", u"2000Z", u"2000Z"},
    {u"gYear", u"02000", u"2000"},
    {u"gYear", u"99999999999999999999", u"99999999999999999999"},
    {u"gYear", u"0000", FORG},
    {u"gYear", u"-0000", FORG},
    {u"gYear", u"200", FORG},
    {u"gYear", u"+2000", FORG},
    {u"gYear", u"2000-", FORG},
    {u"gYear", u"-", FORG},
    // gYearMonth
    {u"gYearMonth", u"2000-01", u"2000-01"},
    {u"gYearMonth", u"-0044-03", u"-0044-03"},
    {u"gYearMonth", u"2000-12+05:30", u"2000-12+05:30"},
    {u"gYearMonth", u"2000-13", FORG},
    {u"gYearMonth", u"2000-1", FORG},
    {u"gYearMonth", u"2000-", FORG},
    {u"gYearMonth", u"0000-01", FORG},
    {u"gYearMonth", u"2000-01+", FORG},
  };
  // The row's text goes into the failure message through n8(), since the 16-bit strings are
  // awkward to print. EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
  for(auto &k : cases) EXPECT_EQ(parse(c, k.type, k.text), k.expected) << n8(k.text);

  // Timezone rules hold for every partial date.
  for(const XMLCh *type : {u"gDay", u"gMonth", u"gMonthDay", u"gYear", u"gYearMonth"}) {
    // The shortest valid text of the type, already canonical, so that appending an offset changes
    // nothing but the timezone part and the accepted result can be built by the same
    // concatenation.
    std::u16string base = std::u16string(type) == u"gDay"        ? u"---01"
                          : std::u16string(type) == u"gMonth"    ? u"--01"
                          : std::u16string(type) == u"gMonthDay" ? u"--01-01"
                          : std::u16string(type) == u"gYear"     ? u"2000"
                                                                 : u"2000-01";
    // Fourteen hours is the inclusive limit, and the offset must survive in the text as written.
    EXPECT_EQ(parse(c, type, (base + u"+14:00").c_str()), base + u"+14:00");
    // 14:30 and 15:00 are well-formed offsets beyond the limit, so they must give the range error
    // and not the lexical one.
    EXPECT_EQ(parse(c, type, (base + u"+14:30").c_str()), RANGE) << n8(type);
    EXPECT_EQ(parse(c, type, (base + u"+15:00").c_str()), RANGE) << n8(type);
    // An hour of 25 or a minute of 60 is not a valid offset at all. These fail as lexical errors,
    // before the 14-hour limit can matter.
    EXPECT_EQ(parse(c, type, (base + u"+25:00").c_str()), FORG) << n8(type);
    EXPECT_EQ(parse(c, type, (base + u"+05:60").c_str()), FORG) << n8(type);
  }
}

// An exception also records the C++ function that raised it. Null text and the malformed text x
// must both be attributed to the setter of the type's own class, so the name identifies which
// parser refused the input.
TEST(CalendarLexical, ErrorFunctionNames)
{
  CalContext c;
  struct {
    // The text may be null in this table, so the failure message below prints the type instead.
    const XMLCh *type, *text, *function;
  } cases[] = {
    {u"dateTime", 0, u"ATDateTimeOrDerivedImpl::setDateTime"},
    {u"dateTime", u"x", u"ATDateTimeOrDerivedImpl::setDateTime"},
    {u"date", 0, u"ATDateOrDerivedImpl::setDate"},
    {u"date", u"x", u"ATDateOrDerivedImpl::setDate"},
    {u"time", 0, u"ATTimeOrDerivedImpl::setTime"},
    {u"time", u"x", u"ATTimeOrDerivedImpl::setTime"},
    {u"gDay", u"x", u"ATGDayOrDerivedImpl::setGDay"},
    {u"gMonth", 0, u"ATGMonthOrDerivedImpl::setGMonth"},
    {u"gMonth", u"x", u"ATGMonthOrDerivedImpl::setGMonth"},
    {u"gMonthDay", u"x", u"ATGMonthDayOrDerivedImpl::setGMonthDay"},
    {u"gYear", u"x", u"ATGYearOrDerivedImpl::setGYear"},
    {u"gYearMonth", u"x", u"ATGYearMonthOrDerivedImpl::setGYearMonth"},
    {u"date", u"2002-10-10+15:00", u"Timezone::validate"},
  };
  for(auto &k : cases) {
    try {
      // The object is dropped at once; only the exception matters. If the constructor returns
      // normally, the next line records a failure and the loop carries on with the following row.
      direct(c, k.type, k.text);
      ADD_FAILURE() << "no error";
    }
    catch(const XQException &e) {
      // The last row differs from the others: 2002-10-10+15:00 reads correctly as a date with an
      // offset, so the error comes from Timezone::validate and not from setDate.
      EXPECT_EQ(std::u16string(e.getCppFunction()), k.function) << n8(k.type);
    }
  }
}

TEST(Timezones, RangeMinutesAndText)
{
  CalContext c;
  struct {
    // Held as text so that MAPM receives a fraction such as 30.5 exactly as written.
    const char *seconds;
    const XMLCh *expected;
  } cases[] = {
    {"0", u"Z"},         {"19800", u"+05:30"}, {"-1800", u"-00:30"}, {"50400", u"+14:00"},
    {"-50400", u"-14:00"}, {"50460", RANGE},   {"50430", RANGE},    {"90", MINUTES},
    {"30.5", MINUTES},    {"-28800", u"-08:00"},
  };
  for(auto &k : cases) {
    // The lambda throws in both cases: the constructor raises its own error for a bad offset, and
    // otherwise the canonical text is thrown as if it were a message. One string can then be
    // compared with the expected column. The row 50430 is both over the limit of 50400 seconds and
    // not a whole number of minutes; it expects the range error, so that check has to come before
    // the one for minutes.
    std::u16string got = errorOf([&] {
      Timezone tz{MAPM(k.seconds)};
      throw XPath2TypeCastException(u"", tz.asString(&c), 0, __FILE__, __LINE__);
    });
    EXPECT_EQ(got, k.expected) << k.seconds;
  }
  // The first argument is the sign, false meaning west of UTC: -(5 * 3600 + 30 * 60) = -19800.
  EXPECT_EQ(Timezone::convert(false, 5, 30), MAPM(-19800));
  EXPECT_EQ(Timezone::convert(true, 0, 0), MAPM(0));
  // A duration gives the same offset in seconds as the number form, sign included: ten hours west
  // is -36000.
  EXPECT_EQ(Timezone(dayTime(c, u"PT5H30M"), &c).asSeconds(), MAPM(19800));
  EXPECT_EQ(Timezone(dayTime(c, u"-PT10H"), &c).asSeconds(), MAPM(-36000));
  // Thirty seconds is well within the 14 hours but is not a whole minute, so the constructor
  // taking a duration must apply the minutes rule too.
  EXPECT_EQ(errorOf([&] { Timezone(dayTime(c, u"PT30S"), &c); }), MINUTES);
  EXPECT_EQ(str(c, Timezone(MAPM(19800)).asDayTimeDuration(&c)), u"PT5H30M");
  // The spellings +00:00 and Z must yield equal timezone objects, not merely the same text.
  Timezone::Ptr z = new Timezone(MAPM(0));
  EXPECT_TRUE(as<ATTimeOrDerived>(c, u"time", u"12:00:00+00:00")->getTimezone()->equals(z));
  EXPECT_TRUE(as<ATTimeOrDerived>(c, u"time", u"12:00:00Z")->getTimezone()->equals(z));
}

// A value without a timezone is placed in the context's implicit one before it is compared. With
// five hours west, 12:00:00 means 17:00:00Z and is later than 12:00:00Z; with one hour east it
// means 11:00:00Z and is earlier.
TEST(CalendarCompare, AcrossTimezones)
{
  struct {
    int implicit;
    const XMLCh *type, *a, *b;
    // The expected result of comparing a with b: -1 when a is earlier, 0 when they are equal, 1
    // when a is later.
    int order;
  } cases[] = {
    {0, u"dateTime", u"2002-10-10T12:00:00", u"2002-10-10T12:00:00Z", 0},
    {-5 * 3600, u"dateTime", u"2002-10-10T12:00:00", u"2002-10-10T12:00:00Z", 1},
    {0, u"dateTime", u"2002-10-10T12:00:00-05:00", u"2002-10-10T17:00:00Z", 0},
    {0, u"dateTime", u"2002-10-10T24:00:00", u"2002-10-11T00:00:00", 0},
    {0, u"dateTime", u"-0001-12-31T23:59:59", u"0001-01-01T00:00:00", -1},
    {0, u"dateTime", u"2002-10-10T12:00:00.000000000001Z", u"2002-10-10T12:00:00Z", 1},
    {0, u"date", u"2002-10-10", u"2002-10-10Z", 0},
    {3600, u"date", u"2002-10-10", u"2002-10-10Z", -1},
    {0, u"time", u"08:00:00+09:00", u"17:00:00-06:00", -1},
    {0, u"time", u"12:00:00", u"12:00:00Z", 0},
    {3600, u"time", u"12:00:00", u"12:00:00Z", -1},
    {0, u"time", u"24:00:00", u"00:00:00", 0},
    {0, u"time", u"12:00:00-05:00", u"17:00:00Z", 0},
    {0, u"time", u"23:00:00-05:00", u"04:00:00Z", 1},
    {0, u"gDay", u"---02+12:00", u"---01-12:00", 0},
    {0, u"gMonth", u"--02Z", u"--02+00:00", 0},
    {0, u"gMonth", u"--02Z", u"--03Z", -1},
    {0, u"gMonthDay", u"--02-30", u"--03-01", 0},
    {0, u"gMonthDay", u"--12-25", u"--12-25Z", 0},
    {3600, u"gMonthDay", u"--12-25", u"--12-25Z", -1},
    {0, u"gYear", u"2000Z", u"2000+00:00", 0},
    {0, u"gYear", u"-0001", u"0001", -1},
    {0, u"gYearMonth", u"2000-01Z", u"2000-01+00:00", 0},
    {0, u"gYearMonth", u"2000-02Z", u"2000-02-01:00", -1},
  };
  // Times are not reduced to one day before comparing. 08:00:00+09:00 is 23:00 UTC of the day
  // before, while 17:00:00-06:00 is 23:00 UTC of the same day, so the first is earlier. For
  // partial dates the missing fields are filled in: ---02+12:00 and ---01-12:00 both start at noon
  // UTC on day 1 and are equal. That --02-30 equals --03-01 implies a leap reference year, where
  // February 30 is one day past the 29th.
  for(auto &k : cases) {
    // A context of its own per row keeps the implicit timezone of one row from reaching the next.
    CalContext c;
    c.setImplicit(k.implicit);
    // Straight to the value classes: the validator refuses --02-30.
    AnyAtomicType::Ptr a = direct(c, k.type, k.a), b = direct(c, k.type, k.b);
    // Equality must agree with the ordering: equals() is true exactly in the rows whose order is
    // 0.
    EXPECT_EQ(a->equals(b, &c), k.order == 0) << n8(k.a) << " vs " << n8(k.b);
    std::u16string type = k.type;
    // The call to compare() goes through the row's own class and takes an operand of that class,
    // hence the ladder. The casts hold because direct() built a and b from the same type name; its
    // order and its gYearMonth fallback match the ones there, so a new type has to be added in
    // both places.
    int order = type == u"dateTime" ? static_cast<const ATDateTimeOrDerived *>(a.get())->compare(
                                        static_cast<const ATDateTimeOrDerived *>(b.get()), &c)
                : type == u"date" ? static_cast<const ATDateOrDerived *>(a.get())->compare(
                                      static_cast<const ATDateOrDerived *>(b.get()), &c)
                : type == u"time" ? static_cast<const ATTimeOrDerived *>(a.get())->compare(
                                      static_cast<const ATTimeOrDerived *>(b.get()), &c)
                : type == u"gDay" ? static_cast<const ATGDayOrDerived *>(a.get())->compare(
                                      static_cast<const ATGDayOrDerived *>(b.get()), &c)
                : type == u"gMonth" ? static_cast<const ATGMonthOrDerived *>(a.get())->compare(
                                        static_cast<const ATGMonthOrDerived *>(b.get()), &c)
                : type == u"gMonthDay" ? static_cast<const ATGMonthDayOrDerived *>(a.get())->compare(
                                           static_cast<const ATGMonthDayOrDerived *>(b.get()), &c)
                : type == u"gYear" ? static_cast<const ATGYearOrDerived *>(a.get())->compare(
                                       static_cast<const ATGYearOrDerived *>(b.get()), &c)
                                   : static_cast<const ATGYearMonthOrDerived *>(a.get())->compare(
                                       static_cast<const ATGYearMonthOrDerived *>(b.get()), &c);
    // Compared as an exact number, so compare() has to return -1, 0 or 1 and not just a value of
    // the right sign.
    EXPECT_EQ(order, k.order) << n8(k.a) << " vs " << n8(k.b);
  }
}

// Values of different calendar types are not unequal but incomparable: equals() must raise a type
// error instead of returning false. This holds even where one type contains the other's fields, as
// with dateTime and date, which are tried in both orders.
TEST(CalendarCompare, EqualityNeedsOnePrimitiveType)
{
  CalContext c;
  struct {
    const XMLCh *ta, *a, *tb, *b, *function;
  } cases[] = {
    {u"dateTime", u"2002-10-10T00:00:00", u"date", u"2002-10-10", u"ATDateTimeOrDerivedImpl::equals"},
    {u"date", u"2002-10-10", u"dateTime", u"2002-10-10T00:00:00", u"ATDateOrDerivedImpl::equals"},
    {u"time", u"12:00:00", u"date", u"2002-10-10", u"ATTimeOrDerivedImpl::equals"},
    {u"gYear", u"2000", u"gYearMonth", u"2000-01", u"ATGYearOrDerivedImpl::equals"},
    {u"gDay", u"---01", u"gMonth", u"--01", u"ATGDayOrDerivedImpl::equals"},
    {u"gMonth", u"--01", u"gDay", u"---01", u"ATGMonthOrDerivedImpl::equals"},
    {u"gMonthDay", u"--01-01", u"gDay", u"---01", u"ATGMonthDayOrDerivedImpl::equals"},
    {u"gYearMonth", u"2000-01", u"gYear", u"2000", u"ATGYearMonthOrDerivedImpl::equals"},
  };
  for(auto &k : cases) {
    try {
      // The result is ignored because the call is expected to throw. The texts are valid ones, so
      // make() can be used here in place of direct().
      make(c, k.ta, k.a)->equals(make(c, k.tb, k.b), &c);
      ADD_FAILURE() << "no error";
    }
    catch(const XQException &e) {
      EXPECT_EQ(std::u16string(e.getError()), u"Equality operator for given types not supported [err:XPTY0004]");
      // The error is raised by the left operand, so the expected function belongs to the class of
      // ta and not to that of tb.
      EXPECT_EQ(std::u16string(e.getCppFunction()), k.function);
    }
  }
}

// Month arithmetic, day-time arithmetic, differences and timezone changes on whole dateTimes.
// Adding months keeps the day if the target month has it and otherwise takes the last day: March
// 31 plus one month is April 30, and January 31, 2000 plus one month is February 29. Year 0 does
// not exist, so twelve months after year -1 is year 1.
TEST(CalendarArithmetic, DateTimes)
{
  CalContext c;
  auto dt = [&](const XMLCh *t) { return as<ATDateTimeOrDerived>(c, u"dateTime", t); };
  struct {
    const char *what;
    // Stored as a function so that the operation runs in the loop and not while the table is
    // built. The common return type lets rows that yield dateTimes and rows that yield durations
    // stand side by side.
    std::function<Item::Ptr()> f;
    const XMLCh *expected;
  } cases[] = {
    {"month end", [&] { return dt(u"2000-03-31T10:00:00+05:00")->addYearMonthDuration(yearMonth(c, u"P1M"), &c); },
     u"2000-04-30T10:00:00+05:00"},
    {"no year 0", [&] { return dt(u"-0001-06-15T00:00:00")->addYearMonthDuration(yearMonth(c, u"P12M"), &c); },
     u"0001-06-15T00:00:00"},
    {"back over year 0", [&] { return dt(u"0001-06-15T00:00:00")->subtractYearMonthDuration(yearMonth(c, u"P1Y"), &c); },
     u"-0001-06-15T00:00:00"},
    {"leap end", [&] { return dt(u"2000-01-31T00:00:00")->addYearMonthDuration(yearMonth(c, u"P1M"), &c); },
     u"2000-02-29T00:00:00"},
    {"leap back", [&] { return dt(u"2000-02-29T00:00:00")->subtractYearMonthDuration(yearMonth(c, u"P12M"), &c); },
     u"1999-02-28T00:00:00"},
    {"local fields", [&] { return dt(u"2000-01-31T23:00:00-05:00")->addYearMonthDuration(yearMonth(c, u"P1M"), &c); },
     u"2000-02-29T23:00:00-05:00"},
    {"day time", [&] { return dt(u"2000-12-31T23:00:00Z")->addDayTimeDuration(dayTime(c, u"PT1H0.5S"), &c); },
     u"2001-01-01T00:00:00.5Z"},
    {"day time back", [&] { return dt(u"0001-01-01T00:00:00")->subtractDayTimeDuration(dayTime(c, u"PT1S"), &c); },
     u"-0001-12-31T23:59:59"},
    {"difference", [&] {
       // Noon at five hours west is 17:00 UTC, so both operands denote the same instant and the
       // difference is zero.
       return dt(u"2002-10-10T12:00:00-05:00")->subtractDateTimeAsDayTimeDuration(dt(u"2002-10-10T17:00:00Z"), &c);
     },
     u"PT0S"},
    {"difference days", [&] {
       // The year 2000 is a leap year: twelve hours are left of February 28, then the whole 29th
       // follows, 36 hours together.
       return dt(u"2000-03-01T00:00:00Z")->subtractDateTimeAsDayTimeDuration(dt(u"2000-02-28T12:00:00Z"), &c);
     },
     u"P1DT12H"},
    {"set tz none", [&] { return dt(u"2002-10-10T12:00:00-05:00")->setTimezone(Timezone::Ptr(), &c); },
     u"2002-10-10T12:00:00"},
    {"set tz", [&] { return dt(u"2002-10-10T12:00:00")->setTimezone(new Timezone(MAPM(3600)), &c); },
     u"2002-10-10T12:00:00+01:00"},
    {"adjust", [&] { return dt(u"2002-03-07T10:00:00-05:00")->addTimezone(dayTime(c, u"-PT10H"), &c); },
     u"2002-03-07T05:00:00-10:00"},
    {"adjust to Z", [&] { return dt(u"2002-10-10T12:00:00-05:00")->addTimezone(dayTime(c, u"PT0S"), &c); },
     u"2002-10-10T17:00:00Z"},
    {"attach", [&] { return dt(u"2002-10-10T12:00:00")->addTimezone(dayTime(c, u"PT2H"), &c); },
     u"2002-10-10T12:00:00+02:00"},
  };
  // The timezone rows show two different operations. setTimezone() keeps the local fields and
  // replaces or drops the offset, so the instant changes. addTimezone() keeps the instant:
  // 10:00:00-05:00 is 15:00 UTC, which reads 05:00:00 at ten hours west. On a value without a
  // timezone addTimezone() has no instant to keep and simply attaches the offset.
  for(auto &k : cases) EXPECT_EQ(str(c, k.f()), k.expected) << k.what;

  // The limit of 14 hours applies to an offset given as a duration as well, here 52200 seconds
  // against 50400.
  EXPECT_EQ(errorOf([&] { dt(u"2002-10-10T12:00:00")->addTimezone(dayTime(c, u"PT14H30M"), &c); }), RANGE);
  // Years beyond the int range are read exactly, but month arithmetic on
  // them is refused.
  EXPECT_EQ(str(c, dt(u"3000000000-01-31T00:00:00")->addDayTimeDuration(dayTime(c, u"P1D"), &c)),
            u"3000000000-02-01T00:00:00");
  // The same text was read without error just above, so the message can only come from the month
  // arithmetic. The year 3000000000 exceeds 2147483647.
  EXPECT_EQ(errorOf([&] { dt(u"3000000000-01-31T00:00:00")->addYearMonthDuration(yearMonth(c, u"P1M"), &c); }),
            u"Invalid representation of an int [err:FORG0001]");
  // 61 seconds is not a whole number of minutes.
  EXPECT_EQ(errorOf([&] { dt(u"2002-10-10T12:00:00")->addTimezone(dayTime(c, u"PT1M1S"), &c); }), MINUTES);
}

// The number of months is the largest that can be added to the earlier value without passing the
// later one, under the same month-end rule as addition. One second short of February 15 gives P0M
// from January 15. January 31 plus one month is February 28 in 2001, so that pair already gives
// P1M.
TEST(CalendarArithmetic, WholeMonthsBetweenDateTimes)
{
  CalContext c;
  auto dt = [&](const XMLCh *t) { return as<ATDateTimeOrDerived>(c, u"dateTime", t); };
  struct {
    const XMLCh *later, *earlier, *months;
  } cases[] = {
    {u"2000-02-15T00:00:00Z", u"2000-01-15T00:00:00Z", u"P1M"},
    {u"2000-02-14T23:59:59Z", u"2000-01-15T00:00:00Z", u"P0M"},
    {u"2000-02-04T00:00:00Z", u"2000-01-15T00:00:00Z", u"P0M"},
    {u"2001-03-15T00:00:00Z", u"2000-01-15T00:00:00Z", u"P1Y2M"},
    {u"2000-12-31T00:00:00Z", u"2000-01-31T00:00:00Z", u"P11M"},
    {u"2001-02-28T00:00:00Z", u"2001-01-31T00:00:00Z", u"P1M"},
    {u"2001-03-01T00:00:00Z", u"2001-01-31T00:00:00Z", u"P1M"},
    {u"0001-01-01T00:00:00Z", u"-0001-01-01T00:00:00Z", u"P1Y"},
    {u"2000-01-15T00:00:00Z", u"2000-03-15T00:00:00Z", u"-P2M"},
    {u"2000-03-15T05:00:00+05:00", u"2000-01-15T00:00:00Z", u"P2M"},
  };
  // Operands are compared as instants, so 05:00:00+05:00 counts as midnight UTC and completes the
  // second month. From year -1 to year 1 is one year, since there is no year 0. Swapping the order
  // gives a negative duration.
  for(auto &k : cases)
    EXPECT_EQ(str(c, dt(k.later)->subtractDateTimeAsYearMonthDuration(dt(k.earlier), &c)), k.months)
      << n8(k.later) << " - " << n8(k.earlier);
}

// A date acts as the midnight that starts it in its own timezone. 2002-03-07-07:00 starts at 07:00
// UTC, which is 21:00 on March 6 at ten hours west, so adjusting it there moves the date back a
// day, while ten hours east leaves the day alone. Times carry no date and wrap around midnight
// instead.
TEST(CalendarArithmetic, DatesAndTimes)
{
  CalContext c;
  auto d = [&](const XMLCh *t) { return as<ATDateOrDerived>(c, u"date", t); };
  auto t = [&](const XMLCh *x) { return as<ATTimeOrDerived>(c, u"time", x); };
  struct {
    const char *what;
    // Seconds east of UTC; it matters where an operand has no timezone.
    int implicit;
    std::function<Item::Ptr()> f;
    const XMLCh *expected;
  } cases[] = {
    {"adjust west", 0, [&] { return d(u"2002-03-07-07:00")->addTimezone(dayTime(c, u"-PT10H"), &c); },
     u"2002-03-06-10:00"},
    {"adjust east", 0, [&] { return d(u"2002-03-07-07:00")->addTimezone(dayTime(c, u"PT10H"), &c); },
     u"2002-03-07+10:00"},
    {"attach", 0, [&] { return d(u"2002-10-10")->addTimezone(dayTime(c, u"PT0S"), &c); }, u"2002-10-10Z"},
    {"drop tz", 0, [&] { return d(u"2002-10-10-05:00")->setTimezone(Timezone::Ptr(), &c); }, u"2002-10-10"},
    {"month end", 0, [&] { return d(u"2001-01-31")->addYearMonthDuration(yearMonth(c, u"P1M"), &c); }, u"2001-02-28"},
    {"month end tz", 0, [&] { return d(u"2000-03-31+05:00")->addYearMonthDuration(yearMonth(c, u"P1M"), &c); },
     u"2000-04-30+05:00"},
    {"days", 0, [&] { return d(u"2004-10-30")->addDayTimeDuration(dayTime(c, u"P2DT2H30M0.0S"), &c); },
     u"2004-11-01"},
    {"hour keeps day", 0, [&] { return d(u"2004-10-30-05:00")->addDayTimeDuration(dayTime(c, u"PT1H"), &c); },
     u"2004-10-30-05:00"},
    {"hour back", 0, [&] { return d(u"2004-10-30-05:00")->subtractDayTimeDuration(dayTime(c, u"PT1H"), &c); },
     u"2004-10-29-05:00"},
    {"zero east", 0, [&] { return d(u"2002-10-10+05:00")->addDayTimeDuration(dayTime(c, u"PT0S"), &c); },
     u"2002-10-10+05:00"},
    {"zero west", 0, [&] { return d(u"2002-10-10-13:00")->addDayTimeDuration(dayTime(c, u"PT0S"), &c); },
     u"2002-10-10-13:00"},
    {"date diff", 0, [&] { return d(u"2000-10-30")->subtractDate(d(u"1999-11-28"), &c); }, u"P337D"},
    {"date diff tz", 5 * 3600, [&] { return d(u"2000-10-30")->subtractDate(d(u"1999-11-28Z"), &c); },
     u"P336DT19H"},
    {"wrap", 0, [&] { return t(u"23:30:00")->addDayTimeDuration(dayTime(c, u"PT1H"), &c); }, u"00:30:00"},
    {"wrap back", 0, [&] { return t(u"00:30:00")->subtractDayTimeDuration(dayTime(c, u"PT1H"), &c); }, u"23:30:00"},
    {"minus negative", 0, [&] { return t(u"00:30:00")->subtractDayTimeDuration(dayTime(c, u"-PT1H"), &c); },
     u"01:30:00"},
    {"a day", 0, [&] { return t(u"10:00:00Z")->addDayTimeDuration(dayTime(c, u"P1D"), &c); }, u"10:00:00Z"},
    {"time diff", 0, [&] { return t(u"11:12:00Z")->subtractTime(t(u"04:00:00-05:00"), &c); }, u"PT2H12M"},
    {"time adjust", 0, [&] { return t(u"10:00:00-07:00")->addTimezone(dayTime(c, u"-PT10H"), &c); },
     u"07:00:00-10:00"},
    {"time attach", 0, [&] { return t(u"10:00:00")->addTimezone(dayTime(c, u"-PT10H"), &c); }, u"10:00:00-10:00"},
    {"time set tz", 0, [&] { return t(u"10:00:00Z")->setTimezone(Timezone::Ptr(), &c); }, u"10:00:00"},
    {"gMonthDay tz", 0, [&] {
       // Replaces the offset only; the month and day stay as written although the value now begins
       // at another instant.
       return as<ATGMonthDayOrDerived>(c, u"gMonthDay", u"--12-25Z")->setTimezone(new Timezone(MAPM(-18000)), &c);
     },
     u"--12-25-05:00"},
    {"gMonthDay no tz", 0, [&] {
       // A null pointer means no timezone, so the offset disappears from the text.
       return as<ATGMonthDayOrDerived>(c, u"gMonthDay", u"--12-25Z")->setTimezone(Timezone::Ptr(), &c);
     },
     u"--12-25"},
    {"gMonth tz", 0, [&] {
       return as<ATGMonthOrDerived>(c, u"gMonth", u"--05+01:00")->setTimezone(new Timezone(MAPM(-18000)), &c);
     },
     u"--05-05:00"},
  };
  for(auto &k : cases) {
    // Has to come before k.f(), since the operation reads the implicit timezone when it runs.
    // Setting it for every row also undoes the five hours of the "date diff tz" row. There
    // 2000-10-30 starts at 19:00 UTC on October 29, so the difference shrinks from 337 days to 336
    // days and 19 hours.
    c.setImplicit(k.implicit);
    // Adding to a date drops the time of day that results. One hour more leaves October 30 at
    // 01:00 and keeps the date; one hour less gives 23:00 on October 29 and changes it.
    EXPECT_EQ(str(c, k.f()), k.expected) << k.what;
  }
  // Adjusting changes the text but not the moment: 10:00:00-07:00 and 07:00:00-10:00 are both
  // 17:00 UTC, so they compare equal.
  EXPECT_TRUE(t(u"10:00:00-07:00")->addTimezone(dayTime(c, u"-PT10H"), &c)->equals(t(u"10:00:00-07:00"), &c));
  // Attaching an offset to a time without one is subject to the same limit.
  EXPECT_EQ(errorOf([&] { t(u"10:00:00")->addTimezone(dayTime(c, u"PT14H30M"), &c); }), RANGE);
}

// Components are read in the value's own timezone, not in UTC. 23:30:00-05:00 on October 10 is
// 04:30 UTC on October 11, so hours of 4 or a day of 11 would reveal that a normalised value had
// been used.
TEST(CalendarComponents, LocalFields)
{
  CalContext c;
  auto dt = [&](const XMLCh *t) { return as<ATDateTimeOrDerived>(c, u"dateTime", t); };
  EXPECT_EQ(str(c, dt(u"2002-10-10T23:30:00-05:00")->getHours(&c)), u"23");
  // Seconds keep their fraction, unlike the other components, which are whole numbers.
  EXPECT_EQ(str(c, dt(u"2002-10-10T12:00:01.25")->getSeconds(&c)), u"1.25");
  // The year keeps its sign and loses the padding zeros of the lexical form.
  EXPECT_EQ(str(c, dt(u"-0044-03-15T00:00:00")->getYears(&c)), u"-44");
  EXPECT_EQ(str(c, dt(u"2002-10-10T23:30:00-05:00")->getDays(&c)), u"10");
  EXPECT_EQ(str(c, dt(u"2002-10-10T23:30:00-05:00")->getMinutes(&c)), u"30");
  EXPECT_EQ(str(c, dt(u"2002-10-10T23:30:00-05:00")->getMonths(&c)), u"10");
  // The type of the returned number is part of the result: callers see a nonNegativeInteger, not a
  // plain integer or decimal.
  EXPECT_EQ(std::u16string(dt(u"2002-10-10T23:30:00")->getMonths(&c)->getTypeName()), u"nonNegativeInteger");
  EXPECT_EQ(str(c, as<ATDateOrDerived>(c, u"date", u"2002-10-10-05:00")->getDays(&c)), u"10");
  EXPECT_EQ(str(c, as<ATTimeOrDerived>(c, u"time", u"13:20:10.5Z")->getHours(&c)), u"13");
  EXPECT_EQ(str(c, as<ATTimeOrDerived>(c, u"time", u"13:20:10.5Z")->getSeconds(&c)), u"10.5");
}

// A cast to a type with fewer fields drops the rest and keeps the timezone if there is one. From a
// date to a dateTime the missing time becomes midnight in the same timezone. Text sources are
// parsed as the target type, so 24:00:00 rolls over to the next day here too.
TEST(CalendarCasts, BetweenCalendarTypes)
{
  CalContext c;
  struct {
    const XMLCh *type, *text;
    AnyAtomicType::AtomicObjectType target;
    const XMLCh *expected;
  } cases[] = {
    {u"dateTime", u"2002-10-10T12:34:56.7+01:00", AnyAtomicType::TIME, u"12:34:56.7+01:00"},
    {u"dateTime", u"2002-10-10T12:34:56.7+01:00", AnyAtomicType::G_MONTH_DAY, u"--10-10+01:00"},
    {u"dateTime", u"2002-10-10T12:34:56.7+01:00", AnyAtomicType::G_DAY, u"---10+01:00"},
    {u"dateTime", u"2002-10-10T12:34:56.7+01:00", AnyAtomicType::DATE, u"2002-10-10+01:00"},
    {u"dateTime", u"2002-10-10T12:34:56.7+01:00", AnyAtomicType::G_MONTH, u"--10+01:00"},
    {u"dateTime", u"-0002-10-10T01:02:03", AnyAtomicType::G_YEAR, u"-0002"},
    {u"dateTime", u"0002-10-10T01:02:03", AnyAtomicType::G_YEAR_MONTH, u"0002-10"},
    {u"dateTime", u"2002-10-10T01:02:03.5", AnyAtomicType::STRING, u"2002-10-10T01:02:03.5"},
    {u"date", u"2002-10-10-05:00", AnyAtomicType::DATE_TIME, u"2002-10-10T00:00:00-05:00"},
    {u"date", u"2002-10-10-05:00", AnyAtomicType::G_YEAR_MONTH, u"2002-10-05:00"},
    {u"date", u"2002-10-10", AnyAtomicType::G_MONTH_DAY, u"--10-10"},
    {u"date", u"2002-10-10Z", AnyAtomicType::UNTYPED_ATOMIC, u"2002-10-10Z"},
    {u"time", u"12:00:00Z", AnyAtomicType::STRING, u"12:00:00Z"},
    {u"gMonthDay", u"--02-29", AnyAtomicType::STRING, u"--02-29"},
    {u"string", u"2002-10-10T24:00:00", AnyAtomicType::DATE_TIME, u"2002-10-11T00:00:00"},
    {u"untypedAtomic", u"---07Z", AnyAtomicType::G_DAY, u"---07Z"},
  };
  for(auto &k : cases) {
    // The two null arguments leave out the type's URI and name, so the target index alone selects
    // the type.
    AnyAtomicType::Ptr v = make(c, k.type, k.text)->castAs(k.target, 0, 0, &c);
    EXPECT_EQ(str(c, v), k.expected) << n8(k.text);
    // The text alone would not prove the cast: a string holding the same characters as a date
    // prints the same.
    EXPECT_EQ(v->getPrimitiveTypeIndex(), k.target) << n8(k.text);
  }
  // There is no month 13, so the text cannot be read as a date. Here the target type is named
  // explicitly.
  EXPECT_EQ(errorOf([&] { make(c, u"untypedAtomic", u"2002-13-01")->castAs(AnyAtomicType::DATE, XS, u"date", &c); }),
            u"Invalid lexical value [err:FORG0001]");
  // castable() answers false where castAs() would raise an error. February 29 does not exist in
  // 2002, so the text itself is at fault.
  EXPECT_FALSE(make(c, u"string", u"2002-02-29")->castable(AnyAtomicType::DATE, 0, 0, &c));
  // This date is valid, but no cast leads from a date to a time, so the pair of types decides.
  EXPECT_FALSE(make(c, u"date", u"2002-02-28")->castable(AnyAtomicType::TIME, 0, 0, &c));

  // Outside the table: a time becomes a dateTime on the current date (the
  // context's clock, which the test context holds at 1970-01-01T00:00:00Z).
  std::u16string onToday = str(c, make(c, u"time", u"12:00:00Z")->castAs(AnyAtomicType::DATE_TIME, &c));
  // The last digit of the day, at index 9, is left out of both comparisons, so the test does not
  // depend on the exact day within these first days of January.
  EXPECT_EQ(onToday.substr(0, 9), u"1970-01-0");
  // The time and its timezone must pass into the dateTime unchanged.
  EXPECT_EQ(onToday.substr(10), u"T12:00:00Z");
}
