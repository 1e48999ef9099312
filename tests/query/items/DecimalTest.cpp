// xs:decimal and xs:integer values: the parser, canonical texts of any
// length, the type alignment of the arithmetic, division, remainder,
// rounding and codepoints.
#include "ItemsTestSupport.hpp"

#include <string>

#include "context/ItemFactory.hpp"
#include "items/impl/ATDecimalOrDerivedImpl.hpp"

using namespace itest;

namespace {

// Widens char by char, which is right only for ASCII such as digits, sign and point.
std::u16string u16(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// Restores the digit setting whatever a test does.
struct DigitsGuard {
  // Read when the guard is built, so a test must declare its guard before it first changes the
  // setting.
  unsigned int saved = ATDecimalOrDerivedImpl::g_nSignificantDigits;
  ~DigitsGuard() { ATDecimalOrDerivedImpl::g_nSignificantDigits = saved; }
};

} // namespace

TEST(Decimal, ParserAcceptsTheDecimalForms)
{
  struct Case {
    const XMLCh *text;
    const char *value;
  } cases[] = {
    {u"5", "5"},  {u" 5 ", "5"},   {u"+5", "5"},  {u"-5.", "-5"}, {u".5", "0.5"},
    {u"-.5", "-0.5"}, {u"007", "7"}, {u"-0", "0"}, {u"0.0", "0"}, {u"\t12.250\n", "12.25"},
  };
  // Compares numbers, not texts, so the trailing zero of 12.250 and the sign of -0 make no
  // difference here.
  for(const Case &k : cases) EXPECT_EQ(ATDecimalOrDerivedImpl::parseDecimal(k.text), MAPM(k.value)) << k.value;
}

TEST(Decimal, ParserRejectsEverythingElse)
{
  // Among these are forms that are numbers elsewhere: an exponent, INF and NaN belong to double,
  // and the last entry is a full-width digit, which is not one of the ASCII digits 0 to 9.
  const XMLCh *rejects[] = {u"",   u"   ", u"+",   u"-",   u".",  u"1.2.3", u"1e5", u"1,5", u"12a",
                            u"--1", u"+-1", u"1-",  u".-5", u"1 2", u"INF",   u"NaN", u"５"};
  for(const XMLCh *text : rejects) {
    std::u16string type;
    EXPECT_EQ(errorOf([&] { ATDecimalOrDerivedImpl::parseDecimal(text); }, &type),
              u"Invalid representation of decimal [err:FORG0001]")
      << std::string(text, text + std::char_traits<char16_t>::length(text));
    EXPECT_EQ(type, u"XPath2TypeCastException");
  }
  // A null text must raise an error as well. Its message is left open, so only the absence of "<no
  // error>" is checked.
  EXPECT_NE(errorOf([&] { ATDecimalOrDerivedImpl::parseDecimal(0); }), u"<no error>");
}

TEST(Decimal, CanonicalText)
{
  DigitsGuard guard;
  Context c;
  ItemFactory *f = c.factory();
  struct Case {
    const char *number;
    // The value of g_nSignificantDigits for this row. It limits the places after the point: at 50,
    // 1E-60 becomes 0, while a long whole part is not shortened.
    unsigned int digits;
    const XMLCh *text;
  } cases[] = {
    {"2.50", 50, u"2.5"},  {"100", 50, u"100"}, {"-0.5", 50, u"-0.5"},   {"1.000", 50, u"1"},
    {"1.10", 50, u"1.1"},  {"-0.000", 50, u"0"}, {"1E-60", 50, u"0"},    {"0.000001", 50, u"0.000001"},
    {"0.99999999999999999999", 18, u"1"},       {"-0.0000000000000000001", 18, u"0"},
    {"0.1234567890123456789", 18, u"0.123456789012345679"},
  };
  for(const Case &k : cases) {
    // Must be set before the text is made, because rounding happens there. At 18 places
    // 0.1234567890123456789 loses its final 9 and rounds up to end in 679, and a tiny negative
    // number becomes 0 without a sign.
    ATDecimalOrDerivedImpl::g_nSignificantDigits = k.digits;
    EXPECT_EQ(str(c, f->createDecimal(MAPM(k.number), &c)), k.text) << k.number;
  }
}

TEST(Decimal, NumbersOfAnyLengthAreWrittenInFull)
{
  Context c;
  ItemFactory *f = c.factory();
  // 1100 digits, and below 3000 digits with a sign and a fraction. A buffer of fixed size that is
  // shorter than these would cut or spoil the text.
  std::string digits(1100, '7');
  EXPECT_EQ(str(c, f->createInteger(MAPM(digits.c_str()), &c)), u16(digits));
  std::string negative = "-" + std::string(3000, '9') + ".25";
  EXPECT_EQ(str(c, f->createDecimal(MAPM(negative.c_str()), &c)), u16(negative));
  // Through the datatype factory and a cast to string as well.
  AnyAtomicType::Ptr big = make(c, u"integer", u16(digits).c_str());
  EXPECT_EQ(str(c, big->castAs(AnyAtomicType::STRING, &c)), u16(digits));
}

// Operands of derived integer types are brought to integer before the operation: byte 100 times
// byte 100 gives 10000, which no byte could hold. Dividing integers gives a decimal even when it
// comes out even, and the remainder takes the sign of the left operand, so -5 mod 3 is -2 and 5
// mod -3 is 2. The quotient of 2 and 3 ends in 6 and not 7: it is cut, not rounded.
TEST(Decimal, ArithmeticAlignsTypes)
{
  Context c;
  struct Case {
    const char *op;
    const XMLCh *leftType, *left, *rightType, *right;
    const XMLCh *result, *resultType;
  } cases[] = {
    {"+", u"integer", u"1", u"integer", u"2", u"3", u"integer"},
    {"+", u"int", u"1", u"short", u"2", u"3", u"integer"},
    {"+", u"positiveInteger", u"1", u"negativeInteger", u"-3", u"-2", u"integer"},
    {"+", u"integer", u"1", u"decimal", u"0.5", u"1.5", u"decimal"},
    {"*", u"byte", u"100", u"byte", u"100", u"10000", u"integer"},
    {"-", u"decimal", u"0.3", u"decimal", u"0.1", u"0.2", u"decimal"},
    {"div", u"integer", u"6", u"integer", u"3", u"2", u"decimal"},
    {"div", u"integer", u"1", u"integer", u"8", u"0.125", u"decimal"},
    {"div", u"integer", u"1", u"integer", u"3", u"0.3333333333333333333333333333333", u"decimal"},
    {"div", u"integer", u"2", u"integer", u"3", u"0.6666666666666666666666666666666", u"decimal"},
    {"mod", u"integer", u"5", u"integer", u"3", u"2", u"integer"},
    {"mod", u"integer", u"-5", u"integer", u"3", u"-2", u"integer"},
    {"mod", u"integer", u"5", u"integer", u"-3", u"2", u"integer"},
    {"mod", u"decimal", u"5.5", u"integer", u"2", u"1.5", u"decimal"},
    {"+", u"integer", u"1", u"double", u"0.5", u"1.5", u"double"},
    {"+", u"decimal", u"1.5", u"float", u"1", u"2.5", u"float"},
  };
  for(const Case &k : cases) {
    Numeric::Ptr a = num(c, k.leftType, k.left), b = num(c, k.rightType, k.right);
    // Held as a std::string so that == compares the characters and not the addresses of two
    // literals.
    std::string op = k.op;
    // Anything but the four operators tested here ends up as mod, so a misspelt operator in the
    // table would run the wrong operation without a warning.
    Numeric::Ptr r = op == "+" ? a->add(b, &c)
                   : op == "-" ? a->subtract(b, &c)
                   : op == "*" ? a->multiply(b, &c)
                   : op == "div" ? a->divide(b, &c)
                                 : a->mod(b, &c);
    EXPECT_EQ(str(c, r), k.result) << op;
    EXPECT_EQ(std::u16string(r->getTypeName()), k.resultType) << op;
  }
}

TEST(Decimal, DivisionDigitsFollowTheSetting)
{
  DigitsGuard guard;
  Context c;
  Numeric::Ptr third = num(c, u"integer", u"1")->divide(num(c, u"integer", u"3"), &c);
  // Lowered only after the division, yet the text below has 18 places. The setting is thus applied
  // when the text is written and not just when the quotient is computed.
  ATDecimalOrDerivedImpl::g_nSignificantDigits = 18;
  EXPECT_EQ(str(c, third), u"0.333333333333333333");
  // Long operands keep their digits.
  Numeric::Ptr longer = num(c, u"decimal", u"1.00000000000000000000000000000000000001")
                          ->divide(num(c, u"integer", u"1"), &c);
  // The second quotient was computed while the setting was 18. Raising it before writing shows
  // that the division itself kept all the places of the operand.
  ATDecimalOrDerivedImpl::g_nSignificantDigits = 50;
  EXPECT_EQ(str(c, longer), u"1.00000000000000000000000000000000000001");
}

// Division and remainder must report a zero divisor with the same text and exception class,
// whether it is written as integer 0 or decimal 0.0.
TEST(Decimal, DivisionByZeroIsOneError)
{
  Context c;
  struct Case {
    const XMLCh *leftType, *left, *rightType, *right;
    bool isMod;
    const XMLCh *type;
  } cases[] = {
    {u"integer", u"5", u"integer", u"0", false, u"XPath2ErrorException"},
    {u"decimal", u"5.0", u"integer", u"0", false, u"XPath2ErrorException"},
    {u"integer", u"5", u"decimal", u"0.0", false, u"XPath2ErrorException"},
    {u"integer", u"5", u"integer", u"0", true, u"XPath2ErrorException"},
    {u"decimal", u"5.5", u"decimal", u"0.0", true, u"XPath2ErrorException"},
  };
  for(const Case &k : cases) {
    Numeric::Ptr a = num(c, k.leftType, k.left), b = num(c, k.rightType, k.right);
    std::u16string type;
    // The result is dropped, as only the exception matters. Both branches stay inside the lambda
    // so that errorOf can catch it.
    EXPECT_EQ(errorOf([&] { k.isMod ? a->mod(b, &c) : a->divide(b, &c); }, &type),
              u"Division by zero [err:FOAR0001]");
    EXPECT_EQ(type, k.type);
  }
}

// round sends a half upwards, so -2.5 gives -2 and 2.5 gives 3. The "rhe" rows go to the even
// neighbour: 2.5 gives 2, 3.5 gives 4, and at precision -1 the 5 gives 0 but 15 gives 20. The type
// of the result varies too: floor and invert turn int into integer, while abs of an integer is a
// decimal.
TEST(Decimal, Rounding)
{
  Context c;
  struct Case {
    const char *fn;
    // precision is null except in the "rhe" rows, the only ones that read it.
    const XMLCh *type, *value, *precision;
    const XMLCh *result, *resultType;
  } cases[] = {
    {"floor", u"decimal", u"-2.5", 0, u"-3", u"decimal"},
    {"ceiling", u"decimal", u"-2.5", 0, u"-2", u"decimal"},
    {"round", u"decimal", u"-2.5", 0, u"-2", u"decimal"},
    {"round", u"decimal", u"2.5", 0, u"3", u"decimal"},
    {"floor", u"int", u"7", 0, u"7", u"integer"},
    {"rhe", u"decimal", u"2.5", u"0", u"2", u"decimal"},
    {"rhe", u"decimal", u"3.5", u"0", u"4", u"decimal"},
    {"rhe", u"decimal", u"-3.5", u"0", u"-4", u"decimal"},
    {"rhe", u"decimal", u"-2.5", u"0", u"-2", u"decimal"},
    {"rhe", u"decimal", u"0.125", u"2", u"0.12", u"decimal"},
    {"rhe", u"decimal", u"0.135", u"2", u"0.14", u"decimal"},
    {"rhe", u"integer", u"12345", u"-2", u"12300", u"integer"},
    {"rhe", u"decimal", u"1234.5678", u"-2", u"1200", u"decimal"},
    {"rhe", u"decimal", u"1234.5678", u"-4", u"0", u"decimal"},
    {"rhe", u"decimal", u"5", u"-1", u"0", u"decimal"},
    {"rhe", u"decimal", u"15", u"-1", u"20", u"decimal"},
    // Precisions far beyond the number answer at once.
    {"rhe", u"decimal", u"1.5", u"999999999999999999999", u"1.5", u"decimal"},
    {"rhe", u"decimal", u"-1.5", u"-999999999999999999999", u"0", u"decimal"},
    {"invert", u"int", u"5", 0, u"-5", u"integer"},
    {"abs", u"integer", u"-5", 0, u"5", u"decimal"},
  };
  for(const Case &k : cases) {
    Numeric::Ptr v = num(c, k.type, k.value);
    std::string fn = k.fn;
    // A name not listed falls through to roundHalfToEven, which needs a precision, so a new
    // function needs its own branch. The cast for abs is unchecked and relies on its rows holding
    // values of the decimal family.
    Numeric::Ptr r = fn == "floor" ? v->floor(&c)
                   : fn == "ceiling" ? v->ceiling(&c)
                   : fn == "round" ? v->round(&c)
                   : fn == "invert" ? v->invert(&c)
                   : fn == "abs" ? static_cast<const ATDecimalOrDerived *>(v.get())->abs(&c)
                                 : v->roundHalfToEven(num(c, u"integer", k.precision), &c);
    EXPECT_EQ(str(c, r), k.result) << fn;
    EXPECT_EQ(std::u16string(r->getTypeName()), k.resultType) << fn;
  }
}

TEST(Decimal, PredicatesAndCodepoints)
{
  Context c;
  Numeric::Ptr zero = num(c, u"integer", u"0");
  // Zero is neither positive nor negative, so a caller cannot take the denial of one as proof of
  // the other.
  EXPECT_FALSE(zero->isPositive());
  EXPECT_FALSE(zero->isNegative());
  EXPECT_EQ(zero->getState(), Numeric::NUM);
  EXPECT_FALSE(zero->isNaN());
  EXPECT_FALSE(zero->isInfinite());

  auto codepoint = [&](const XMLCh *type, const XMLCh *text) {
    // The pointer returned by make() lives until the end of this statement, which keeps the raw
    // pointer valid during the call. The cast is unchecked, so only types of the decimal family
    // may be passed in.
    return static_cast<const ATDecimalOrDerived *>(make(c, type, text).get())->treatAsCodepoint(&c);
  };
  EXPECT_EQ(codepoint(u"integer", u"65"), 65);
  EXPECT_EQ(errorOf([&] { codepoint(u"integer", u"0"); }), u"Codepoint not legal [err:FOCH0001].");
  EXPECT_EQ(errorOf([&] { codepoint(u"integer", u"-1"); }), u"Codepoint not legal [err:FOCH0001].");
  // Far above the last Unicode codepoint, 0x10FFFF. It must be refused with the same error as 0
  // and -1, not shortened to a smaller integer.
  EXPECT_EQ(errorOf([&] { codepoint(u"integer", u"99999999999"); }), u"Codepoint not legal [err:FOCH0001].");
  // The type decides here, not the value: 65.0 equals 65 but is annotated as decimal. This message
  // has no error code.
  EXPECT_EQ(errorOf([&] { codepoint(u"decimal", u"65.0"); }), u"Only integers can be treated as codepoints.");
}

TEST(ItemFactory, IntegerShortcuts)
{
  Context c;
  ItemFactory *f = c.factory();
  EXPECT_EQ(typeOf(f->createInteger(MAPM(5), &c)), u"{http://www.w3.org/2001/XMLSchema}integer");
  std::u16string type;
  // A MAPM can hold a fraction, so createInteger has to check the number and not just label it as
  // an integer.
  std::u16string message = errorOf([&] { f->createInteger(MAPM("2.5"), &c); }, &type);
  EXPECT_EQ(type, u"InvalidLexicalSpaceException");
  EXPECT_EQ(message.substr(message.size() - 15), u" [err:FORG0001]");
  EXPECT_EQ(str(c, f->createNonNegativeInteger(MAPM(0), &c)), u"0");
  // These two calls may fail with any message; the test fixes only that a negative number and a
  // fraction are refused.
  EXPECT_NE(errorOf([&] { f->createNonNegativeInteger(MAPM(-1), &c); }), u"<no error>");
  EXPECT_NE(errorOf([&] { f->createNonNegativeInteger(MAPM("1.5"), &c); }), u"<no error>");
  EXPECT_EQ(errorOf([&] { f->createDecimalOrDerived(u"urn:x", u"foo", MAPM(1), &c); }, &type),
            u"Type urn:x:foo not found");
  EXPECT_EQ(type, u"TypeNotFoundException");
  // The shared integers of the memory manager.
  EXPECT_EQ(f->createInteger(7, &c).get(), f->createInteger(7, &c).get());
  EXPECT_EQ(str(c, f->createInteger(-7, &c)), u"-7");
}
