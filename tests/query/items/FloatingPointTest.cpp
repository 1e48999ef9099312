// xs:double and xs:float values: the lexical scan, the ranges, the
// special-value arithmetic, rounding, comparison after promotion and the
// canonical texts.
#include "ItemsTestSupport.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <regex>
#include <string>

#include "context/ItemFactory.hpp"
#include "items/impl/ATDoubleOrDerivedImpl.hpp"
#include "items/impl/ATFloatOrDerivedImpl.hpp"
#include "items/impl/FloatingPoint.hpp"
#include "items/ATStringOrDerived.hpp"

using namespace itest;

namespace {

// Takes every UTF-16 unit down to one char, so it is faithful for ASCII only. That is enough for
// type names and failure labels.
std::string narrow(const XMLCh *t) { return std::string(t, t + std::char_traits<char16_t>::length(t)); }

// An operator not named here falls through to mod, so a typing error in a table would be
// calculated as a remainder.
Numeric::Ptr apply(const std::string &op, const Numeric::Ptr &a, const Numeric::Ptr &b, const DynamicContext *c)
{
  if(op == "+") return a->add(b, c);
  if(op == "-") return a->subtract(b, c);
  if(op == "*") return a->multiply(b, c);
  if(op == "div") return a->divide(b, c);
  return a->mod(b, c);
}

} // namespace

// Malformed text is no error at this level: the scan reports NaN with the value 0. The special
// names must match exactly, so " INF" is NaN, while white space around a number is skipped. The
// sign of a zero survives only in the state, NEG_NUM for "-0", since the value compares equal to
// plain 0.
TEST(Double, ScanNeverFails)
{
  struct Case {
    const XMLCh *text;
    Numeric::State state;
    const char *value;
  } cases[] = {
    {u"INF", Numeric::INF, "0"},   {u"-INF", Numeric::NEG_INF, "0"}, {u"NaN", Numeric::NaN, "0"},
    {u"+INF", Numeric::NaN, "0"},  {u"inf", Numeric::NaN, "0"},      {u"-inf", Numeric::NaN, "0"},
    {u"NAN", Numeric::NaN, "0"},   {u" INF", Numeric::NaN, "0"},     {u"", Numeric::NaN, "0"},
    {u"+", Numeric::NaN, "0"},     {u"-", Numeric::NaN, "0"},        {u".", Numeric::NaN, "0"},
    {u"e5", Numeric::NaN, "0"},    {u"1e", Numeric::NaN, "0"},       {u"1e+", Numeric::NaN, "0"},
    {u".e5", Numeric::NaN, "0"},   {u"1.5e3.2", Numeric::NaN, "0"},  {u"1e5e6", Numeric::NaN, "0"},
    {u"--1", Numeric::NaN, "0"},   {u"+-1", Numeric::NaN, "0"},      {u"1-", Numeric::NaN, "0"},
    {u".-5", Numeric::NaN, "0"},   {u"1.+5", Numeric::NaN, "0"},     {u"1e5-", Numeric::NaN, "0"},
    {u"1 2", Numeric::NaN, "0"},   {u"1,5", Numeric::NaN, "0"},      {u"12a", Numeric::NaN, "0"},
    {u" 12 ", Numeric::NUM, "12"}, {u"\t12\t", Numeric::NUM, "12"},  {u".5", Numeric::NUM, "0.5"},
    {u"5.", Numeric::NUM, "5"},    {u"1.e5", Numeric::NUM, "1e5"},   {u"1e-5", Numeric::NUM, "0.00001"},
    {u"1E+5", Numeric::NUM, "100000"}, {u"-1.5e-3", Numeric::NEG_NUM, "-0.0015"},
    {u"1e-5", Numeric::NUM, "1e-5"}, {u"-0", Numeric::NEG_NUM, "0"}, {u"-0.0e5", Numeric::NEG_NUM, "0"},
    {u"+0", Numeric::NUM, "0"},
  };
  for(const Case &k : cases) {
    Numeric::State state = Numeric::NUM;
    MAPM value = ATDoubleOrDerivedImpl::parseDouble(k.text, state);
    EXPECT_EQ(state, k.state) << narrow(k.text);
    EXPECT_EQ(value, MAPM(k.value)) << narrow(k.text);
  }
}

// Values are checked against decimal limits and not rounded to the nearest binary value.
// 1.7976931348623158e+308 therefore becomes INF, although an IEEE conversion would round it down
// to the largest double. There are no subnormal values either: anything nonzero below the smallest
// normal number turns into a zero that keeps its sign, as -1e-39 does for float.
TEST(FloatingPoint, RangesBecomeInfinitiesAndZeros)
{
  Context c;
  struct Case {
    const XMLCh *type, *text, *canonical;
  } cases[] = {
    {u"double", u"1e309", u"INF"},
    {u"double", u"-1e309", u"-INF"},
    {u"double", u"1.7976931348623157e+308", u"1.7976931348623157E308"},
    {u"double", u"1.7976931348623158e+308", u"INF"},
    {u"double", u"1e-400", u"0"},
    {u"double", u"-1e-400", u"-0"},
    {u"double", u"2.2250738585072014e-308", u"2.2250738585072014E-308"},
    {u"double", u"2.2250738585072013e-308", u"0"},
    {u"float", u"3.4028235e+38", u"3.4028235E38"},
    {u"float", u"3.4028236e+38", u"INF"},
    {u"float", u"1e39", u"INF"},
    {u"float", u"-1e39", u"-INF"},
    {u"float", u"1.1754944e-38", u"1.1754944E-38"},
    {u"float", u"1.1754943e-38", u"0"},
    {u"float", u"1e-39", u"0"},
    {u"float", u"-1e-39", u"-0"},
    {u"float", u"-1e-45", u"-0"},
    {u"double", u"-0.0", u"-0"},
    {u"double", u"-0e10", u"-0"},
    {u"double", u"+0", u"0"},
  };
  for(const Case &k : cases) EXPECT_EQ(str(c, make(c, k.type, k.text)), k.canonical) << narrow(k.text);

  // The float check applies to numbers too, and to casts from doubles.
  EXPECT_EQ(str(c, c.factory()->createFloat(MAPM("3.40282351e38"), &c)), u"INF");
  EXPECT_EQ(str(c, c.factory()->createFloat(MAPM("-3.40282351e38"), &c)), u"-INF");
  // 1e300 is an ordinary double but beyond the float range, so the cast has to apply the float
  // limits again and gives INF instead of an error.
  EXPECT_EQ(str(c, make(c, u"double", u"1e300")->castAs(AnyAtomicType::FLOAT, &c)), u"INF");
  // Nothing is rounded to binary precision.
  EXPECT_EQ(num(c, u"float", u"16777217")->asMAPM(), MAPM(16777217));
}

