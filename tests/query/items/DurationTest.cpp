// Durations: lexical forms, canonical texts, order, arithmetic, components
// and casts between the three kinds.
#include "CalendarTestSupport.hpp"

#include "items/ATDateTimeOrDerived.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/impl/ATDecimalOrDerivedImpl.hpp"
#include "items/impl/ATDurationOrDerivedImpl.hpp"

using namespace itest;

namespace {

std::u16string parsed(const XMLCh *text)
{
  return errorOf([&] {
    MAPM m, s;
    ATDurationOrDerivedImpl::parseDuration(text, m, s);
    // The argument -1 asks MAPM for all the digits it holds, so 0.123456789012 comes out whole
    // instead of being cut to a fixed number of places.
    std::string out = m.toFixPtString(-1) + "/" + s.toFixPtString(-1);
    throw XPath2TypeCastException(u"", std::u16string(out.begin(), out.end()).c_str(), 0, __FILE__, __LINE__);
  });
}

} // namespace

// Months and seconds are counted apart, and the sign goes into the count: -P1Y is -12 months and 0
// seconds. The counts are arbitrary precision numbers, so 3000000000 years give 36000000000
// months, past 32 bits, and 99999999999999999999 minutes times 60 keep their 22 digits.
TEST(Duration, ParserCounts)
{
  struct {
    const XMLCh *text, *counts;
  } cases[] = {
    {u"P1Y2M3DT4H5M6.5S", u"14/273906.5"},
    {u"-P1Y", u"-12/0"},
    {u"PT0S", u"0/0"},
    {u"PT5S", u"0/5"},
    {u"PT0.123456789012S", u"0/0.123456789012"},
    {u"P3000000000Y", u"36000000000/0"},
    {u"PT99999999999999999999M", u"0/5999999999999999999940"},
    {u"P0001D", u"0/86400"},
  };
  for(auto &k : cases) EXPECT_EQ(parsed(k.text), k.counts) << n8(k.text);
}

// The texts break the grammar in different ways: a missing number or designator, a T with nothing
// after it, a unit on the wrong side of T (P1S, PT1D), units repeated or out of order (PT1H1H,
// P1M1Y), and a fraction on another unit than seconds or without digits on both sides of its
// point. The parser does not trim, so a space before or after P1Y is refused too.
TEST(Duration, ParserRejects)
{
  for(const XMLCh *text : {u"", u"P", u"-P", u"PT", u"P1YT", u"P1S", u"PT1D", u"P1.5Y", u"PT.5S", u"PT1.S",
                           u"PT1.5", u"P1M1Y", u"PT1S1H", u"P1DT", u"1Y", u"+P1Y", u"P-1Y", u"P1Y ", u" P1Y",
                           u"PT1H1H", u"P1DTT1H", u"PT1.5.5S", u"P1", u"PT1M1.5", u"P1X", u"PT1D1H", u"PT1Y1H"}) {
    EXPECT_EQ(parsed(text), u"Invalid representation of duration [err:FORG0001]") << n8(text);
  }
  // A null text gives the same error as an empty one.
  EXPECT_EQ(errorOf([] { MAPM m, s; ATDurationOrDerivedImpl::parseDuration(0, m, s); }),
            u"Invalid representation of duration [err:FORG0001]");
}

// Months and seconds are normalised separately: 13 months become 1 year 1 month and 61 seconds
// become 1 minute 1 second, but P400D stays in days because days never carry into months. A zero
// loses its sign, and its text depends on the type: P0M for yearMonthDuration, PT0S for the other
// two.
TEST(Duration, CanonicalText)
{
  CalContext c;
  struct {
    const XMLCh *type, *text, *canonical;
  } cases[] = {
    {u"duration", u"P1Y2M3DT4H5M6.5S", u"P1Y2M3DT4H5M6.5S"},
    {u"duration", u"-P0D", u"PT0S"},
    {u"duration", u"PT0S", u"PT0S"},
    {u"yearMonthDuration", u"P0Y", u"P0M"},
    {u"yearMonthDuration", u"-P0M", u"P0M"},
    {u"dayTimeDuration", u"PT36H", u"P1DT12H"},
    {u"dayTimeDuration", u"PT0.5S", u"PT0.5S"},
    {u"dayTimeDuration", u"PT1.500S", u"PT1.5S"},
    {u"dayTimeDuration", u"P400D", u"P400D"},
    {u"dayTimeDuration", u"PT3600S", u"PT1H"},
    {u"dayTimeDuration", u"-PT90M", u"-PT1H30M"},
    {u"yearMonthDuration", u"P14M", u"P1Y2M"},
    {u"yearMonthDuration", u"-P24M", u"-P2Y"},
    {u"duration", u"P13MT61S", u"P1Y1MT1M1S"},
  };
  for(auto &k : cases) EXPECT_EQ(str(c, make(c, k.type, k.text)), k.canonical) << n8(k.text);
}

