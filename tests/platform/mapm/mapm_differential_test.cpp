// Differential test of the decimal kit against GMP's own integers and
// rationals: random operands (fixed seed) with up to a few hundred digits and
// exponents from -500 to 500; every exact result must equal the rational
// computed by mpq/mpz, every rounded or truncated one must obey its rule.

#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "m_apm.h"

namespace {

struct Q {  // an mpq that manages itself
  mpq_t v;
  Q() { mpq_init(v); }
  ~Q() { mpq_clear(v); }
  Q(const Q &) = delete;
};

struct Z {
  mpz_t v;
  Z() { mpz_init(v); }
  ~Z() { mpz_clear(v); }
  Z(const Z &) = delete;
};

// One random operand: its text, its digit string and exponent, its value.
struct Operand {
  std::string digits;  // no leading or trailing zero; empty for zero
  long exp = 0;        // power of ten of the last digit
  bool negative = false;
  std::string text;
  Q value;
};

std::string zstr(mpz_srcptr z) {
  std::vector<char> buf(mpz_sizeinbase(z, 10) + 2);
  mpz_get_str(buf.data(), 10, z);
  return buf.data();
}

void pow10(mpz_ptr out, unsigned long k) { mpz_ui_pow_ui(out, 10, k); }

// value = digits * 10^exp, negated when asked.
void setValue(mpq_ptr q, const std::string &digits, long exp, bool negative) {
  Z c, p;
  mpz_set_str(c.v, digits.empty() ? "0" : digits.c_str(), 10);
  if (negative) mpz_neg(c.v, c.v);
  pow10(p.v, static_cast<unsigned long>(exp < 0 ? -exp : exp));
  if (exp >= 0) {
    mpz_mul(c.v, c.v, p.v);
    mpq_set_z(q, c.v);
  } else {
    mpq_set_num(q, c.v);
    mpq_set_den(q, p.v);
    mpq_canonicalize(q);
  }
}

// The kit's number equal to a rational whose denominator divides a power of
// ten (every exact result here is one).
MAPM fromRational(mpq_srcptr q) {
  Z den, n;
  mpz_set(den.v, mpq_denref(q));
  unsigned long two = mpz_scan1(den.v, 0);
  mpz_tdiv_q_2exp(den.v, den.v, two);
  unsigned long five = 0;
  while (mpz_cmp_ui(den.v, 1) != 0) {
    EXPECT_TRUE(mpz_divisible_ui_p(den.v, 5)) << "not a decimal";
    if (!mpz_divisible_ui_p(den.v, 5)) return MAPM();
    mpz_divexact_ui(den.v, den.v, 5);
    ++five;
  }
  unsigned long k = std::max(two, five);
  Z p;
  pow10(p.v, k);
  mpz_mul(n.v, mpq_numref(q), p.v);
  mpz_divexact(n.v, n.v, mpq_denref(q));
  std::string t = zstr(n.v) + "e-" + std::to_string(k);
  return MAPM(t.c_str());
}

class Random {
public:
  explicit Random(unsigned long seed) : gen_(seed) {}
  long range(long lo, long hi) {
    return std::uniform_int_distribution<long>(lo, hi)(gen_);
  }
  void operand(Operand &o, bool integral = false) {
    long kind = range(0, 9);
    long len = kind == 0 ? 0 : (kind < 7 ? range(1, 25) : range(26, 300));
    o.digits.clear();
    for (long i = 0; i < len; ++i)
      o.digits.push_back(static_cast<char>('0' + range(i == 0 ? 1 : 0, 9)));
    while (!o.digits.empty() && o.digits.back() == '0') o.digits.pop_back();
    long spread = range(0, 9) == 0 ? 500 : 40;
    o.exp = o.digits.empty() ? 0 : range(integral ? 0 : -spread, spread);
    // Trailing zeros in the text move into the exponent of the reference.
    long zeros = range(0, 3);
    o.negative = !o.digits.empty() && range(0, 1) == 1;
    o.text = (o.negative ? "-" : "") + (o.digits.empty() ? "0" : o.digits) +
             std::string(zeros, '0') + "e" + std::to_string(o.exp - zeros);
    setValue(o.value.v, o.digits, o.exp, o.negative);
  }

private:
  std::mt19937_64 gen_;
};

int sgn(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// Reference fixed form: |v| * 10^places rounded half away from zero.
std::string refFix(mpq_srcptr v, int places) {
  Q t, half;
  Z p, r;
  pow10(p.v, places);
  mpq_abs(t.v, v);
  mpq_set_z(half.v, p.v);
  mpq_mul(t.v, t.v, half.v);
  mpq_set_ui(half.v, 1, 2);
  mpq_add(t.v, t.v, half.v);
  mpz_fdiv_q(r.v, mpq_numref(t.v), mpq_denref(t.v));
  std::string d = zstr(r.v);
  if (d.size() < static_cast<size_t>(places) + 1)
    d.insert(0, places + 1 - d.size(), '0');
  std::string out = (mpz_sgn(r.v) != 0 && mpq_sgn(v) < 0) ? "-" : "";
  out += d.substr(0, d.size() - places);
  if (places > 0) out += "." + d.substr(d.size() - places);
  return out;
}

// Reference exponent form, rounding the digit string itself.
std::string refSci(const Operand &o, int places) {
  size_t want = places + 1;
  if (o.digits.empty())
    return places > 0 ? "0." + std::string(places, '0') + "E0" : "0E0";
  long lead = o.exp + static_cast<long>(o.digits.size()) - 1;
  std::string d = o.digits;
  if (d.size() > want) {
    bool up = d[want] >= '5';
    d.resize(want);
    if (up) {
      Z z;
      mpz_set_str(z.v, d.c_str(), 10);
      mpz_add_ui(z.v, z.v, 1);
      d = zstr(z.v);
      if (d.size() > want) {
        d.resize(want);
        ++lead;
      }
    }
  }
  d.append(want - d.size(), '0');
  std::string out = o.negative ? "-" : "";
  out += d[0];
  if (places > 0) out += "." + d.substr(1);
  return out + "E" + std::to_string(lead);
}

TEST(MapmDifferential, AgainstGmpRationals) {
  Random rnd(20261226);
  Operand A, B;
  for (int iter = 0; iter < 3000; ++iter) {
    rnd.operand(A);
    rnd.operand(B);
    MAPM a(A.text.c_str()), b(B.text.c_str());
    SCOPED_TRACE("a=" + A.text + " b=" + B.text);
    ASSERT_EQ(a, fromRational(A.value.v));

    // Exact operations.
    Q r;
    mpq_add(r.v, A.value.v, B.value.v);
    EXPECT_EQ(a + b, fromRational(r.v));
    mpq_sub(r.v, A.value.v, B.value.v);
    EXPECT_EQ(a - b, fromRational(r.v));
    mpq_mul(r.v, A.value.v, B.value.v);
    EXPECT_EQ(a * b, fromRational(r.v));
    MAPM c(a);
    c += b;
    EXPECT_EQ(c, a + b);
    c = a;
    c -= b;
    EXPECT_EQ(c, a - b);
    c = a;
    c *= b;
    EXPECT_EQ(c, a * b);
    EXPECT_EQ(a.compare(b), sgn(mpq_cmp(A.value.v, B.value.v)));
    EXPECT_EQ(a.sign(), mpq_sgn(A.value.v));

    // Whole-number rounding of a.
    Z z;
    mpz_fdiv_q(z.v, mpq_numref(A.value.v), mpq_denref(A.value.v));
    EXPECT_EQ(a.floor(), MAPM(zstr(z.v).c_str()));
    mpz_cdiv_q(z.v, mpq_numref(A.value.v), mpq_denref(A.value.v));
    EXPECT_EQ(a.ceil(), MAPM(zstr(z.v).c_str()));
    mpz_tdiv_q(z.v, mpq_numref(A.value.v), mpq_denref(A.value.v));
    EXPECT_EQ(a.toIntegerString(), zstr(z.v));
    bool whole = mpz_cmp_ui(mpq_denref(A.value.v), 1) == 0;
    EXPECT_EQ(a.is_integer(), whole);
    EXPECT_EQ(a.is_odd(), whole && mpz_odd_p(mpq_numref(A.value.v)));

    // Digits, exponent and text forms.
    int sd = A.digits.empty() ? 1 : static_cast<int>(A.digits.size());
    EXPECT_EQ(a.significant_digits(), sd);
    EXPECT_EQ(a.exponent(),
              A.digits.empty() ? 0 : A.exp + sd - 1);
    int places = static_cast<int>(rnd.range(0, 60));
    EXPECT_EQ(a.toFixPtString(places), refFix(A.value.v, places));
    places = static_cast<int>(rnd.range(0, 40));
    EXPECT_EQ(a.toString(places), refSci(A, places));

    // Packed form round trip.
    std::vector<unsigned char> data(a.raw_data_length());
    M_APM_struct raw{};
    a.to_raw(raw, data.data());
    MAPM back;
    m_apm_copy(back, &raw);
    EXPECT_EQ(back, a);

    if (b.sign() == 0) continue;

    // Integer division and remainder: truncated quotient, exact remainder.
    Q quot;
    mpq_div(quot.v, A.value.v, B.value.v);
    mpz_tdiv_q(z.v, mpq_numref(quot.v), mpq_denref(quot.v));
    MAPM q, rem;
    a.integer_div_rem(b, q, rem);
    EXPECT_EQ(q, MAPM(zstr(z.v).c_str()));
    EXPECT_EQ(a.integer_divide(b), q);
    mpq_set_z(r.v, z.v);
    mpq_mul(r.v, r.v, B.value.v);
    mpq_sub(r.v, A.value.v, r.v);
    EXPECT_EQ(rem, fromRational(r.v));
    EXPECT_TRUE(rem.sign() == 0 || rem.sign() == a.sign());

    // divide: at most p + 1 significant digits, truncated toward zero:
    // |q| <= |a / b| < |q| + 10^(exponent(q) - p).
    int p = std::max(30, std::max(a.significant_digits(),
                                  b.significant_digits()));
    if (rnd.range(0, 3) == 0) p = static_cast<int>(rnd.range(0, 12));
    MAPM d = a.divide(b, p);
    if (a.sign() == 0) {
      EXPECT_EQ(d.sign(), 0);
      continue;
    }
    EXPECT_LE(d.significant_digits(), p + 1);
    EXPECT_EQ(d.sign(), mpq_sgn(quot.v));
    Q dq, diff, ulp;
    Z pz;
    {
      // |d| as a rational, from its exact fixed text.
      std::string t = d.abs().toFixPtString(-1);
      size_t dot = t.find('.');
      std::string digits = t;
      long e = 0;
      if (dot != std::string::npos) {
        digits = t.substr(0, dot) + t.substr(dot + 1);
        e = -static_cast<long>(t.size() - dot - 1);
      }
      digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
      setValue(dq.v, digits, e, false);
    }
    mpq_abs(diff.v, quot.v);
    mpq_sub(diff.v, diff.v, dq.v);
    EXPECT_GE(mpq_sgn(diff.v), 0);
    long ue = d.exponent() - p;
    pow10(pz.v, static_cast<unsigned long>(ue < 0 ? -ue : ue));
    if (ue >= 0) {
      mpq_set_z(ulp.v, pz.v);
    } else {
      mpq_set_ui(ulp.v, 1, 1);
      mpq_set_den(ulp.v, pz.v);
    }
    EXPECT_LT(mpq_cmp(diff.v, ulp.v), 0);
  }
}

TEST(MapmDifferential, QuotientFloorOfWholeNumbers) {
  // The quotient operator must give exact floors for whole operands of any
  // size and any run of trailing zeros: calendar code floors a / b.
  Random rnd(7);
  Operand A, B;
  for (int iter = 0; iter < 2000; ++iter) {
    rnd.operand(A, true);
    rnd.operand(B, true);
    if (B.digits.empty()) continue;
    MAPM a(A.text.c_str()), b(B.text.c_str());
    SCOPED_TRACE("a=" + A.text + " b=" + B.text);
    Z z;
    mpz_fdiv_q(z.v, mpq_numref(A.value.v), mpq_numref(B.value.v));
    EXPECT_EQ((a / b).floor(), MAPM(zstr(z.v).c_str()));
  }
}

}  // namespace