// The table holds for both types. A zero's sign follows the operand signs in products and
// quotients and the dividend in mod, so -6 mod 3 is -0, while 5 + -5 gives plain 0. Calculation is
// decimal: 0.1 + 0.2 is exactly 0.3, and 1 div 3 stops after 25 places.
TEST(FloatingPoint, SpecialValueArithmetic)
{
  Context c;
  struct Case {
    const XMLCh *a;
    const char *op;
    const XMLCh *b, *result;
  } cases[] = {
    {u"INF", "*", u"0", u"NaN"},    {u"INF", "*", u"-0", u"NaN"},    {u"-0", "*", u"-INF", u"NaN"},
    {u"INF", "*", u"-2", u"-INF"},  {u"-INF", "*", u"-INF", u"INF"}, {u"0", "*", u"-5", u"-0"},
    {u"-0", "*", u"-5", u"0"},      {u"2", "*", u"INF", u"INF"},     {u"0", "div", u"0", u"NaN"},
    {u"1", "div", u"0", u"INF"},    {u"-1", "div", u"0", u"-INF"},   {u"1", "div", u"-0", u"-INF"},
    {u"-0", "div", u"5", u"-0"},    {u"0", "div", u"-5", u"-0"},     {u"INF", "div", u"INF", u"NaN"},
    {u"1", "div", u"INF", u"0"},    {u"-1", "div", u"INF", u"-0"},   {u"1", "div", u"-INF", u"-0"},
    {u"INF", "div", u"-0", u"-INF"}, {u"1", "div", u"3", u"0.3333333333333333333333333"},  // 25 places
    {u"INF", "-", u"INF", u"NaN"},  {u"INF", "+", u"-INF", u"NaN"},  {u"-INF", "-", u"-INF", u"NaN"},
    {u"INF", "+", u"5", u"INF"},    {u"5", "-", u"INF", u"-INF"},    {u"-0", "-", u"0", u"0"},
    {u"-0", "+", u"-0", u"-0"},     {u"-0", "+", u"0", u"0"},        {u"5", "+", u"-5", u"0"},
    {u"NaN", "+", u"1", u"NaN"},    {u"1", "-", u"NaN", u"NaN"},     {u"0.1", "+", u"0.2", u"0.3"},
    {u"5", "mod", u"0", u"NaN"},    {u"INF", "mod", u"3", u"NaN"},   {u"5", "mod", u"INF", u"5"},
    {u"0", "mod", u"5", u"0"},      {u"-5", "mod", u"3", u"-2"},     {u"-6", "mod", u"3", u"-0"},
    {u"6", "mod", u"-4", u"2"},     {u"5.5", "mod", u"2", u"1.5"},   {u"-0", "mod", u"3", u"-0"},
    {u"1e308", "*", u"10", u"INF"}, {u"1e-300", "*", u"1e-300", u"0"},
  };
  // The two range rows reach their result in different ways. A double overflows or underflows in
  // the multiplication; for a float, 1e308 is already INF and 1e-300 already 0 when the operands
  // are made.
  for(const XMLCh *type : {u"double", u"float"}) {
    for(const Case &k : cases) {
      Numeric::Ptr a = num(c, type, k.a), b = num(c, type, k.b);
      Numeric::Ptr r = apply(k.op, a, b, &c);
      EXPECT_EQ(str(c, r), k.result) << narrow(type) << " " << narrow(k.a) << " " << k.op << " " << narrow(k.b);
      // The result must keep the type of its operands, so float arithmetic may not come back as
      // double.
      EXPECT_EQ(std::u16string(r->getTypeName()), type);
    }
  }
}

// These checks compare object addresses, not values: some operations return an operand itself when
// the result would equal it. The named Ptr variables keep the operands alive, so a matching
// address cannot come from reused memory.
TEST(FloatingPoint, OperandsHandedBack)
{
  Context c;
  Numeric::Ptr x = num(c, u"double", u"5");
  Numeric::Ptr zero = num(c, u"double", u"0");
  Numeric::Ptr negZero = num(c, u"double", u"-0");
  Numeric::Ptr nan = num(c, u"double", u"NaN");
  EXPECT_EQ(x->add(zero, &c).get(), x.get());
  EXPECT_EQ(zero->add(x, &c).get(), x.get());
  // With two negative zeros it is the left operand that comes back. The right one is a separate
  // temporary, so the address tells them apart.
  EXPECT_EQ(negZero->add(num(c, u"double", u"-0"), &c).get(), negZero.get());
  EXPECT_EQ(nan->invert(&c).get(), nan.get());
  EXPECT_EQ(negZero->floor(&c).get(), negZero.get());
  EXPECT_EQ(negZero->roundHalfToEven(num(c, u"integer", u"0"), &c).get(), negZero.get());
  // Subtracting zero has no such shortcut and builds a new object, unlike the addition of zero
  // above.
  EXPECT_NE(x->subtract(zero, &c).get(), x.get());

  // A float's floor of negative zero is a new plain xs:float.
  Numeric::Ptr floatNegZero = num(c, u"float", u"-0");
  Numeric::Ptr floored = floatNegZero->floor(&c);
  EXPECT_NE(floored.get(), floatNegZero.get());
  EXPECT_EQ(str(c, floored), u"-0");
  EXPECT_EQ(std::u16string(floored->getTypeName()), u"float");
  // Rounding half to even does hand the float's negative zero back, in contrast to floor just
  // above.
  EXPECT_EQ(floatNegZero->roundHalfToEven(num(c, u"integer", u"0"), &c).get(), floatNegZero.get());
}

