// Arithmetic of the decimal kit by table: division and its precision,
// integer division and remainder signs, rounding to whole numbers, powers,
// comparison, and exactness at very large and very small exponents.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "m_apm.h"

namespace {

// Every digit of the number in fixed notation (exact).
std::string fix(const MAPM &m) { return m.toFixPtString(-1); }

TEST(MapmArith, DivideTruncatesAfterDigitsPlusOne) {
  const std::string threes(31, '3'), sixes(31, '6');
  struct Case { const char *a, *b; int digits; std::string out; } cases[] = {
      {"1", "3", 30, "0." + threes},
      {"2", "3", 30, "0." + sixes},          // cut off, not rounded
      {"-1", "3", 30, "-0." + threes},
      {"1", "-3", 30, "-0." + threes},
      {"-2", "-3", 30, "0." + sixes},
      {"1", "8", 30, "0.125"},               // exact quotients stay short
      {"10", "4", 30, "2.5"},
      {"1", "7", 5, "0.142857"},
      {"22", "7", 2, "3.14"},
      {"999", "1000", 1, "0.99"},
      {"123456789", "1", 3, "123400000"},
      {"1", "3", 0, "0.3"},
      {"1", "3", -5, "0.3"},
      {"1", "0", 30, "0"},                   // division by zero is 0
      {"0", "5", 30, "0"},
      {"7e-400", "7e400", 30, "0." + std::string(799, '0') + "1"},
  };
  for (auto &c : cases)
    EXPECT_EQ(fix(MAPM(c.a).divide(MAPM(c.b), c.digits)), c.out)
        << c.a << " / " << c.b << " to " << c.digits;
  // Far exponents stay cheap and exact in form.
  EXPECT_EQ(MAPM("1e-400").divide(MAPM("3e400"), 30).toString(3),
            "3.333E-801");
}

TEST(MapmArith, QuotientOperatorKeepsFloorsExact) {
  // Whole numbers whose quotient has a long integer part or a tiny fraction.
  struct Case { const char *a, *b, *floor; } cases[] = {
      {"-86401", "86400", "-2"},
      {"86399", "86400", "0"},
      {"-1e60", "60", "-16666666666666666666666666666666666666666666666666666666667"},
      {"1e60", "1e60", "1"},
      {"-1", "700000000000000000000000000000000000000000000000000", "-1"},
      {"123456789012345678901234567890123456789", "-3",
       "-41152263004115226300411522630041152263"},
  };
  for (auto &c : cases) {
    MAPM a(c.a), b(c.b);
    EXPECT_EQ(fix((a / b).floor()), c.floor) << c.a << " / " << c.b;
    MAPM q(a);
    q /= b;
    EXPECT_EQ(q, a / b);
  }
  EXPECT_EQ(fix(MAPM(1) / MAPM(3)), "0." + std::string(31, '3'));
  EXPECT_EQ(MAPM(5) / MAPM(0), MAPM(0));
}

TEST(MapmArith, IntegerDivisionAndRemainderSigns) {
  struct Case { const char *a, *b, *q, *r; } cases[] = {
      {"7", "2", "3", "1"},       {"-7", "2", "-3", "-1"},
      {"7", "-2", "-3", "1"},     {"-7", "-2", "3", "-1"},
      {"7.5", "2", "3", "1.5"},   {"-7.5", "2", "-3", "-1.5"},
      {"-86401", "86400", "-1", "-1"},
      {"0.5", "3", "0", "0.5"},   {"6", "3", "2", "0"},
      {"-6", "3", "-2", "0"},     {"1", "0", "0", "1"},
      {"0", "7", "0", "0"},       {"1e-400", "1e400", "0", nullptr},
      {"1e30", "7", "142857142857142857142857142857", "1"},
      {"2.5", "0.5", "5", "0"},   {"1000", "0.003", "333333", "0.001"},
  };
  for (auto &c : cases) {
    MAPM a(c.a), b(c.b);
    EXPECT_EQ(fix(a.integer_divide(b)), c.q) << c.a << " div " << c.b;
    MAPM q, r;
    a.integer_div_rem(b, q, r);
    EXPECT_EQ(fix(q), c.q) << c.a << " div " << c.b;
    if (c.r) {
      EXPECT_EQ(fix(r), c.r) << c.a << " rem " << c.b;
      EXPECT_EQ(fix(a.rem(b)), c.r) << c.a << " rem " << c.b;
    }
    // The outputs may alias the inputs.
    MAPM x(a), y(b);
    x.integer_div_rem(y, x, y);
    EXPECT_EQ(x, q);
    EXPECT_EQ(y, r);
  }
  EXPECT_EQ(MAPM("1e-400").rem(MAPM("1e400")), MAPM("1e-400"));
}

TEST(MapmArith, FloorAndCeil) {
  struct Case { const char *in, *floor, *ceil; } cases[] = {
      {"2.5", "2", "3"},      {"-2.5", "-3", "-2"},  {"-0.5", "-1", "0"},
      {"0.5", "0", "1"},      {"7", "7", "7"},       {"0", "0", "0"},
      {"1e-400", "0", "1"},   {"-1e-400", "-1", "0"},
      {"100.5", "100", "101"}, {"-99.99", "-100", "-99"},
      {"1e-1000000000", "0", "1"},   // no power of ten is built for these
  };
  for (auto &c : cases) {
    EXPECT_EQ(fix(MAPM(c.in).floor()), c.floor) << c.in;
    EXPECT_EQ(fix(MAPM(c.in).ceil()), c.ceil) << c.in;
  }
  EXPECT_EQ(MAPM("1e400").floor(), MAPM("1e400"));
}

TEST(MapmArith, Powers) {
  struct Case { const char *base, *power; std::string out; } cases[] = {
      {"10", "3", "1000"},   {"10", "-3", "0.001"}, {"10", "0", "1"},
      {"2", "10", "1024"},   {"2", "-2", "0.25"},   {"-2", "3", "-8"},
      {"-2", "2", "4"},      {"0", "0", "1"},       {"0", "5", "0"},
      {"0", "-1", "0"},      {"1.5", "2", "2.25"},  {"-10", "-3", "-0.001"},
      {"3", "-1", "0.3333333333333333333333333333333"},
      {"4", "0.5", "2"},     {"10", "1e2", "1" + std::string(100, '0')},
  };
  for (auto &c : cases)
    EXPECT_EQ(fix(MAPM(c.base).pow(MAPM(c.power), 30)), c.out)
        << c.base << " ^ " << c.power;
  MAPM big = MAPM(10).pow(MAPM(10000), 30);
  EXPECT_EQ(big.exponent(), 10000);
  EXPECT_EQ(big.significant_digits(), 1);
  EXPECT_EQ(MAPM(10).pow(MAPM(-1000000000), 30).exponent(), -1000000000);
}

TEST(MapmArith, Compare) {
  struct Case { const char *a, *b; int c; } cases[] = {
      {"1", "2", -1},          {"-1", "-2", 1},        {"0", "0", 0},
      {"1e400", "1e399", 1},   {"1e-400", "0", 1},     {"-1e-400", "0", -1},
      {"10", "10.0", 0},       {"123", "1.23e2", 0},   {"9", "10", -1},
      {"0.1", "0.10000000000000000001", -1},
      {"-5", "3", -1},         {"99999999999999999999", "1e20", -1},
      {"1e20", "99999999999999999999.5", 1},
      {"1e-1000000000", "1e1000000000", -1},
  };
  for (auto &c : cases) {
    MAPM a(c.a), b(c.b);
    EXPECT_EQ(a.compare(b), c.c) << c.a << " ? " << c.b;
    EXPECT_EQ(b.compare(a), -c.c);
    EXPECT_EQ(a == b, c.c == 0);
    EXPECT_EQ(a != b, c.c != 0);
    EXPECT_EQ(a < b, c.c < 0);
    EXPECT_EQ(a <= b, c.c <= 0);
    EXPECT_EQ(a > b, c.c > 0);
    EXPECT_EQ(a >= b, c.c >= 0);
  }
}

TEST(MapmArith, ExactSumsProductsAndSteps) {
  MAPM tiny("1e-400"), huge("1e400");
  MAPM s = huge + tiny;
  EXPECT_EQ(s.significant_digits(), 801);
  EXPECT_EQ(s - huge, tiny);
  EXPECT_EQ(huge * tiny, MAPM(1));
  MAPM big = MAPM(10).pow(MAPM(10000), 30);
  MAPM b1 = big + MAPM(1);
  EXPECT_EQ(b1.significant_digits(), 10001);
  EXPECT_EQ(b1 - big, MAPM(1));
  EXPECT_EQ((b1 * b1 - big * big - big - big), MAPM(1));
  EXPECT_EQ(MAPM("0.1") + MAPM("0.2"), MAPM("0.3"));
  EXPECT_EQ(MAPM("2.5") * MAPM("4"), MAPM(10));  // trailing zeros stripped
  EXPECT_EQ((MAPM("2.5") * MAPM("4")).significant_digits(), 1);
  EXPECT_EQ(MAPM("1.5") - MAPM("1.5"), MAPM(0));
  EXPECT_EQ((MAPM("1.5") - MAPM("1.5")).exponent(), 0);
  EXPECT_EQ(-MAPM(3), MAPM(-3));
  EXPECT_EQ(MAPM(-3).abs(), MAPM(3));
  EXPECT_EQ(MAPM(3).neg(), MAPM(-3));
  EXPECT_EQ(MAPM(0).neg().sign(), 0);

  MAPM x("0.5");
  EXPECT_EQ(++x, MAPM("1.5"));
  EXPECT_EQ(x++, MAPM("1.5"));
  EXPECT_EQ(x, MAPM("2.5"));
  EXPECT_EQ(--x, MAPM("1.5"));
  EXPECT_EQ(x--, MAPM("1.5"));
  x += MAPM(2);
  x -= MAPM("0.25");
  x *= MAPM(4);
  EXPECT_EQ(x, MAPM(9));
  // In-place products: by itself, by zero either way, across limbs, with
  // trailing zeros to strip and exponents that saturate.
  struct Product { const char *a, *b, *product; } products[] = {
      {"-2.5", "-2.5", "6.25"},         {"0", "7", "0"},
      {"7", "0", "0"},                  {"2.5", "-4", "-10"},
      {"18446744073709551615", "18446744073709551615",
       "340282366920938463426481119284349108225"},
      {"1.25e-3", "8e2", "1"},          {"3e99999999999999999999", "1e10",
                                         "3e99999999999999999999"},
  };
  for (auto &p : products) {
    MAPM a(p.a);
    a *= MAPM(p.b);
    EXPECT_EQ(a, MAPM(p.product)) << p.a << " * " << p.b;
    EXPECT_EQ(a.significant_digits(), MAPM(p.product).significant_digits()) << p.a;
  }
  MAPM self("-2.5");
  self *= self;
  EXPECT_EQ(self, MAPM("6.25"));
  x = 7;
  EXPECT_EQ(x, MAPM(7));
  x = 7L;
  EXPECT_EQ(x + 1, MAPM(8));
  x = x;  // self-assignment keeps the value
  EXPECT_EQ(x, MAPM(7));
  MAPM moved(std::move(x));
  EXPECT_EQ(moved, MAPM(7));

  // Integer construction across the whole 64-bit range.
  EXPECT_EQ(fix(MAPM(LONG_MIN)), "-9223372036854775808");
  EXPECT_EQ(fix(MAPM(ULONG_MAX)), "18446744073709551615");
  EXPECT_EQ(fix(MAPM(static_cast<long long>(-1000))), "-1000");
  EXPECT_EQ(fix(MAPM(4000000000U)), "4000000000");

  // A coefficient and a power of ten: trailing zeros stripped, zero of
  // exponent 0, and the exponent saturating as the text form's does.
  EXPECT_EQ(fix(MAPM(1200LL, -2L)), "12");
  EXPECT_EQ(MAPM(1200LL, -2L).significant_digits(), 2);
  EXPECT_EQ(fix(MAPM(-45LL, -3L)), "-0.045");
  EXPECT_EQ(fix(MAPM(7LL, 3L)), "7000");
  EXPECT_EQ(MAPM(0LL, 5L), MAPM(0));
  EXPECT_EQ(MAPM(0LL, 5L).exponent(), 0);
  EXPECT_EQ(MAPM(LLONG_MIN, 0L), MAPM(LONG_MIN));
  EXPECT_EQ(MAPM(3LL, LONG_MAX), MAPM("3e99999999999999999999"));
}

// Sums in place of one-limb numbers, the common case of a running total:
// equal exponents whose limbs carry or not, sums that end in zeros or
// cancel, and exponents a few places apart either way, each against the
// sum of two new numbers (equality compares the normalised fields, so a
// sum left with a trailing zero fails too).
TEST(MapmArith, InPlaceSumsOfShortNumbers) {
  const unsigned long long top = ULLONG_MAX;
  struct Sum { const char *a, *b; } table[] = {
      {"273.94", "301.44"},       {"0.06", "0.04"},          {"-0.06", "-0.04"},
      {"1.5", "-1.5"},            {"-2.25", "1.25"},         {"9.99", "0.01"},
      {"18446744073709551615", "1"},                         {"-18446744073709551615", "-18446744073709551615"},
      {"9223372036854775807", "9223372036854775807"},        {"0.1", "12.34"},
      {"12.34", "0.1"},           {"-5e-20", "3"},           {"3", "-5e-20"},
      {"1e-19", "9"},             {"9", "1e-19"},            {"7", "0"},
      {"0", "7"},                 {"18446744073709551615e-3", "1e16"},
      {"-123.45", "1e2"},         {"5e-1", "-5e-1"},
  };
  for (const Sum &t : table) {
    const MAPM a(t.a), b(t.b);
    MAPM c(a);
    c += b;
    EXPECT_EQ(c, a + b) << t.a << " + " << t.b;
    EXPECT_EQ(c.significant_digits(), (a + b).significant_digits()) << t.a << " + " << t.b;
  }
  // A total of many short numbers, in place and by new sums; each term is
  // also compared with the one before, whose order the sign of their
  // difference tells.
  MAPM inPlace, fresh, previous;
  unsigned long long x = 88172645463325252ULL;
  for (int i = 0; i < 20000; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    const long long coefficient = static_cast<long long>(x % 2000000) - (i % 3 == 0 ? 1000000 : 0);
    const MAPM term(i % 97 == 0 ? static_cast<long long>(top >> 1) : coefficient, -static_cast<long>(x % 25));
    inPlace += term;
    fresh = fresh + term;
    ASSERT_EQ(inPlace, fresh) << i;
    ASSERT_EQ(term.compare(previous), (term - previous).sign()) << i;
    ASSERT_EQ(inPlace.compare(term), (inPlace - term).sign()) << i;
    previous = term;
  }
}

// A number made again in its own digits is the number of the constructor,
// whatever it held before.
// Sums and differences of one-limb coefficients a short shift apart are
// made in machine words; copies and assignments of one-limb numbers take the limb
// inline. Around the limb's and the signed word's ends, with carries out of
// the limb and results that end in zeros, they must equal GMP's exact
// results and stay normalised (== compares the normalised fields).
TEST(MapmArith, OneLimbSumsCopiesAndAssignments) {
  const char *values[] = {"0", "1", "-1", "9", "10", "-10", "99", "4294967296",
                          "9223372036854775807", "-9223372036854775808", "9223372036854775808",
                          "18446744073709551615", "-18446744073709551615", "18446744073709551614",
                          "18446744073709551616", "-36893488147419103232", "12345678901234567890"};
  for (const char *x : values) {
    for (const char *y : values) {
      mpz_t a, b, r;
      mpz_init_set_str(a, x, 10);
      mpz_init_set_str(b, y, 10);
      mpz_init(r);
      const std::string where = std::string(x) + ", " + y;
      char text[64];
      mpz_add(r, a, b);
      std::string want(mpz_get_str(text, 10, r));
      EXPECT_EQ(MAPM(x) + MAPM(y), MAPM(want.c_str())) << where;
      EXPECT_EQ(fix(MAPM(x) + MAPM(y)), want) << where;
      mpz_sub(r, a, b);
      want = mpz_get_str(text, 10, r);
      EXPECT_EQ(MAPM(x) - MAPM(y), MAPM(want.c_str())) << where;
      EXPECT_EQ(fix(MAPM(x) - MAPM(y)), want) << where;
      // Operands a shift apart, both ways, up to the 19 digits a limb's
      // scaling allows and beyond.
      for (const char *scale : {"10", "1000", "10000000000000000000", "100000000000000000000"}) {
        mpz_t p;
        mpz_init_set_str(p, scale, 10);
        mpz_mul(r, a, p);
        mpz_add(r, r, b);
        EXPECT_EQ(fix(MAPM(x) * MAPM(scale) + MAPM(y)), mpz_get_str(text, 10, r)) << where << " * " << scale;
        mpz_mul(r, b, p);
        mpz_sub(r, a, r);
        EXPECT_EQ(fix(MAPM(x) - MAPM(y) * MAPM(scale)), mpz_get_str(text, 10, r)) << where << " * " << scale;
        mpz_clear(p);
      }
      // The same sums on a scale of ten and of a tenth.
      EXPECT_EQ(MAPM((std::string(x) + "e1").c_str()) + MAPM((std::string(y) + "e1").c_str()),
                (MAPM(x) + MAPM(y)) * MAPM(10)) << where;
      EXPECT_EQ(MAPM((std::string(x) + "e-1").c_str()) - MAPM((std::string(y) + "e-1").c_str()),
                (MAPM(x) - MAPM(y)) * MAPM("0.1")) << where;
      // Copies and assignments over numbers with heap, inline and
      // read-only limbs; the copy changes alone.
      const MAPM source(x);
      MAPM copy(source);
      EXPECT_EQ(copy, source) << where;
      copy += MAPM(y);
      EXPECT_EQ(copy, MAPM(x) + MAPM(y)) << where;
      EXPECT_EQ(source, MAPM(x)) << where;
      MAPM heap(y), inlined(7, 0);
      heap = source;
      inlined = source;
      EXPECT_EQ(heap, source) << where;
      EXPECT_EQ(inlined, source) << where;
      heap *= MAPM(y);
      inlined -= MAPM(y);
      EXPECT_EQ(heap, MAPM(x) * MAPM(y)) << where;
      EXPECT_EQ(inlined, MAPM(x) - MAPM(y)) << where;
      const mp_limb_t limb = 42;
      MAPM view = MAPM::readOnly(&limb, 1, 0);
      view = source;
      EXPECT_EQ(view, source) << where;
      EXPECT_EQ(limb, 42u) << where;
      mpz_clear(a);
      mpz_clear(b);
      mpz_clear(r);
    }
  }
  // The integer constructors, at the ends of their types.
  EXPECT_EQ(MAPM(ULONG_MAX), MAPM("18446744073709551615"));
  EXPECT_EQ(MAPM(static_cast<unsigned long long>(ULLONG_MAX)), MAPM("18446744073709551615"));
  EXPECT_EQ(MAPM(LONG_MIN), MAPM("-9223372036854775808"));
  EXPECT_EQ(MAPM(INT_MIN), MAPM("-2147483648"));
  EXPECT_EQ(MAPM(UINT_MAX), MAPM("4294967295"));
  EXPECT_EQ(MAPM(1000000000000000000L), MAPM("1e18"));
  EXPECT_EQ(MAPM(0UL), MAPM());
}

TEST(MapmArith, AssignIsTheConstructor) {
  struct Case { long long coefficient; long exponent; } cases[] = {
      {27394, -2}, {-27394, -2}, {1200, -2}, {-1000, 0}, {0, 5}, {0, -3},
      {LLONG_MIN, 0}, {LLONG_MAX, -18}, {7, 3}, {3, LONG_MAX}, {-3, LONG_MIN},
      {10, -1}, {999999999999999999LL, -20},
  };
  const char *before[] = {"0", "12.5", "-1e400", "340282366920938463426481119284349108225"};
  for (const Case &k : cases) {
    for (const char *old : before) {
      MAPM m(old);
      m.assign(k.coefficient, k.exponent);
      const MAPM want(k.coefficient, k.exponent);
      EXPECT_EQ(m, want) << k.coefficient << "e" << k.exponent << " over " << old;
      EXPECT_EQ(m.exponent(), want.exponent()) << k.coefficient << " over " << old;
      // Products in its digits: one limb or two, ending in zeros or not,
      // and by itself.
      m *= MAPM(3);
      EXPECT_EQ(m, want * MAPM(3)) << k.coefficient << " over " << old;
      m *= MAPM("0.5");
      EXPECT_EQ(m, want * MAPM("1.5")) << k.coefficient << " over " << old;
      MAPM square(old);
      square.assign(k.coefficient, k.exponent);
      square *= square;
      EXPECT_EQ(square, want * want) << k.coefficient << " over " << old;
      square.assign(k.coefficient, k.exponent);
      square *= MAPM("18446744073709551615");
      EXPECT_EQ(square, want * MAPM("18446744073709551615")) << k.coefficient << " over " << old;
    }
  }
}

// Numbers made from machine integers keep their one limb inline. Every way
// a number is moved, swapped, copied or changed in place must give the same
// value as the same steps on numbers read from text (limbs on the heap),
// also when a change outgrows one limb.
TEST(MapmArith, InlineLimbsSurviveMovesAndChanges) {
  struct Case { long long coefficient; long exponent; const char *text; } cases[] = {
      {40093, -2, "400.93"},   {-11, -1, "-1.1"},    {1200, -2, "12"},
      {LLONG_MAX, 0, "9223372036854775807"},       {LLONG_MIN, -3, "-9223372036854775.808"},
      {7, 400, "7e400"},       {0, 0, "0"},
  };
  const char *others[] = {"0", "3", "-2.5", "18446744073709551615", "1e-30", "123456789012345678901234567890"};
  for (const Case &k : cases) {
    const MAPM want(k.text);
    for (const char *o : others) {
      const MAPM other(o);
      const std::string where = std::string(k.text) + " with " + o;
      // In-place changes, each from a fresh inline number.
      MAPM m(k.coefficient, k.exponent);
      m += other;
      EXPECT_EQ(m, want + other) << where;
      m.assign(k.coefficient, k.exponent);
      m -= other;
      EXPECT_EQ(m, want - other) << where;
      m.assign(k.coefficient, k.exponent);
      m *= other;
      EXPECT_EQ(m, want * other) << where;
      m.assign(k.coefficient, k.exponent);
      m *= m;
      EXPECT_EQ(m, want * want) << where;
      m.assign(k.coefficient, k.exponent);
      ++m;
      EXPECT_EQ(m, want + MAPM(1)) << where;
      // Moves and swaps between inline and heap numbers, both ways.
      MAPM a(k.coefficient, k.exponent), b(other);
      std::swap(a, b);
      EXPECT_EQ(a, other) << where;
      EXPECT_EQ(b, want) << where;
      MAPM c(std::move(b));
      EXPECT_EQ(c, want) << where;
      b = std::move(a);
      a = std::move(c);
      EXPECT_EQ(a, want) << where;
      EXPECT_EQ(b, other) << where;
      MAPM d(k.coefficient, k.exponent);
      b.assign(k.coefficient, k.exponent);
      std::swap(b, d);
      a += b;
      EXPECT_EQ(a, want + want) << where;
      EXPECT_EQ(d, want) << where;
      MAPM &self = d;
      d = std::move(self);
      EXPECT_EQ(d, want) << where;
      MAPM copy(d);
      copy *= other;
      EXPECT_EQ(copy, want * other) << where;
      EXPECT_EQ(d, want) << where;
    }
  }
  // A vector that grows moves its numbers to new places.
  std::vector<MAPM> numbers;
  for (long long i = 0; i < 1000; ++i) numbers.emplace_back(i * 7 + 1, -(i % 5));
  for (long long i = 0; i < 1000; ++i)
    ASSERT_EQ(numbers[static_cast<size_t>(i)], MAPM(i * 7 + 1) * MAPM(1, -(i % 5))) << i;
  // A read-only number moved stays over its limb.
  const mp_limb_t limb = 42;
  MAPM readOnly = MAPM::readOnly(&limb, -1, -1);
  MAPM moved(std::move(readOnly));
  EXPECT_EQ(moved, MAPM("-4.2"));
  moved *= MAPM(10);
  EXPECT_EQ(moved, MAPM(-42));
  EXPECT_EQ(limb, 42u);
}

}  // namespace

namespace {

// The kit keeps no shared mutable state: threads working on their own
// numbers get exactly the results of a serial run.

std::string workload(int seed) {
  MAPM acc(seed), step("1.0000001");
  std::string out;
  for (int i = 1; i <= 200; ++i) {
    acc = acc * step + MAPM(i).divide(MAPM(7), 40);
    acc = acc.divide(MAPM("1.5"), 60);
    MAPM q, r;
    acc.integer_div_rem(MAPM(13), q, r);
    out += r.toFixPtString(5) + acc.toString(20) + q.toIntegerString();
  }
  return out;
}

TEST(MapmArith, ThreadsDoNotShareState) {
  std::vector<std::string> serial, parallel(8);
  for (int t = 0; t < 8; ++t) serial.push_back(workload(t));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &parallel] { parallel[t] = workload(t); });
  for (auto &th : threads) th.join();
  EXPECT_EQ(parallel, serial);
}

}  // namespace