// Ordering works across the kinds. P1M has to come after P100D, so the month count decides before
// the seconds do. Equal counts are equal whatever the types or the spelling: P1Y and P12M, PT24H
// and P1D, and even the zeros PT0S and P0M.
TEST(Duration, OrderAndEquality)
{
  CalContext c;
  struct {
    const XMLCh *ta, *a, *tb, *b;
    int order;
  } cases[] = {
    {u"dayTimeDuration", u"-PT1S", u"dayTimeDuration", u"PT0S", -1},
    {u"duration", u"P1M", u"duration", u"P100D", 1},
    {u"dayTimeDuration", u"-P2D", u"dayTimeDuration", u"-P1D", -1},
    {u"duration", u"P1Y", u"yearMonthDuration", u"P12M", 0},
    {u"dayTimeDuration", u"PT0S", u"yearMonthDuration", u"P0M", 0},
    {u"dayTimeDuration", u"PT24H", u"dayTimeDuration", u"P1D", 0},
    {u"dayTimeDuration", u"PT1.000000000001S", u"dayTimeDuration", u"PT1S", 1},
  };
  for(auto &k : cases) {
    ATDurationOrDerived::Ptr a = dur(c, k.ta, k.a), b = dur(c, k.tb, k.b);
    EXPECT_EQ(a->compare(b, &c), k.order) << n8(k.a) << " vs " << n8(k.b);
    // The swapped call must give the exact negative, so compare has to keep to -1, 0 and 1 and not
    // return just some number of the right sign.
    EXPECT_EQ(b->compare(a, &c), -k.order);
    EXPECT_EQ(a->equals(b, &c), k.order == 0);
  }
  // An operand that is not a duration is a type error for equals, not a plain false.
  EXPECT_EQ(errorOf([&] { dur(c, u"duration", u"P1Y")->equals(make(c, u"string", u"P1Y"), &c); }),
            u"Equality operator for given types not supported [err:XPTY0004]");
}