TEST(FloatingPoint, RoundingAndNegation)
{
  Context c;
  struct Case {
    const char *fn;
    const XMLCh *value, *precision, *result;
  } cases[] = {
    {"floor", u"-0.5", 0, u"-1"},     {"floor", u"INF", 0, u"INF"},       {"ceiling", u"-0.5", 0, u"-0"},
    {"ceiling", u"-0.2", 0, u"-0"},   {"ceiling", u"-0.7", 0, u"-0"},     {"ceiling", u"-1", 0, u"-1"},
    {"ceiling", u"-1.5", 0, u"-1"},   {"ceiling", u"NaN", 0, u"NaN"},     {"round", u"2.5", 0, u"3"},
    {"round", u"-2.5", 0, u"-2"},     {"round", u"-0.5", 0, u"-0"},       {"round", u"-0.4", 0, u"-0"},
    {"round", u"-0.6", 0, u"-1"},     {"round", u"-INF", 0, u"-INF"},     {"rhe", u"2.5", u"0", u"2"},
    {"rhe", u"3.5", u"0", u"4"},      {"rhe", u"-2.5", u"0", u"-2"},      {"rhe", u"0.125", u"2", u"0.12"},
    {"rhe", u"1234.5678", u"-2", u"1200"}, {"rhe", u"-0.4", u"0", u"0"},
    {"rhe", u"2.5", u"99999999999999999", u"2.5"}, {"rhe", u"-2.5", u"-99999999999999999", u"0"}, {"invert", u"0", 0, u"-0"},
    {"invert", u"-0", 0, u"0"},       {"invert", u"INF", 0, u"-INF"},     {"invert", u"-2.5", 0, u"2.5"},
  };
  for(const XMLCh *type : {u"double", u"float"}) {
    for(const Case &k : cases) {
      Numeric::Ptr v = num(c, type, k.value);
      std::string fn = k.fn;
      // Only the last branch reads the precision, which is null in the rows for the other
      // functions. An unknown name would also land there and pass that null on.
      Numeric::Ptr r = fn == "floor" ? v->floor(&c)
                     : fn == "ceiling" ? v->ceiling(&c)
                     : fn == "round" ? v->round(&c)
                     : fn == "invert" ? v->invert(&c)
                                      : v->roundHalfToEven(num(c, u"integer", k.precision), &c);
      EXPECT_EQ(str(c, r), k.result) << narrow(type) << " " << fn << " " << narrow(k.value);
    }
  }
  // abs is called through ATDoubleOrDerived, so the pointer is cast down without a check. That is
  // valid only because the operand is created as a double on the same line.
  auto abs = [&](const XMLCh *text) {
    return str(c, static_cast<const ATDoubleOrDerived *>(num(c, u"double", text).get())->abs(&c));
  };
  EXPECT_EQ(abs(u"-0"), u"0");
  EXPECT_EQ(abs(u"-INF"), u"INF");
  EXPECT_EQ(abs(u"-2"), u"2");
}

// The result takes the wider operand type, double before float before integer, whichever side it
// stands on. Promotion comes before the calculation, so integer 2 div double 0 follows the
// floating point rule and gives INF.
TEST(FloatingPoint, MixedOperandsAndPromotion)
{
  Context c;
  struct Case {
    const XMLCh *leftType, *left;
    const char *op;
    const XMLCh *rightType, *right, *result, *resultType;
  } cases[] = {
    {u"double", u"1.5", "+", u"integer", u"2", u"3.5", u"double"},
    {u"double", u"1.5", "+", u"float", u"2", u"3.5", u"double"},
    {u"float", u"1.5", "+", u"integer", u"2", u"3.5", u"float"},
    {u"float", u"1.5", "*", u"double", u"2", u"3", u"double"},
    {u"float", u"0.1", "+", u"float", u"0.2", u"0.3", u"float"},
    {u"integer", u"2", "div", u"double", u"0", u"INF", u"double"},
  };
  for(const Case &k : cases) {
    Numeric::Ptr r = apply(k.op, num(c, k.leftType, k.left), num(c, k.rightType, k.right), &c);
    EXPECT_EQ(str(c, r), k.result);
    EXPECT_EQ(std::u16string(r->getTypeName()), k.resultType);
  }
  Numeric::Ptr f = num(c, u"float", u"2.5");
  // Asking for the type the value already has returns the same object, with no copy made.
  EXPECT_EQ(f->promoteTypeIfApplicable(AnyAtomicType::FLOAT, &c).get(), f.get());
  EXPECT_EQ(std::u16string(f->promoteTypeIfApplicable(AnyAtomicType::DOUBLE, &c)->getTypeName()), u"double");
  // Promotion goes from decimal to float to double only. For a step back the answer is a null
  // pointer, not an exception, so a caller has to test it before use.
  EXPECT_TRUE(f->promoteTypeIfApplicable(AnyAtomicType::DECIMAL, &c).isNull());
  Numeric::Ptr d = num(c, u"decimal", u"2.5");
  EXPECT_EQ(d->promoteTypeIfApplicable(AnyAtomicType::DECIMAL, &c).get(), d.get());
  EXPECT_EQ(std::u16string(d->promoteTypeIfApplicable(AnyAtomicType::FLOAT, &c)->getTypeName()), u"float");
  EXPECT_TRUE(num(c, u"double", u"1")->promoteTypeIfApplicable(AnyAtomicType::FLOAT, &c).isNull());
}

// Operands are promoted before equals, lessThan and greaterThan look at them. The integer 1
// followed by 400 zeros becomes INF as a double, so it equals INF. NaN makes all three answers
// false, even against itself.
TEST(Numeric, ComparisonAndEquality)
{
  Context c;
  // The table stores a pointer into this string, so it has to stay alive and unchanged until the
  // loop is done.
  std::u16string big = u"1" + std::u16string(400, u'0');
  struct Case {
    const XMLCh *aType, *a, *bType, *b;
    bool equal, less, greater;
  } cases[] = {
    {u"decimal", u"1", u"double", u"1", true, false, false},
    {u"decimal", u"1", u"float", u"1", true, false, false},
    {u"decimal", u"0.1", u"float", u"0.1", true, false, false},
    {u"integer", big.c_str(), u"double", u"INF", true, false, false},
    {u"double", u"-0", u"double", u"0", true, false, false},
    {u"double", u"-0", u"integer", u"0", true, false, false},
    {u"double", u"NaN", u"double", u"NaN", false, false, false},
    {u"double", u"NaN", u"integer", u"1", false, false, false},
    {u"double", u"-INF", u"decimal", u"-10000000000", false, true, false},
    {u"float", u"2", u"double", u"1.5", false, false, true},
  };
  for(const Case &k : cases) {
    Numeric::Ptr a = num(c, k.aType, k.a), b = num(c, k.bType, k.b);
    EXPECT_EQ(a->equals(b, &c), k.equal) << narrow(k.a) << " " << narrow(k.b);
    EXPECT_EQ(a->lessThan(b, &c), k.less) << narrow(k.a) << " " << narrow(k.b);
    EXPECT_EQ(a->greaterThan(b, &c), k.greater) << narrow(k.a) << " " << narrow(k.b);
  }
  Numeric::Ptr nan = num(c, u"double", u"NaN");
  // compare gives a total order, unlike the operators above: NaN equals NaN and comes after INF. A
  // sort needs that, since a value that is neither less, equal nor greater would leave the order
  // undefined.
  EXPECT_EQ(nan->compare(num(c, u"double", u"NaN"), &c), 0);
  EXPECT_GT(nan->compare(num(c, u"double", u"INF"), &c), 0);
  EXPECT_LT(num(c, u"double", u"-INF")->compare(nan, &c), 0);
  EXPECT_EQ(num(c, u"double", u"-0")->compare(num(c, u"double", u"0"), &c), 0);
  // compare makes no range check.
  EXPECT_GT(num(c, u"integer", big.c_str())->compare(num(c, u"double", u"1.7976931348623157e308"), &c), 0);

  std::u16string type;
  // Comparing a number with a string throws. The second argument of errorOf receives the
  // exception's type name, which is checked separately.
  EXPECT_EQ(errorOf([&] { num(c, u"integer", u"1")->equals(make(c, u"string", u"1"), &c); }, &type),
            u"Equality operator for given types not supported [err:XPTY0004]");
  EXPECT_EQ(type, u"IllegalArgumentException");
}

