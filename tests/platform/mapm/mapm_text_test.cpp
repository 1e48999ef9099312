// Text forms of the decimal kit: reading numbers from text and doubles, and
// writing them with toString, toFixPtString, toIntegerString and toDouble;
// the packed form. Expected texts are written out in full.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "m_apm.h"

namespace {

// Every significant digit, in exponent form: a compact exact rendering.
std::string exact(const MAPM &m) { return m.toString(-1); }

TEST(MapmText, ValidityAndInvalidTextGivesZero) {
  const char *valid[] = {"0",   "-1",   "+1.5", ".5",      "5.",    "1e5",
                         "1E-5", "1.5e+3", "-0.0e5", "007", "000.000",
                         "1e99999999999999999999999"};
  for (const char *t : valid) EXPECT_TRUE(MAPM::isValidText(t)) << t;
  const char *invalid[] = {"",   "-",   ".",     "e5",   "1e",  "1e+",
                           "1.2.3", " 1", "1 ",  "1x",   "--1", "1e5e5",
                           "INF", "NaN", "+-1",  "1e1.5", "0x10", "1,5"};
  for (const char *t : invalid) {
    EXPECT_FALSE(MAPM::isValidText(t)) << t;
    EXPECT_EQ(MAPM(t).sign(), 0) << t;
    EXPECT_EQ(MAPM(t), MAPM(0)) << t;
  }
  EXPECT_FALSE(MAPM::isValidText(nullptr));
  EXPECT_EQ(MAPM(static_cast<const char *>(nullptr)), MAPM(0));
}

TEST(MapmText, DigitRunsAroundOneLimb) {
  // Runs of up to 19 digits are read into one limb, longer ones as text:
  // both sides of the boundary, leading zeros that lengthen the run, signs
  // and exponents, against numbers built without the text reader.
  struct Case { const char *text; MAPM expected; } cases[] = {
      {"9999999999999999999", MAPM(9999999999999999999ULL)},
      {"-9999999999999999999", -MAPM(9999999999999999999ULL)},
      {"18446744073709551615", MAPM(18446744073709551615ULL)},
      {"99999999999999999999", MAPM(9999999999999999999ULL) * MAPM(10) + MAPM(9)},
      {"000000000000000000000000012.5", MAPM(125LL, -1L)},
      {"1234567890123456789e-30", MAPM(1234567890123456789LL, -30L)},
      {"-12345678901234567890e5", MAPM(-1234567890123456789LL, 6L)},
      {"1.000000000000000000", MAPM(1)},
  };
  for (auto &c : cases) {
    EXPECT_EQ(MAPM(c.text), c.expected) << c.text;
    // The packed form of a literal reads back through the same path.
    std::vector<unsigned char> data(c.expected.raw_data_length());
    M_APM_struct raw{};
    c.expected.to_raw(raw, data.data());
    MAPM back;
    m_apm_copy(back, &raw);
    EXPECT_EQ(back, c.expected) << c.text;
  }
}

TEST(MapmText, ReadEqualsCanonical) {
  // Different spellings of one number give one representation.
  struct Case { const char *a, *b; } cases[] = {
      {"1.50", "1.5"},     {"-0", "0"},         {"-0.0e5", "0"},
      {"1e3", "1000"},     {"0.001e3", "1"},    {"+12", "12"},
      {"1200e-2", "12"},   {".5", "0.5"},       {"5.", "5"},
      {"00012.3400", "12.34"},
  };
  for (auto &c : cases) EXPECT_EQ(MAPM(c.a), MAPM(c.b)) << c.a;
}

TEST(MapmText, ToStringForms) {
  struct Case { const char *in; int places; const char *out; } cases[] = {
      {"15000000", 1, "1.5E7"},
      {"0.0000001", 1, "1.0E-7"},
      {"-1.2345e300", 4, "-1.2345E300"},
      {"42", 2, "4.20E1"},
      {"0.5", 1, "5.0E-1"},
      {"1.25", 3, "1.250E0"},
      {"-1000", 1, "-1.0E3"},
      {"0", 1, "0.0E0"},
      {"0", 3, "0.000E0"},
      {"9.99", 1, "1.0E1"},          // rounding carries into the exponent
      {"9.95", 1, "1.0E1"},
      {"9.94", 1, "9.9E0"},
      {"-0.000125", 1, "-1.3E-4"},   // halves away from zero
      {"-0.000124999", 1, "-1.2E-4"},
      {"123", 0, "1E2"},
      {"1e-400", 1, "1.0E-400"},
      {"1e400", 2, "1.00E400"},
      {"-9.9999e-400", 2, "-1.00E-399"},
      {"123456789012345678901234567890", 25,
       "1.2345678901234567890123457E29"},
      {"1234.5678", -1, "1.2345678E3"},
      {"7", -1, "7.0E0"},
  };
  for (auto &c : cases) {
    MAPM m(c.in);
    EXPECT_EQ(m.toString(c.places), c.out) << c.in << " " << c.places;
    char buf[128];
    m.toString(buf, c.places);
    EXPECT_STREQ(buf, c.out);
  }
}

TEST(MapmText, ToFixPtStringForms) {
  struct Case { const char *in; int places; const char *out; } cases[] = {
      {"2.5", 0, "3"},
      {"-2.5", 0, "-3"},
      {"-0.4", 0, "0"},               // no "-" when the rounded value is 0
      {"-0.004", 2, "0.00"},
      {"-0.005", 2, "-0.01"},
      {"0.125", 2, "0.13"},
      {"1.5", 3, "1.500"},
      {"123.456", 1, "123.5"},
      {"1e3", 2, "1000.00"},
      {"0.99999999999999999999", 18, "1.000000000000000000"},
      {"-7", 0, "-7"},
      {"0", 2, "0.00"},
      {"1234.5678", -1, "1234.5678"},
      {"-1e-5", -1, "-0.00001"},
      {"1e-400", 3, "0.000"},
      {"-1e-400", 3, "0.000"},
      {"5e-51", 50, "0.00000000000000000000000000000000000000000000000001"},
      {"4.9e-51", 50, "0.00000000000000000000000000000000000000000000000000"},
  };
  for (auto &c : cases) {
    MAPM m(c.in);
    EXPECT_EQ(m.toFixPtString(c.places), c.out) << c.in << " " << c.places;
    char buf[128];
    m.toFixPtString(buf, c.places);
    EXPECT_STREQ(buf, c.out);
  }
  std::string big = MAPM("1e400").toFixPtString(1);
  EXPECT_EQ(big, "1" + std::string(400, '0') + ".0");
}

TEST(MapmText, ToIntegerString) {
  struct Case { const char *in, *out; } cases[] = {
      {"-2.5", "-2"}, {"-0.5", "0"},   {"12.99", "12"}, {"0", "0"},
      {"-120", "-120"}, {"1e20", "100000000000000000000"},
      {"1e-400", "0"}, {"-123456789012345678901234.9",
                        "-123456789012345678901234"},
  };
  for (auto &c : cases) {
    EXPECT_EQ(MAPM(c.in).toIntegerString(), c.out) << c.in;
    char buf[64];
    MAPM(c.in).toIntegerString(buf);
    EXPECT_STREQ(buf, c.out);
  }
}

TEST(MapmText, ExponentDigitsAndIntegrality) {
  struct Case {
    const char *in;
    int exponent, digits;
    bool integer, odd;
  } cases[] = {
      {"3.4e38", 38, 2, true, false}, {"1.2e-38", -38, 2, false, false},
      {"0", 0, 1, true, false},       {"0.5", -1, 1, false, false},
      {"999", 2, 3, true, true},      {"1000", 3, 1, true, false},
      {"-7", 0, 1, true, true},       {"7.5", 0, 2, false, false},
      {"0.00120", -3, 2, false, false}, {"123.456", 2, 6, false, false},
      {"1e-400", -400, 1, false, false}, {"1e400", 400, 1, true, false},
      {"18446744073709551615", 19, 20, true, true},
      {"10000000000000000000", 19, 1, true, false},
      {"9999999999999999999", 18, 19, true, true},
  };
  struct Long { std::string in; int exponent, digits; } longs[] = {
      {std::string(60, '9'), 59, 60},
      {"1" + std::string(59, '0') + "1", 60, 61},
      {"1" + std::string(300, '0'), 300, 1},
      {std::string(300, '9') + "e-310", -11, 300},
      {"0." + std::string(400, '0') + "1" + std::string(50, '0') + "1", -401,
       52},
  };
  // exponentWithin answers as the exponent does, at and beside each bound
  // (a many-limb number, one whose last digit sits far below its first).
  auto within = [](const MAPM &m, const std::string &in) {
    const int e = m.exponent();
    const int bounds[][2] = {{e, e},         {e + 1, e + 2}, {e - 2, e - 1},
                             {e - 1, e + 1}, {-307, 307},    {-38, 38}};
    for (auto &b : bounds)
      EXPECT_EQ(m.exponentWithin(b[0], b[1]), b[0] <= e && e <= b[1])
          << in << " in " << b[0] << ".." << b[1];
  };
  for (auto &c : longs) {
    EXPECT_EQ(MAPM(c.in.c_str()).exponent(), c.exponent) << c.in;
    EXPECT_EQ(MAPM(c.in.c_str()).significant_digits(), c.digits) << c.in;
    within(MAPM(c.in.c_str()), c.in);
  }
  for (auto &c : cases) {
    MAPM m(c.in);
    within(m, c.in);
    EXPECT_EQ(m.exponent(), c.exponent) << c.in;
    EXPECT_EQ(m.significant_digits(), c.digits) << c.in;
    EXPECT_EQ(m.is_integer(), c.integer) << c.in;
    EXPECT_EQ(m.is_odd(), c.odd) << c.in;
  }
  // Exponents beyond the int range are clamped, not wrapped.
  EXPECT_EQ(MAPM("1e99999999999").exponent(), INT_MAX);
  EXPECT_EQ(MAPM("1e-99999999999").exponent(), INT_MIN);
}

TEST(MapmText, FromDoubleKeepsFifteenDigits) {
  struct Case { double in; const char *out; } cases[] = {
      {0.1, "1.0E-1"},
      {1.0 / 3.0, "3.33333333333333E-1"},
      {2.0 / 3.0, "6.66666666666667E-1"},
      {2.5, "2.5E0"},
      {-0.5, "-5.0E-1"},
      {1e300, "1.0E300"},
      {123456789012345678.0, "1.23456789012346E17"},
      {5e-324, "4.94065645841247E-324"},
      {DBL_MAX, "1.79769313486232E308"},
      {-0.0, "0.0E0"},
      {std::numeric_limits<double>::quiet_NaN(), "0.0E0"},
      {HUGE_VAL, "0.0E0"},
      {-HUGE_VAL, "0.0E0"},
  };
  for (auto &c : cases) EXPECT_EQ(exact(MAPM(c.in)), c.out) << c.in;
  EXPECT_EQ(MAPM(-0.0).sign(), 0);
}

TEST(MapmText, ToDouble) {
  struct Case { const char *in; double out; } cases[] = {
      {"0", 0.0},
      {"0.1", 0.1},
      {"-2.5", -2.5},
      {"1e22", 1e22},
      {"1e23", 1e23},
      {"123456789012345", 123456789012345.0},
      {"1.7976931348623157e308", DBL_MAX},
      {"2.2250738585072014e-308", DBL_MIN},
      {"1e308", 1e308},
      {"1e309", HUGE_VAL},
      {"-1e400", -HUGE_VAL},
      {"1e-400", 0.0},
      {"0.30000000000000000000000001", 0.3},
      // Only the first 18 digits count: the tail is cut, not rounded in.
      {"123456789012345678901234", 123456789012345678e6},
      {"9007199254740993", 9007199254740992.0},
      {"9007199254740993000", 9007199254740993000.0},
  };
  for (auto &c : cases) EXPECT_EQ(MAPM(c.in).toDouble(), c.out) << c.in;
  EXPECT_TRUE(std::signbit(MAPM("-1e-400").toDouble()));
  // Just above the midpoint of 1 and the next double: the full number rounds
  // up, its first 18 digits (1.00000000000000011) lie below the midpoint.
  EXPECT_EQ(
      MAPM("1.000000000000000111022302462515654042363166809082031251")
          .toDouble(),
      1.0);
}

TEST(MapmText, PackedForm) {
  struct Case {
    const char *in;
    int length;
    long exponent;
    int sign;
    std::vector<unsigned char> bytes;
    const char *printed;  // toString with as many places as digits
  } cases[] = {
      {"42", 2, 1, 1, {42}, "4.20E1"},
      {"0.5", 1, -1, 1, {50}, "5.0E-1"},
      {"1.25", 3, 0, 1, {12, 50}, "1.250E0"},
      {"-1000", 1, 3, -1, {10}, "-1.0E3"},
      {"0", 1, 0, 0, {0}, "0.0E0"},
      {"-123456789.987654321", 18, 8, -1,
       {12, 34, 56, 78, 99, 87, 65, 43, 21}, nullptr},
      {"1e-400", 1, -400, 1, {10}, "1.0E-400"},
  };
  for (auto &c : cases) {
    MAPM m(c.in);
    ASSERT_EQ(m.raw_data_length(), (c.length + 1) / 2) << c.in;
    std::vector<unsigned char> data(m.raw_data_length(), 0xEE);
    M_APM_struct raw{};
    m.to_raw(raw, data.data());
    EXPECT_EQ(raw.m_apm_data, data.data());
    EXPECT_EQ(raw.m_apm_datalength, c.length) << c.in;
    EXPECT_EQ(raw.m_apm_exponent, c.exponent) << c.in;
    EXPECT_EQ(raw.m_apm_sign, c.sign) << c.in;
    EXPECT_EQ(data, c.bytes) << c.in;
    MAPM back(7);
    m_apm_copy(back, &raw);
    EXPECT_EQ(back, m) << c.in;
    if (c.printed) {
      EXPECT_EQ(back.toString(raw.m_apm_datalength), c.printed);
    }
  }
  // Damaged records read as defined numbers.
  MAPM m(5);
  m_apm_copy(m, nullptr);
  EXPECT_EQ(m, MAPM(0));
  M_APM_struct raw{};
  raw.m_apm_datalength = 3;
  raw.m_apm_sign = 1;
  m = MAPM(5);
  m_apm_copy(m, &raw);  // no digit block
  EXPECT_EQ(m, MAPM(0));
  unsigned char bad[2] = {250, 99};  // 250 reads as 50
  raw.m_apm_data = bad;
  raw.m_apm_exponent = 0;
  m_apm_copy(m, &raw);
  EXPECT_EQ(m, MAPM("5.09"));
}

TEST(MapmText, OneLimbReadOnlyNumbers) {
  // A number over a limb kept elsewhere equals the number it came from;
  // its copies change without touching the limb, and dropping it frees
  // nothing. A coefficient of two limbs has no such form.
  const char *oneLimb[] = {"0", "7", "-7", "2.20371", "-0.000125",
                           "18446744073709551615", "-18446744073709551615e-300",
                           "1e400"};
  for (const char *t : oneLimb) {
    const MAPM m(t);
    mp_limb_t limb = 1;
    int size = 9;
    long exp = 3;
    ASSERT_TRUE(m.toLimb(limb, size, exp)) << t;
    EXPECT_EQ(size, m.sign()) << t;
    const mp_limb_t kept = limb;
    {
      const MAPM view = MAPM::readOnly(&limb, size, exp);
      EXPECT_EQ(view, m) << t;
      EXPECT_EQ(view * MAPM(3), m * MAPM(3)) << t;
      MAPM copy(view);
      copy += MAPM(1);
      EXPECT_EQ(copy, m + MAPM(1)) << t;
      MAPM moved(MAPM::readOnly(&limb, size, exp));
      moved = MAPM(5);
      EXPECT_EQ(moved, MAPM(5)) << t;
    }
    EXPECT_EQ(limb, kept) << t;
  }
  mp_limb_t limb = 0;
  int size = 0;
  long exp = 0;
  EXPECT_FALSE(MAPM("18446744073709551616").toLimb(limb, size, exp));
  EXPECT_FALSE(MAPM(("-1" + std::string(40, '1')).c_str()).toLimb(limb, size, exp));
}

TEST(MapmText, KitStartAndReleaseAreHarmless) {
  m_apm_kit_release();
  m_apm_kit_start();
  m_apm_kit_start();
  EXPECT_EQ(MAPM(1).divide(MAPM(4), 30).toFixPtString(-1), "0.25");
  m_apm_kit_release();
  m_apm_kit_release();
  EXPECT_EQ(MAPM("2") * MAPM("3"), MAPM(6));
}

}  // namespace