// The rows hold lambdas, so an operation runs when the loop at the end calls it, while c, n and dt
// are still alive for the reference captures. Year-month results are rounded to whole months:
// 12*1.5 = 18 is P1Y6M, 1/3 becomes 0 and 2/3 becomes 1. Day-time results keep their fraction, as
// PT1S times 0.5 shows.
TEST(Duration, Arithmetic)
{
  CalContext c;
  auto n = [&](const XMLCh *type, const XMLCh *text) { return num(c, type, text); };
  auto dt = [&](const XMLCh *t) { return as<ATDateTimeOrDerived>(c, u"dateTime", t); };
  struct {
    const char *what;
    std::function<ATDurationOrDerived::Ptr()> f;
    std::u16string expected;
  } cases[] = {
    {"ym * 1.5", [&] { return dur(c, u"yearMonthDuration", u"P1Y")->multiply(n(u"decimal", u"1.5"), &c); },
     u"P1Y6M"},
    {"ym / 3 small", [&] { return dur(c, u"yearMonthDuration", u"P1M")->divide(n(u"integer", u"3"), &c); },
     u"P0M"},
    {"ym / 3 rounds up", [&] { return dur(c, u"yearMonthDuration", u"P2M")->divide(n(u"integer", u"3"), &c); },
     u"P1M"},
    {"dt + dt", [&] { return dur(c, u"dayTimeDuration", u"PT23H")->add(dur(c, u"dayTimeDuration", u"PT2H"), &c); },
     u"P1DT1H"},
    {"dt - dt", [&] {
       // 3600 - 7200 = -3600 seconds; the sign stands before the P for the whole duration, not on
       // the hour figure.
       return dur(c, u"dayTimeDuration", u"PT1H")->subtract(dur(c, u"dayTimeDuration", u"PT2H"), &c);
     },
     u"-PT1H"},
    {"ym + ym", [&] {
       return dur(c, u"yearMonthDuration", u"P11M")->add(dur(c, u"yearMonthDuration", u"P1M"), &c);
     },
     u"P1Y"},
    {"dt * 0.5", [&] { return dur(c, u"dayTimeDuration", u"PT1S")->multiply(n(u"decimal", u"0.5"), &c); },
     u"PT0.5S"},
    {"dt * double", [&] { return dur(c, u"dayTimeDuration", u"PT1H")->multiply(n(u"double", u"2.5E0"), &c); },
     u"PT2H30M"},
    {"dt / -2", [&] { return dur(c, u"dayTimeDuration", u"P1D")->divide(n(u"integer", u"-2"), &c); },
     u"-PT12H"},
    // Smaller than the last digit the settings keep: rounded, not refused.
    {"tiny text", [&] { return dur(c, u"dayTimeDuration", (u"PT0." + std::u16string(53, u'0') + u"1S").c_str()); },
     u"PT0S"},
    {"tiny product", [&] { return dur(c, u"dayTimeDuration", u"PT1S")->multiply(n(u"double", u"1E-300"), &c); },
     u"PT0S"},
    {"tiny quotient", [&] {
       // A quotient of -1E-60 seconds rounds to zero and drops the minus of the dividend with it,
       // so the text is PT0S.
       return dur(c, u"dayTimeDuration", u"-PT1S")->divide(n(u"decimal", (u"1" + std::u16string(60, u'0')).c_str()), &c);
     },
     u"PT0S"},
    {"tiny dateTime difference", [&] {
       // The instants lie 1E-54 seconds apart, so the same rounding has to reach durations made by
       // subtracting dateTimes and not only parsed ones.
       return dt((u"2000-01-01T00:00:00." + std::u16string(53, u'0') + u"1Z").c_str())
         ->subtractDateTimeAsDayTimeDuration(dt(u"2000-01-01T00:00:00Z"), &c);
     },
     u"PT0S"},
    {"last kept digit", [&] { return dur(c, u"dayTimeDuration", (u"PT0." + std::u16string(49, u'0') + u"6S").c_str()); },
     u"PT0." + std::u16string(49, u'0') + u"6S"},
  };
  // The digit that survives, the 6 after 49 zeros, sits at the fiftieth place after the point; the
  // 1 after 53 zeros sits at the fifty-fourth and is lost.
  for(auto &k : cases) EXPECT_EQ(str(c, k.f()), k.expected) << k.what;

  // Dividing by a duration of the same kind gives a plain number, the ratio of the counts:
  // 3600/1800 = 2 here and 12/1 = 12 on the next line.
  EXPECT_EQ(str(c, dur(c, u"dayTimeDuration", u"PT1H")->divide(dur(c, u"dayTimeDuration", u"PT30M"), &c)), u"2");
  EXPECT_EQ(str(c, dur(c, u"yearMonthDuration", u"P1Y")->divide(dur(c, u"yearMonthDuration", u"P1M"), &c)), u"12");
  // Results have the plain subtype.
  EXPECT_EQ(std::u16string(
              dur(c, u"dayTimeDuration", u"PT1H")->add(dur(c, u"dayTimeDuration", u"PT1H"), &c)->getTypeName()),
            u"dayTimeDuration");
}