// The way out to native types loses information. asDouble returns an unsigned zero for -0, while
// infinities and NaN come through. asInt cuts toward zero, so 3.99 is 3 and -3.99 is -3.
TEST(Numeric, Conversions)
{
  Context c;
  EXPECT_FALSE(std::signbit(num(c, u"double", u"-0")->asDouble()));
  EXPECT_TRUE(std::isinf(num(c, u"double", u"-INF")->asDouble()));
  EXPECT_TRUE(std::isnan(num(c, u"float", u"NaN")->asDouble()));
  EXPECT_EQ(num(c, u"double", u"0.5")->asDouble(), 0.5);
  EXPECT_EQ(num(c, u"decimal", u"3.99")->asInt(), 3);
  EXPECT_EQ(num(c, u"decimal", u"-3.99")->asInt(), -3);
  // The two large cases differ: an infinity converts to 0, but the finite 1e300 is clamped to the
  // largest 32-bit int.
  EXPECT_EQ(num(c, u"double", u"INF")->asInt(), 0);
  EXPECT_EQ(num(c, u"double", u"1e300")->asInt(), 2147483647);
}

namespace {

// Saves both digit settings when it is created and puts them back when it goes out of scope, even
// if an exception ends the test. It must therefore be created before the first change to either
// static.
struct PrecisionGuard {
  int d = ATDoubleOrDerivedImpl::g_nSignificantDigits, f = ATFloatOrDerivedImpl::g_nSignificantDigits;
  ~PrecisionGuard()
  {
    ATDoubleOrDerivedImpl::g_nSignificantDigits = d;
    ATFloatOrDerivedImpl::g_nSignificantDigits = f;
  }
};

} // namespace

// Magnitudes from 0.000001 up to but not including 1000000 are written plainly, others as a
// mantissa with at least one fraction digit and an exponent, so 1000000 is 1.0E6. The digits
// setting counts places after the mantissa's point: at 16, 1.23456789012345678901234567890e40
// becomes 1.2345678901234568E40, which has 17 digits in all.
TEST(FloatingPoint, CanonicalText)
{
  PrecisionGuard guard;
  Context c;
  struct Case {
    const XMLCh *type;
    int digits;
    const XMLCh *text, *canonical;
  } cases[] = {
    {u"double", 25, u"1000000", u"1.0E6"},
    {u"double", 25, u"999999", u"999999"},
    {u"double", 25, u"999999.5", u"999999.5"},
    {u"double", 25, u"0.000001", u"0.000001"},
    {u"double", 25, u"0.0000001", u"1.0E-7"},
    {u"double", 25, u"1234567", u"1.234567E6"},
    {u"double", 25, u"-2.5e-10", u"-2.5E-10"},
    {u"double", 25, u"1.5e300", u"1.5E300"},
    {u"double", 25, u"100", u"100"},
    {u"double", 25, u"0", u"0"},
    {u"double", 25, u"-0", u"-0"},
    {u"double", 25, u"1.23456789012345678901234567890e40", u"1.2345678901234567890123457E40"},
    {u"double", 16, u"1.23456789012345678901234567890e40", u"1.2345678901234568E40"},
    {u"double", 16, u"1e22", u"1.0E22"},
    {u"double", 16, u"0.1", u"0.1"},
    {u"float", 7, u"1.23456789e20", u"1.2345679E20"},
    {u"float", 7, u"3.4028235e38", u"3.4028235E38"},
    {u"float", 25, u"1e7", u"1.0E7"},
  };
  for(const Case &k : cases) {
    // Both settings change for each row, so the row's type need not be looked at; the guard
    // restores the pair at the end.
    ATDoubleOrDerivedImpl::g_nSignificantDigits = k.digits;
    ATFloatOrDerivedImpl::g_nSignificantDigits = k.digits;
    EXPECT_EQ(str(c, make(c, k.type, k.text)), k.canonical) << narrow(k.text) << " " << k.digits;
  }
  // The special texts are the constants themselves.
  EXPECT_EQ(make(c, u"double", u"NaN")->asString(&c), Numeric::NaN_string);
  EXPECT_EQ(make(c, u"float", u"-INF")->asString(&c), Numeric::NegINF_string);
}

// The spelling NAN is not in the XML Schema lexical space, yet the two OrDerived creators take it
// as NaN. createDouble refuses it, and nan in small letters is refused even by
// createDoubleOrDerived.
TEST(ItemFactory, NotANumberTexts)
{
  Context c;
  ItemFactory *f = c.factory();
  EXPECT_TRUE(f->createDoubleOrDerived(XS, u"double", u"NAN", &c)->isNaN());
  // Null for both the type's URI and its name is accepted here, so the call needs no type name to
  // read the text.
  EXPECT_TRUE(f->createFloatOrDerived(0, 0, u"NAN", &c)->isNaN());
  EXPECT_NE(errorOf([&] { f->createDouble(u"NAN", &c); }), u"<no error>");
  EXPECT_NE(errorOf([&] { f->createDoubleOrDerived(XS, u"double", u"nan", &c); }), u"<no error>");
  std::u16string type;
  // An unknown type name is reported with URI and local name joined by a colon, and with an
  // exception type of its own.
  EXPECT_EQ(errorOf([&] { f->createDoubleOrDerived(u"urn:x", u"d", MAPM(1), &c); }, &type), u"Type urn:x:d not found");
  EXPECT_EQ(type, u"TypeNotFoundException");
}

// The checks change state and value through their references. An overflow moves the sign into INF
// or NEG_INF and sets the value to 0; an underflow sets the value to 0 and leaves the state, so
// -1e-45 ends as NEG_NUM with 0, a negative zero. States that are not plain numbers pass through
// unchanged.
TEST(Numeric, RangeChecksInPlace)
{
  struct Case {
    bool isFloat;
    Numeric::State state;
    const char *value;
    Numeric::State expectState;
    const char *expectValue;
  } cases[] = {
    {true, Numeric::NUM, "3.4028235e38", Numeric::NUM, "3.4028235e38"},
    {true, Numeric::NUM, "3.40282351e38", Numeric::INF, "0"},
    {true, Numeric::NEG_NUM, "-3.40282351e38", Numeric::NEG_INF, "0"},
    {true, Numeric::NUM, "1.1754944e-38", Numeric::NUM, "1.1754944e-38"},
    {true, Numeric::NUM, "1.1754943e-38", Numeric::NUM, "0"},
    {true, Numeric::NEG_NUM, "-1e-45", Numeric::NEG_NUM, "0"},
    {true, Numeric::INF, "0", Numeric::INF, "0"},
    {true, Numeric::NaN, "0", Numeric::NaN, "0"},
    {true, Numeric::NUM, "0", Numeric::NUM, "0"},
    {false, Numeric::NUM, "1.7976931348623157e308", Numeric::NUM, "1.7976931348623157e308"},
    {false, Numeric::NUM, "1.7976931348623158e308", Numeric::INF, "0"},
    {false, Numeric::NUM, "2.2250738585072014e-308", Numeric::NUM, "2.2250738585072014e-308"},
    {false, Numeric::NEG_NUM, "-2.2250738585072013e-308", Numeric::NEG_NUM, "0"},
    {false, Numeric::NEG_INF, "0", Numeric::NEG_INF, "0"},
  };
  for(const Case &k : cases) {
    // The row is const, so the check works on copies, and the original text stays available for
    // the failure label.
    Numeric::State state = k.state;
    MAPM value(k.value);
    if(k.isFloat)
      Numeric::checkFloatLimits(state, value);
    else
      Numeric::checkDoubleLimits(state, value);
    EXPECT_EQ(state, k.expectState) << k.value;
    EXPECT_EQ(value, MAPM(k.expectValue)) << k.value;
  }
}

// Untyped and string text cast to xs:double and xs:float: a plain number
// is read without the validator and must be the value, state and type the
// validated text gives; every other text keeps its way (errors included).
TEST(FloatingPointCast, PlainNumbersAsTheValidatedText)
{
  Context c;
  ItemFactory *f = c.factory();
  const XMLCh *texts[] = {
    u"0", u"1", u"-1", u"+3", u" 12 ", u"\t12\n", u"1.5", u"-1.5", u"0.1", u"12345678901234567890",
    u"1234567890.1234567890", u"1e2", u"1E-2", u"-2.5e+10", u"1e99", u"1e-99", u"9.99999999999999999999e99",
    u"-0", u"-0.0", u"+0", u"0.0e5", u"123456789012345678901", u"1e999", u"1e-999", u"1.", u".5", u"1.e5",
    u"4.9e-324", u"2.2250738585072014e-308", u"1e309", u"-1e309", u"0.00000000000000000001", u"00000000000000000001",
    u"123456789012345678", u"-1234567890123456789", u"1.0000000000000000000", u"0.0000000000000000001e-99",
    u"-123456789012345678e-99", u"12345678901234567890e99", u" \t 7.25E+01 \r\n", u"5E-05", u"INF", u"-INF", u"NaN",
  };
  for(const XMLCh *text : texts) {
    SCOPED_TRACE(narrow(text));
    for(AnyAtomicType::AtomicObjectType target : {AnyAtomicType::DOUBLE, AnyAtomicType::FLOAT}) {
      const XMLCh *name = target == AnyAtomicType::DOUBLE ? u"double" : u"float";
      // The reference value is made straight from the text by type name, without a cast. Both
      // source kinds and both ways of naming the target are then measured against it.
      AnyAtomicType::Ptr expected = f->createDerivedFromAtomicType(XS, name, text, &c);
      const AnyAtomicType::Ptr sources[] = {f->createUntypedAtomic(text, &c), f->createString(text, &c)};
      for(const AnyAtomicType::Ptr &source : sources) {
        // The target type can be given by its index alone, with null names, or with URI and name
        // as well. The result must not depend on which form is used.
        for(bool named : {false, true}) {
          AnyAtomicType::Ptr cast =
            named ? source->castAs(target, XS, name, &c) : source->castAs(target, 0, 0, &c);
          const Numeric *got = static_cast<const Numeric *>(cast.get());
          const Numeric *want = static_cast<const Numeric *>(expected.get());
          EXPECT_EQ(str(c, cast), str(c, expected));
          // Text, state and number are compared separately. INF, NaN and zero all carry the value
          // 0, so equal numbers alone would not tell them apart.
          EXPECT_EQ(got->getState(), want->getState());
          EXPECT_EQ(0, got->asMAPM().compare(want->asMAPM()));
          EXPECT_EQ(narrow(cast->getTypeName()), narrow(name));
        }
      }
    }
  }
  // Not numbers: the validator's error, as before.
  for(const XMLCh *text : {u"1 2", u"12a", u"", u"1e", u"--1", u"+INF", u"1e+", u"e5", u"1.5.", u"- 1", u"1e1e1",
                           u"\u0663", u"1\u0663", u"\uFF11", u"1e\u0663"}) {
    SCOPED_TRACE(narrow(text));
    EXPECT_NE(u"", errorOf([&] { f->createUntypedAtomic(text, &c)->castAs(AnyAtomicType::DOUBLE, 0, 0, &c); }));
  }
}