// The function name is checked along with the message because the overflow text has several
// sources: divide itself for a zero divisor, newDayTimeDuration and newYearMonthDuration for an
// infinite factor, and init for a finite value that is too large. A plain duration is refused as
// an operand of multiply and divide, even when divided by itself, and add refuses it beside a
// dayTimeDuration.
TEST(Duration, ArithmeticErrors)
{
  CalContext c;
  auto n = [&](const XMLCh *type, const XMLCh *text) { return num(c, type, text); };
  struct {
    const char *what;
    std::function<void()> f;
    const XMLCh *message, *function;
  } cases[] = {
    {"dt + ym", [&] { dur(c, u"dayTimeDuration", u"PT1H")->add(dur(c, u"yearMonthDuration", u"P1M"), &c); },
     u"add operation not supported for given types", u"ATDurationOrDerivedImpl::add"},
    {"dt + d", [&] { dur(c, u"dayTimeDuration", u"PT1H")->add(dur(c, u"duration", u"PT1H"), &c); },
     u"add operation not supported for given types", u"ATDurationOrDerivedImpl::add"},
    {"ym - dt", [&] { dur(c, u"yearMonthDuration", u"P1M")->subtract(dur(c, u"dayTimeDuration", u"PT1H"), &c); },
     u"subtract operation not supported for given types", u"ATDurationOrDerivedImpl::subtract"},
    {"d * 2", [&] { dur(c, u"duration", u"P1Y")->multiply(n(u"integer", u"2"), &c); },
     u"multiply operator for given types not supported", u"ATDurationOrDerivedImpl::multiply"},
    {"d / 2", [&] { dur(c, u"duration", u"P1Y")->divide(n(u"integer", u"2"), &c); },
     u"divide operator for given types not supported", u"ATDurationOrDerivedImpl::divide"},
    {"d / d", [&] { dur(c, u"duration", u"P1Y")->divide(dur(c, u"duration", u"P1Y"), &c); },
     u"divide operator for given types not supported", u"ATDurationOrDerivedImpl::divide"},
    {"* NaN", [&] { dur(c, u"dayTimeDuration", u"PT1H")->multiply(n(u"double", u"NaN"), &c); },
     u"Cannot multiply a duration by NaN [err:FOCA0005].", u"ATDurationOrDerivedImpl::multiply"},
    {"/ NaN", [&] { dur(c, u"dayTimeDuration", u"PT1H")->divide(n(u"double", u"NaN"), &c); },
     u"Cannot divide a duration by NaN [err:FOCA0005].", u"ATDurationOrDerivedImpl::divide"},
    {"/ 0", [&] { dur(c, u"dayTimeDuration", u"PT1H")->divide(n(u"integer", u"0"), &c); },
     u"Overflow in duration operation [err:FODT0002]", u"ATDurationOrDerivedImpl::divide"},
    {"* INF", [&] { dur(c, u"dayTimeDuration", u"PT1H")->multiply(n(u"double", u"INF"), &c); },
     u"Overflow in duration operation [err:FODT0002]", u"newDayTimeDuration"},
    {"ym * -INF", [&] { dur(c, u"yearMonthDuration", u"P1M")->multiply(n(u"double", u"-INF"), &c); },
     u"Overflow in duration operation [err:FODT0002]", u"newYearMonthDuration"},
    // Too large for the digit settings: an error, never a wrong value.
    {"huge product", [&] { dur(c, u"dayTimeDuration", u"PT1S")->multiply(n(u"double", u"1E60"), &c); },
     u"Overflow in duration operation [err:FODT0002]", u"ATDurationOrDerivedImpl::init"},
    {"huge text", [&] { make(c, u"dayTimeDuration", u"PT1000000000000000000000000000000000000000000000000000000S"); },
     u"Overflow in duration operation [err:FODT0002]", u"ATDurationOrDerivedImpl::init"},
  };
  for(auto &k : cases) {
    try {
      k.f();
      // This is a nonfatal failure, so a row that throws nothing is reported and the remaining
      // rows still run.
      ADD_FAILURE() << k.what << ": no error";
    }
    catch(const XQException &e) {
      EXPECT_EQ(std::u16string(e.getError()), k.message) << k.what;
      EXPECT_EQ(std::u16string(e.getCppFunction()), k.function) << k.what;
    }
  }
}

// With the setting at 18, 1e18 seconds still pass and 1e19 do not. The accepted value also checks
// the split: 11574074074074 days take 999999999999993600 seconds, and the 6400 left over are 1
// hour, 46 minutes and 40 seconds.
TEST(Duration, OverflowFollowsDigitSetting)
{
  CalContext c;
  unsigned saved = ATDecimalOrDerivedImpl::g_nSignificantDigits;
  ATDecimalOrDerivedImpl::g_nSignificantDigits = 18;
  EXPECT_EQ(str(c, c.factory()->createDayTimeDuration(MAPM("1e18"), &c)), u"P11574074074074DT1H46M40S");
  EXPECT_EQ(errorOf([&] { c.factory()->createDayTimeDuration(MAPM("1e19"), &c); }),
            u"Overflow in duration operation [err:FODT0002]");
  // The setting is static and read by later tests in the same process, so it must go back. The
  // checks above are nonfatal and let control reach this line after a mismatch.
  ATDecimalOrDerivedImpl::g_nSignificantDigits = saved;
}