namespace {

// Texts of the shapes the short scans must sort out: white space around,
// signs, digit runs from none to 24 long with leading and trailing zeros,
// points anywhere, exponents of one to three digits, stray characters, the
// special texts, and digit strings at the edges of 15, 18 and 20 digits.
std::vector<std::u16string> numberTexts()
{
  std::vector<std::u16string> texts;
  for(const char *t : {"INF", "-INF", "NaN", "-0", "+0", "0", "-0.0", ".", "", "-", "+.", "1.2.3", "1e", "1 2", "5.",
                       ".5", "-.5", "+5.", "999999999999999", "1000000000000000", "0.999999999999999",
                       "9.99999999999999e2", "123456789012345678", "1234567890123456789", "00000000000000000001",
                       "000000000000000000001", "0.0000000000000000000001", "0.00000000000000000000001",
                       "4503599627370496.5", "9007199254740993", "0.1", "0.2", "0.3", "2.5e-1", "1e99", "1e-99",
                       "1e100", "-1E+05", " \t\r\n7.25\n", "12a", "1,5", "1e+", "--1",
                       // 2^53 and its neighbours, powers of ten at the edge of
                       // the exact range, a negative zero, lone signs and points.
                       "9007199254740991", "9007199254740992", "900719925474099.3", "90071992547409.93",
                       "10000000000000000000000", "1000000000000000000000", "0.0000000000000000000001",
                       "99999999999999.5", "999999999999999.5", "-0", "-00.000", "+1", " 1 ", "e1", "1.e1",
                       "+", "-.", "00", "+INF", "inf", "-NaN",
                       // Digits that a 64-bit mantissa wraps to a small number,
                       // long runs of leading zeros, long fractions.
                       "18446744073709551621", "36893488147419103237", "0.18446744073709551621",
                       "-1844674407370955.1621", "000000000000000000000000123.5", "0000000000000000000.5",
                       "0.0000000000000000001", "0.0000000000000000000000000000001", "1.00000000000000000000",
                       "1.0000000000000000000000", "43218.52", "-70189.10", "122011.29"})
    texts.push_back(std::u16string(t, t + std::strlen(t)));
  // The seed is fixed and mt19937 is fully specified by the standard, so each run tests the same
  // texts and a failure can be repeated.
  std::mt19937 rnd(20261228);
  // Gives a number from 0 to n - 1, so n must be at least 1. Callers that allow a count of zero
  // therefore pass the count plus one.
  auto pick = [&](int n) { return static_cast<int>(rnd() % static_cast<unsigned>(n)); };
  // Repeated empty strings act as weights: three of seven draws add no white space, and two of the
  // four signs below are empty.
  const char *spaces[] = {"", "", "", " ", "\t", "\n", " \r\n "};
  const char *signs[] = {"", "", "-", "+"};
  for(int i = 0; i < 20000; ++i) {
    std::string t = spaces[pick(7)];
    t += signs[pick(4)];
    // Returns exactly n digits, or an empty string for 0. About a quarter of the runs may start
    // with zeros and a fifth may end with them, because leading zeros do not count as significant
    // in the scans but trailing ones do.
    auto digits = [&](int n) {
      // Leading zeros, then any digits; sometimes trailing zeros.
      std::string d;
      int zeros = pick(4) == 0 ? pick(n + 1) : 0;
      for(int k = 0; k < n; ++k) d += k < zeros ? '0' : static_cast<char>('0' + pick(10));
      if(pick(5) == 0)
        for(int k = pick(n + 1); k < n; ++k) d[k] = '0';
      return d;
    };
    // One text in four may have a run of up to 24 digits, past the limits of the scans; the others
    // stay at 8 or fewer, so that many texts are accepted as well.
    t += digits(pick(4) == 0 ? pick(25) : pick(9));
    // The digit run after the point may be empty, and so may the one before it, which yields forms
    // such as "5.", ".5" and a lone point.
    if(pick(2) == 0) t += '.' + digits(pick(4) == 0 ? pick(25) : pick(6));
    if(pick(6) == 0) {
      t += pick(2) == 0 ? 'e' : 'E';
      t += signs[pick(4)];
      t += digits(1 + pick(3));
    }
    // About one text in forty gets a stray character at a random place. The size plus one lets it
    // land after the last character and also works on an empty text.
    if(pick(40) == 0) t.insert(static_cast<size_t>(pick(static_cast<int>(t.size()) + 1)), 1, "x. -+e"[pick(6)]);
    t += spaces[pick(7)];
    texts.push_back(std::u16string(t.begin(), t.end()));
  }
  return texts;
}

// The text without the XML white space around it, in ASCII.
std::string trimmed(const std::u16string &text)
{
  // Just the four XML white space characters are listed. The C library's isspace would also take
  // vertical tab and form feed, which the scans do not count as space.
  const std::string ws = " \t\n\r";
  std::string t(text.begin(), text.end());
  size_t first = t.find_first_not_of(ws), last = t.find_last_not_of(ws);
  // A text of white space only has no first or last position to cut at, so it becomes the empty
  // string.
  return first == std::string::npos ? "" : t.substr(first, last - first + 1);
}

// Counts from the first nonzero digit to the end, trailing zeros included: "0012300" has 5 and
// "000" has 0. Callers pass the digits before and after the point joined together, so the zeros in
// 0.001 count as leading ones.
size_t significantDigits(const std::string &digits)
{
  size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? 0 : digits.size() - first;
}

// The bit pattern tells -0.0 from 0.0, which == treats as equal. memcpy reads it without breaking
// the aliasing rules.
uint64_t bits(double d)
{
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

} // namespace

// The exact scan takes a decimal text of at most 15 significant digits and
// fewer than 23 fraction digits, and its double is the correctly rounded
// double of the text, bit for bit (the sign of a zero included); every
// other text is refused and leaves the double as it was.
TEST(FloatingPoint, ExactScanIsCorrectlyRounded)
{
  // Both digit groups may be empty, so the expression alone would also match "", "+" and a lone
  // point; the length test on the match refuses those. There is no exponent part, so 1e5 is not
  // taken.
  const std::regex decimal("([+-]?)([0-9]*)(?:\\.([0-9]*))?");
  for(const std::u16string &text : numberTexts()) {
    const std::string t = trimmed(text);
    SCOPED_TRACE("\"" + std::string(text.begin(), text.end()) + "\"");
    std::smatch m;
    // The limits suit a single rounding: an integer of up to 15 digits and a power of ten up to
    // 10^22 are both exact as doubles, so one division of the two is correctly rounded. The match
    // refers into t, which must outlive it.
    bool expected = std::regex_match(t, m, decimal) && m[2].length() + m[3].length() > 0 &&
                    significantDigits(m[2].str() + m[3].str()) <= 15 && m[3].length() < 23;
    // The start value is exact in binary, so a plain comparison shows whether a refused scan wrote
    // to it.
    double value = 0.625;
    ASSERT_EQ(FloatingPoint::parseExact(text.c_str(), value), expected);
    if(!expected) {
      EXPECT_EQ(value, 0.625);
      continue;
    }
    // from_chars accepts no leading plus sign, so the text is rebuilt with just a minus where
    // there was one. Empty digit groups are filled with 0: "+5." becomes "5.0" and "-.5" becomes
    // "-0.5".
    const std::string canonical =
      (m[1] == "-" ? "-" : "") + (m[2].length() ? m[2].str() : "0") + "." + (m[3].length() ? m[3].str() : "0");
    double want = 0;
    ASSERT_EQ(std::from_chars(canonical.data(), canonical.data() + canonical.size(), want).ec, std::errc());
    EXPECT_EQ(bits(value), bits(want)) << canonical;
  }
  double value = 0.625;
  // A null text is refused like a malformed one and not read.
  EXPECT_FALSE(FloatingPoint::parseExact(0, value));
  // Digits of other scripts and units far above '9' or below '0' (whose
  // difference from '0' wraps) are neither digits nor points here.
  for(const XMLCh *text : {u"\u0663", u"1\u0663", u"\uFF11", u"1.\uFF15", u"\u0030\u0600", u"1\u002E\u8030",
                           u"\uFFD0", u"1\uFFFE5"}) {
    SCOPED_TRACE(narrow(text));
    EXPECT_FALSE(FloatingPoint::parseExact(text, value));
    EXPECT_EQ(value, 0.625);
  }
}

namespace {

// What the exact scan takes, modelled directly: the text trimmed of XML
// white space is [sign] digits [. digits] with a digit somewhere, at most
// 15 significant digits and fewer than 23 after the point; the double is
// the correctly rounded value of the digits, signed.
bool exactModel(const std::string &text, double &value)
{
  // Checks the text by hand in one pass, separately from the regular expression above, so the two
  // descriptions of the accepted form do not share an error. On refusal value keeps what the
  // caller put in it, which checkExactScan relies on.
  size_t i = 0, n = text.size();
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while(i < n && space(text[i])) ++i;
  while(n > i && space(text[n - 1])) --n;
  bool negative = false;
  // At most one sign is taken here. A second one reaches the loop below, is neither a digit nor
  // the first point, and makes the text fail.
  if(i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::string digits;
  size_t fraction = 0;
  bool point = false;
  for(; i < n; ++i) {
    if(text[i] >= '0' && text[i] <= '9') {
      digits += text[i];
      if(point) ++fraction;
    }
    else if(text[i] == '.' && !point)
      point = true;
    else
      return false;
  }
  const size_t first = digits.find_first_not_of('0');
  // A text of zeros has no first nonzero digit and passes the significant digit limit at any
  // length, but its fraction must still be shorter than 23 digits.
  if(digits.empty() || fraction >= 23 || (first != std::string::npos && digits.size() - first > 15)) return false;
  // Writes the number as an integer with a negative exponent, so from_chars does the only
  // rounding: "12.50" becomes "1250e-2".
  std::string canonical = (first == std::string::npos ? "0" : digits.substr(first)) + "e-" + std::to_string(fraction);
  if(std::from_chars(canonical.data(), canonical.data() + canonical.size(), value).ec != std::errc()) return false;
  // The sign is applied after the conversion, so "-0" ends as a negative zero, which the bit
  // comparison requires.
  if(negative) value = -value;
  return true;
}

// What the plain scan takes, modelled directly: the trimmed text is
// [sign] digits [. digits] [e [sign] one or two digits] with at least one
// digit before a point and one after it, at most 20 digits, at most 18
// significant ones, and not a negative zero; the number is the digits'
// integer (0 and 0 for a zero) times ten to the exponent less the fraction.
bool plainModel(const std::string &text, long long &coefficient, long &exponent)
{
  // The expression is static because building a regex is slow and this model runs on several
  // hundred thousand texts. White space is part of the pattern, so the text is not trimmed first.
  static const std::regex plain("[ \t\n\r]*([+-]?)([0-9]+)(?:\\.([0-9]+))?(?:[eE]([+-]?[0-9]{1,2}))?[ \t\n\r]*");
  std::smatch m;
  if(!std::regex_match(text, m, plain)) return false;
  const std::string digits = m[2].str() + m[3].str();
  const size_t first = digits.find_first_not_of('0');
  if(m[2].length() > 20 || digits.size() > 20) return false;
  // A zero is always stored as 0 and 0, whatever its exponent or fraction. A negative zero has to
  // be refused, since an integer coefficient cannot hold its sign.
  if(first == std::string::npos) {
    if(m[1] == "-") return false;
    coefficient = 0;
    exponent = 0;
    return true;
  }
  // At most 18 significant digits keep the coefficient below 10^18, inside the range of long long,
  // so stoll cannot overflow.
  if(digits.size() - first > 18) return false;
  // The point is removed by lowering the exponent: "-12.50e3" has the digits 1250 and two fraction
  // digits, which gives -1250 and 3 - 2 = 1, that is -12500. With one digit needed before the
  // point and 20 allowed in all, the exponent runs from -99 - 19 = -118 to 99.
  coefficient = std::stoll(digits.substr(first)) * (m[1] == "-" ? -1 : 1);
  exponent = (m[4].length() ? std::stol(m[4].str()) : 0) - static_cast<long>(m[3].length());
  return true;
}

// The exact scan of `text` against its model; `taken` says whether the
// model takes the text.
void checkExactScan(const std::string &text, bool &taken)
{
  const std::u16string unit(text.begin(), text.end());
  // Both variables start equal. After a refusal the model has left want alone, so the bit
  // comparison also proves that the scan left got alone.
  double want = 0.625, got = 0.625;
  // The answer goes out through a reference because gtest's ASSERT macros work only in functions
  // that return void. It is set before the first of them can leave the function.
  taken = exactModel(text, want);
  ASSERT_EQ(FloatingPoint::parseExact(unit.c_str(), got), taken) << '"' << text << '"';
  ASSERT_EQ(bits(got), bits(want)) << '"' << text << '"';
}

// The plain scan of `text` against its model.
void checkPlainScan(const std::string &text)
{
  const std::u16string unit(text.begin(), text.end());
  // The scan's outputs and the model's start with the same values, so a refusal that changed
  // either number fails the comparisons below.
  long long coefficient = 7, wantCoefficient = 7;
  long exponent = 3, wantExponent = 3;
  ASSERT_EQ(FloatingPoint::parsePlain(unit.c_str(), coefficient, exponent),
            plainModel(text, wantCoefficient, wantExponent))
    << '"' << text << '"';
  ASSERT_EQ(coefficient, wantCoefficient) << '"' << text << '"';
  ASSERT_EQ(exponent, wantExponent) << '"' << text << '"';
}

} // namespace

// The exact and plain scans against their models over two million short texts drawn from
// the units that matter (digits, point, signs, white space, an exponent
// letter and a stray one), weighted to the plain decimals a document holds,
// and over every prefix of texts of up to 26 digits.
TEST(FloatingPoint, ShortScansMatchTheirModelsOnManyTexts)
{
  // A fixed seed makes the two million texts the same on every run, and the failure message
  // carries the text itself.
  std::mt19937_64 rnd(0x5eed19);
  const char others[] = ".-+ \teE";
  std::string text;
  long taken = 0;
  for(int i = 0; i < 2000000; ++i) {
    text.clear();
    // One random number serves a whole short text: its remainder by 22 gives a length from 0 to
    // 21, and the bits above the lowest five feed the units.
    const uint64_t draw = rnd();
    const int length = static_cast<int>(draw % 22);
    uint64_t r = draw >> 5;
    for(int k = 0; k < length; ++k) {
      // Each unit uses up six bits, so a new number is drawn once fewer than that many are left.
      // Without it r would reach 0, and every further unit would be the first of the others, a
      // point.
      if(r < 64) r = rnd();
      // Three in four units a digit, else one of the others.
      text += (r & 3) != 0 ? static_cast<char>('0' + (r >> 2) % 10) : others[(r >> 2) % 7];
      r >>= 6;
    }
    bool expected = false;
    // A failed ASSERT in the helper leaves only the helper. The wrapper passes the failure on and
    // ends the test at the first bad text, instead of after two million messages.
    ASSERT_NO_FATAL_FAILURE(checkExactScan(text, expected));
    taken += expected;
    // The plain scan too, on one text in ten (its model is slower).
    if(i % 10 == 0) ASSERT_NO_FATAL_FAILURE(checkPlainScan(text));
  }
  // Makes sure the comparison is not empty: if nearly all texts were refused, scan and model could
  // agree without any double being checked. More than one text in ten has to be accepted.
  EXPECT_GT(taken, 200000);
  // The second part walks across the length limits. Each number has 26 digits, up to 19 of them
  // forced to leading zeros, and in about half the cases a point at any place, both ends included.
  // Growing prefixes then cross 15, 18 and 20 digits and the fraction limit one unit at a time.
  for(int i = 0; i < 2000; ++i) {
    std::string digits;
    for(int k = 0; k < 26; ++k) digits += static_cast<char>('0' + rnd() % 10);
    const int zeros = static_cast<int>(rnd() % 20);
    for(int k = 0; k < zeros; ++k) digits[k] = '0';
    if(rnd() % 2) digits.insert(digits.begin() + static_cast<long>(rnd() % 27), '.');
    for(size_t n = 0; n <= digits.size(); ++n) {
      text = (i % 3 == 0 ? "-" : "") + digits.substr(0, n);
      bool accepted = false;
      ASSERT_NO_FATAL_FAILURE(checkExactScan(text, accepted));
      ASSERT_NO_FATAL_FAILURE(checkPlainScan(text));
    }
  }
}

// The plain scan takes what its header says and gives, for each text it
// takes, the number and state of the full scan, already within the double
// range; every other text is refused and leaves the number as it was.
TEST(FloatingPoint, PlainScanIsTheFullScan)
{
  const std::regex plain("([+-]?)([0-9]+)(?:\\.([0-9]+))?(?:[eE][+-]?[0-9]{1,2})?");
  const MAPM untouched("123.5");
  for(const std::u16string &text : numberTexts()) {
    const std::string t = trimmed(text);
    SCOPED_TRACE("\"" + std::string(text.begin(), text.end()) + "\"");
    std::smatch m;
    // A text that does not match leaves this empty, which the next condition reads as a refusal.
    // The groups of m are thus used only after a match.
    const std::string digits = std::regex_match(t, m, plain) ? m[2].str() + m[3].str() : "";
    const bool expected = !digits.empty() && m[2].length() <= 20 && digits.size() <= 20 &&
                          significantDigits(digits) <= 18 && !(m[1] == "-" && significantDigits(digits) == 0);
    MAPM value(untouched);
    ASSERT_EQ(FloatingPoint::parsePlain(text.c_str(), value), expected);
    if(!expected) {
      EXPECT_EQ(value, untouched);
      continue;
    }
    // The plain scan returns no state, so it is taken from the sign of the value. That gives NUM
    // for zero, which is right because the plain scan refuses negative zeros.
    Numeric::State state = Numeric::NaN, plainState = value.sign() < 0 ? Numeric::NEG_NUM : Numeric::NUM;
    MAPM full;
    FloatingPoint::parse(text.c_str(), state, full);
    EXPECT_EQ(plainState, state);
    EXPECT_EQ(value, full);
    // The range check must find nothing to do. A plain number has at most 18 significant digits
    // and a two-digit exponent, so its magnitude is 0 or lies between 1E-118 and 1E117, well
    // inside the double range.
    Numeric::checkDoubleLimits(plainState, value);
    EXPECT_EQ(plainState, state);
    EXPECT_EQ(value, full);
  }
}

// Plain numbers compare as their exact values do, and stand for the
// number the plain scan of their text reads: pairs of every sign, zeros,
// coefficients with trailing zeros and the longest ones, at every shift of
// their exponents around the 128-bit scaling's edges and beyond.
TEST(FloatingPoint, PlainNumbersCompareAsTheirValues)
{
  std::mt19937_64 rnd(0x9a11);
  // Some coefficients are the same digits with more zeros, such as 25, 250 and 2500. Together with
  // neighbouring exponents they give equal values in different forms, for example 250 with 0 and
  // 25 with 1.
  const long long coefficients[] = {0,  1,  -1,  7,  10, -10, 1000, 999999999999999999LL, -999999999999999999LL,
                                    100000000000000000LL, 123456789012345678LL, -5, 25, 250, 2500};
  std::vector<FloatingPoint::PlainNumber> numbers;
  // Zero is stored with exponent 0 only, the one form the plain scan produces for it. The table
  // yields 15 * 16 = 240 entries, zeros repeated, and the random pairs are added after them.
  for(long long c : coefficients)
    for(long e : {-118L, -60L, -20L, -19L, -18L, -17L, -2L, -1L, 0L, 1L, 2L, 17L, 18L, 19L, 20L, 99L})
      numbers.push_back({c, c == 0 ? 0 : e});
  for(int i = 0; i < 2000; ++i) {
    const long long c = static_cast<long long>(rnd() % 1000000000000000000ULL) * (rnd() % 2 ? 1 : -1);
    // The remainder by 218 less 118 runs from -118 to 99, the exponents the plain scan can return.
    numbers.push_back({c, c == 0 ? 0 : static_cast<long>(rnd() % 218) - 118});
  }
  for(const FloatingPoint::PlainNumber &a : numbers) {
    const MAPM x = a.value();
    EXPECT_EQ(x, MAPM(a.coefficient, a.exponent));
    for(size_t k = 0; k < 40; ++k) {
      // The first 20 partners come from the whole list and the next 20 from its first 240 entries,
      // the table built above. The 240 has to change if a coefficient or exponent is added there.
      const FloatingPoint::PlainNumber &b = numbers[k < 20 ? rnd() % numbers.size() : rnd() % 240];
      // Neighbours on the same scale too.
      const FloatingPoint::PlainNumber near = {b.coefficient + (k % 3 == 0 ? 1 : -1), b.exponent};
      // The number itself is the last partner, so equality is tested for each a and not left to
      // chance.
      for(const FloatingPoint::PlainNumber &y : {b, near, a}) {
        // A neighbour of 1 or -1 can be a zero that still has b's exponent. That form breaks the
        // rule that zero has exponent 0, so it is left out.
        if(y.coefficient == 0 && y.exponent != 0) continue;
        ASSERT_EQ(FloatingPoint::comparePlain(a, y), x.compare(y.value()))
          << a.coefficient << "e" << a.exponent << " against " << y.coefficient << "e" << y.exponent;
        // The scaled comparison must return the same -1, 0 or 1 as MAPM for these pairs too, not
        // only when the exponents are close.
        ASSERT_EQ(FloatingPoint::comparePlainScaled(a, y), x.compare(y.value()))
          << a.coefficient << "e" << a.exponent << " against " << y.coefficient << "e" << y.exponent;
      }
    }
  }
  // The plain scan's own numbers.
  for(const char *text : {"273.94", "12.70", "-0.5", "1e99", "0.0000000000000000001e-99", "99999999999999999"}) {
    const std::string t(text);
    const std::u16string unit(t.begin(), t.end());
    // Both overloads read the same text, one into coefficient and exponent, the other straight
    // into a MAPM. For "12.70" the pair is 1270 and -2, and value() has to give back the 12.7 of
    // the other.
    FloatingPoint::PlainNumber plain;
    MAPM value;
    ASSERT_TRUE(FloatingPoint::parsePlain(unit.c_str(), plain.coefficient, plain.exponent)) << text;
    ASSERT_TRUE(FloatingPoint::parsePlain(unit.c_str(), value)) << text;
    EXPECT_EQ(plain.value(), value) << text;
  }
}