// Component getters work on the normalised value and put the sign on each part: PT90000S is
// 86400+3600 seconds, hence 1 day and 1 hour, and -P1DT5H gives -1 and -5. asMonths and asSeconds
// return whole totals of one half and leave the other out: -P1Y2M3D is -14 months and, apart from
// that, -3*86400 = -259200 seconds.
TEST(Duration, Components)
{
  CalContext c;
  struct {
    const XMLCh *type, *text;
    const char *component;
    const XMLCh *expected;
  } cases[] = {
    {u"dayTimeDuration", u"-P1DT5H", "hours", u"-5"},   {u"dayTimeDuration", u"-P1DT5H", "days", u"-1"},
    {u"dayTimeDuration", u"PT1M1.25S", "seconds", u"1.25"}, {u"dayTimeDuration", u"PT90000S", "days", u"1"},
    {u"dayTimeDuration", u"PT90000S", "hours", u"1"},   {u"duration", u"-P1Y2M3DT4H5M6S", "years", u"-1"},
    {u"duration", u"-P1Y2M3DT4H5M6S", "months", u"-2"}, {u"duration", u"P1Y2M3DT4H5M6S", "minutes", u"5"},
    {u"yearMonthDuration", u"P14M", "days", u"0"},      {u"duration", u"-P1Y2M3D", "asMonths", u"-14"},
    {u"duration", u"-P1Y2M3D", "asSeconds", u"-259200"},
  };
  for(auto &k : cases) {
    ATDurationOrDerived::Ptr d = dur(c, k.type, k.text);
    std::string w = k.component;
    // The last branch takes any name not listed before it, so a misspelt component in the table
    // would quietly read asSeconds.
    Item::Ptr v = w == "years"     ? d->getYears(&c)
                  : w == "months"  ? d->getMonths(&c)
                  : w == "days"    ? d->getDays(&c)
                  : w == "hours"   ? d->getHours(&c)
                  : w == "minutes" ? d->getMinutes(&c)
                  : w == "seconds" ? d->getSeconds(&c)
                  : w == "asMonths" ? d->asMonths(&c)
                                    : d->asSeconds(&c);
    EXPECT_EQ(str(c, v), k.expected) << n8(k.text) << " " << k.component;
  }
}

// A cast to one of the two subtypes keeps the half that type can hold and drops the other without
// an error: P1Y cast to dayTimeDuration is PT0S. Between the subtypes nothing can survive, so the
// result is that type's zero.
TEST(Duration, CastsBetweenKinds)
{
  CalContext c;
  struct {
    const XMLCh *type, *text;
    AnyAtomicType::AtomicObjectType target;
    const XMLCh *expected;
  } cases[] = {
    {u"duration", u"-P1Y2M3D", AnyAtomicType::YEAR_MONTH_DURATION, u"-P1Y2M"},
    {u"duration", u"-P1Y2M3D", AnyAtomicType::DAY_TIME_DURATION, u"-P3D"},
    {u"duration", u"P1Y", AnyAtomicType::DAY_TIME_DURATION, u"PT0S"},
    {u"duration", u"PT5H", AnyAtomicType::YEAR_MONTH_DURATION, u"P0M"},
    {u"dayTimeDuration", u"P1D", AnyAtomicType::YEAR_MONTH_DURATION, u"P0M"},
    {u"yearMonthDuration", u"P1Y", AnyAtomicType::DAY_TIME_DURATION, u"PT0S"},
    {u"yearMonthDuration", u"P13M", AnyAtomicType::DURATION, u"P1Y1M"},
    {u"dayTimeDuration", u"PT25H", AnyAtomicType::STRING, u"P1DT1H"},
    {u"string", u"P1Y2M", AnyAtomicType::YEAR_MONTH_DURATION, u"P1Y2M"},
  };
  for(auto &k : cases) {
    AnyAtomicType::Ptr v = make(c, k.type, k.text)->castAs(k.target, 0, 0, &c);
    EXPECT_EQ(str(c, v), k.expected) << n8(k.text);
    // The subtypes have primitive type indexes of their own, so a result left as a general
    // duration would fail here even if its text matched.
    EXPECT_EQ(v->getPrimitiveTypeIndex(), k.target);
  }
  // A string gets no such dropping of parts: its text must itself be a yearMonthDuration, and
  // castable answers false for P1D instead of throwing.
  EXPECT_FALSE(make(c, u"string", u"P1D")->castable(AnyAtomicType::YEAR_MONTH_DURATION, 0, 0, &c));
}
