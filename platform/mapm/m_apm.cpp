// m_apm.cpp -- construction, arithmetic, rounding and comparison of MAPM
// numbers. The text forms, the text and double conversions and the packed
// form live in m_apm_text.cpp; shared helpers in m_apm_impl.h.
//
// Invariant kept by every operation (see m_apm.h): the coefficient has no
// trailing decimal zero, and zero has exponent 0. Operations that cannot
// create trailing zeros skip the normalising step; each such place says why.

#include "m_apm.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "m_apm_impl.h"

using namespace mapm_impl;

// ---- construction and assignment -------------------------------------------

// A one-limb coefficient is copied inline: the copy costs no heap block.
MAPM::MAPM(const MAPM &other) : exp_(other.exp_) {
  const int size = other.coef_->_mp_size;
  if (size >= -1 && size <= 1) {
    setEmpty();
    exp_ = other.exp_;
    if (size != 0) limb_ = other.coef_->_mp_d[0];
    coef_->_mp_size = size;
  } else {
    mpz_init_set(coef_, other.coef_);
  }
}

// Machine integers take their limb inline, as assign makes them.
MAPM::MAPM(int value) : MAPM() { assign(value, 0); }

MAPM::MAPM(long value) : MAPM() { assign(value, 0); }

MAPM::MAPM(long long value) : MAPM() {
  static_assert(sizeof(long long) == sizeof(long), "LP64 expected");
  assign(value, 0);
}

MAPM::MAPM(unsigned value) : MAPM() { assign(static_cast<long long>(value), 0); }

MAPM::MAPM(unsigned long value) : MAPM() { setMagnitude(value, false, 0); }

MAPM::MAPM(unsigned long long value) : MAPM() {
  setMagnitude(static_cast<unsigned long>(value), false, 0);
}

// The coefficient inline, as assign makes it.
MAPM::MAPM(long long coefficient, long exponent) : MAPM() {
  assign(coefficient, exponent);
}

void MAPM::assign(long long coefficient, long exponent) {
  // Heap limbs with room for two are kept (a product with another one-limb
  // number fits them); a number without them takes its limb inline. The
  // old digits are dropped, not carried over.
  if (coef_->_mp_alloc < 2) {
    if (coef_->_mp_alloc != 0) mpz_clear(coef_);
    setEmpty();
  }
  // The magnitude as an unsigned limb (the most negative coefficient too).
  const unsigned long long magnitude =
      coefficient < 0 ? 0ULL - static_cast<unsigned long long>(coefficient)
                      : static_cast<unsigned long long>(coefficient);
  setMagnitude(magnitude, coefficient < 0, clampExp(exponent));
}

void MAPM::setMagnitude(mp_limb_t magnitude, bool negative, long exponent) {
  if (coef_->_mp_alloc == 0 && !isInline()) setEmpty();  // read-only limbs
  if (magnitude == 0) {
    coef_->_mp_size = 0;
    exp_ = 0;
    return;
  }
  exp_ = exponent;
  coef_->_mp_d[0] = magnitude;
  coef_->_mp_size = negative ? -1 : 1;
  // A coefficient that ends in a digit other than zero is normalised.
  if (magnitude % 10 == 0) normalise();
}


MAPM &MAPM::operator=(const MAPM &other) {
  if (this != &other) {
    const int size = other.coef_->_mp_size;
    if (size >= -1 && size <= 1) {
      // One limb goes into the limbs this number has, or inline.
      setMagnitude(size == 0 ? 0 : other.coef_->_mp_d[0], size < 0, other.exp_);
      return *this;
    }
    mpz_set(coef_, other.coef_);
    exp_ = other.exp_;
  }
  return *this;
}

MAPM &MAPM::operator=(MAPM &&other) noexcept {
  if (this != &other) {
    // Inline limbs change places with their numbers.
    mpz_swap(coef_, other.coef_);
    std::swap(limb_, other.limb_);
    if (coef_->_mp_d == &other.limb_) coef_->_mp_d = &limb_;
    if (other.coef_->_mp_d == &limb_) other.coef_->_mp_d = &other.limb_;
    exp_ = other.exp_;
  }
  return *this;
}

void MAPM::own() {
  if (coef_->_mp_alloc != 0) return;
  const int size = coef_->_mp_size;
  const mp_size_t n = size < 0 ? -size : size;
  mpz_t owned;
  mpz_init2(owned, static_cast<mp_bitcnt_t>(std::max<mp_size_t>(n, 2)) * GMP_NUMB_BITS);
  if (n > 0) mpn_copyi(owned->_mp_d, coef_->_mp_d, n);
  owned->_mp_size = size;
  coef_[0] = owned[0];
}

// Strips trailing decimal zeros of the coefficient into the exponent.
void MAPM::normalise() {
  int s = mpz_sgn(coef_);
  if (s == 0) {
    exp_ = 0;
    return;
  }
  if (mpz_size(coef_) == 1) {
    mp_limb_t u = mpz_getlimbn(coef_, 0);
    if (u % 10 != 0) return;
    long k = 0;
    do {
      u /= 10;
      ++k;
    } while (u % 10 == 0);
    // The limb is rewritten where it is (the sign stays): limbs of its
    // own or inline; limbs read from another number are left alone.
    if (coef_->_mp_alloc == 0 && !isInline()) own();
    coef_->_mp_d[0] = u;
    exp_ = clampExp(static_cast<__int128>(exp_) + k);
    return;
  }
  if (!mpz_divisible_ui_p(coef_, 10)) return;
  mp_limb_t ten_limb = 10;
  mpz_t ten;
  mpz_roinit_n(ten, &ten_limb, 1);
  mp_bitcnt_t k = mpz_remove(coef_, coef_, ten);
  exp_ = clampExp(static_cast<__int128>(exp_) + k);
}

// ---- addition and subtraction ----------------------------------------------

void MAPM::setSum(const MAPM &a, const MAPM &b, bool subtract) {
  // Callers pass a result distinct from both operands.
  if (mpz_sgn(b.coef_) == 0) {
    *this = a;
    return;
  }
  if (mpz_sgn(a.coef_) == 0) {
    *this = b;
    if (subtract) mpz_neg(coef_, coef_);
    return;
  }
  const int sa = a.coef_->_mp_size, sb = subtract ? -b.coef_->_mp_size : b.coef_->_mp_size;
  const long shift = a.exp_ - b.exp_;
  if ((sa == 1 || sa == -1) && (sb == 1 || sb == -1) && shift < 20 && shift > -20) {
    // Two one-limb coefficients a short shift apart (sums of counts, say,
    // whose trailing zeros moved into the exponent): the magnitudes on the
    // smaller exponent's scale in 128 bits, exactly, and the sum kept in
    // one limb when it fits one.
    unsigned __int128 x = a.coef_->_mp_d[0], y = b.coef_->_mp_d[0];
    if (shift > 0)
      x *= kPow10[shift];
    else
      y *= kPow10[-shift];
    const bool negative = sa == sb ? sa < 0 : (x > y ? sa < 0 : sb < 0);
    const unsigned __int128 magnitude = sa == sb ? x + y : (x > y ? x - y : y - x);
    if (magnitude >> 64 == 0) {
      setMagnitude(static_cast<mp_limb_t>(magnitude), negative, shift > 0 ? b.exp_ : a.exp_);
      return;
    }
  }
  auto combine = subtract ? mpz_sub : mpz_add;
  if (a.exp_ == b.exp_) {
    combine(coef_, a.coef_, b.coef_);
    exp_ = a.exp_;
    normalise();
  } else if (a.exp_ > b.exp_) {
    // The scaled coefficient ends in zeros, the other does not: the sum's
    // last digit is b's last digit, never 0, so it stays normalised.
    mulPow10(coef_, a.coef_, static_cast<unsigned long>(a.exp_ - b.exp_));
    combine(coef_, coef_, b.coef_);
    exp_ = b.exp_;
  } else {
    mulPow10(coef_, b.coef_, static_cast<unsigned long>(b.exp_ - a.exp_));
    combine(coef_, a.coef_, coef_);
    exp_ = a.exp_;
  }
}

MAPM operator+(const MAPM &a, const MAPM &b) {
  MAPM r;
  r.setSum(a, b, false);
  return r;
}

MAPM operator-(const MAPM &a, const MAPM &b) {
  MAPM r;
  r.setSum(a, b, true);
  return r;
}

MAPM operator*(const MAPM &a, const MAPM &b) {
  MAPM r;
  if (mpz_sgn(a.coef_) == 0 || mpz_sgn(b.coef_) == 0) return r;
  mpz_mul(r.coef_, a.coef_, b.coef_);
  r.exp_ = clampExp(static_cast<__int128>(a.exp_) + b.exp_);
  r.normalise();  // 2 * 5 = 10: a product can end in zeros
  return r;
}

MAPM operator-(const MAPM &a) { return a.neg(); }
MAPM operator+(const MAPM &a) { return a; }

// In place when this number's exponent is not the smaller one, so running
// sums reuse their digits.
MAPM &MAPM::operator+=(const MAPM &other) {
  if (this == &other || mpz_sgn(coef_) == 0 || mpz_sgn(other.coef_) == 0)
    return *this = *this + other;
  if (exp_ < other.exp_) {
    // The other number's digits shifted onto this one's. This number's
    // last digit is not zero and the shifted digits end in zeros, so the
    // sum keeps that digit: it is neither zero nor has a zero to strip.
    const unsigned long shift = static_cast<unsigned long>(other.exp_ - exp_);
    if (shift >= 20) return *this = *this + other;
    own();
    mpz_addmul_ui(coef_, other.coef_, kPow10[shift]);
  } else if (exp_ == other.exp_) {
    // Two one-limb coefficients of one sign whose limbs add without a
    // carry (sums of prices, say) add in place; the sum is not zero.
    const int size = coef_->_mp_size;
    if (size == other.coef_->_mp_size && (size == 1 || size == -1) &&
        (coef_->_mp_alloc != 0 || isInline())) {
      const mp_limb_t a = coef_->_mp_d[0], sum = a + other.coef_->_mp_d[0];
      if (sum >= a) {
        coef_->_mp_d[0] = sum;
        if (sum % 10 != 0) return *this;
        normalise();
        return *this;
      }
    }
    own();
    mpz_add(coef_, coef_, other.coef_);
    normalise();
  } else {  // stays normalised: see setSum
    own();
    mulPow10(coef_, coef_, static_cast<unsigned long>(exp_ - other.exp_));
    mpz_add(coef_, coef_, other.coef_);
    exp_ = other.exp_;
  }
  return *this;
}

MAPM &MAPM::operator-=(const MAPM &other) {
  if (this == &other || mpz_sgn(coef_) == 0 || mpz_sgn(other.coef_) == 0 ||
      exp_ < other.exp_)
    return *this = *this - other;
  own();
  if (exp_ == other.exp_) {
    mpz_sub(coef_, coef_, other.coef_);
    normalise();
  } else {
    mulPow10(coef_, coef_, static_cast<unsigned long>(exp_ - other.exp_));
    mpz_sub(coef_, coef_, other.coef_);
    exp_ = other.exp_;
  }
  return *this;
}
// In place: the product reuses this number's digits.
MAPM &MAPM::operator*=(const MAPM &other) {
  if (mpz_sgn(coef_) == 0 || mpz_sgn(other.coef_) == 0) {
    coef_->_mp_size = 0;
    exp_ = 0;
    return *this;
  }
  const long exp = clampExp(static_cast<__int128>(exp_) + other.exp_);
  if (isInline() && mpz_size(other.coef_) == 1) {
    // An inline limb keeps a product that fits it.
    const unsigned __int128 product =
        static_cast<unsigned __int128>(limb_) * other.coef_->_mp_d[0];
    if (product >> 64 == 0) {
      const bool negative = (coef_->_mp_size < 0) != (other.coef_->_mp_size < 0);
      limb_ = static_cast<mp_limb_t>(product);
      coef_->_mp_size = negative ? -1 : 1;
      exp_ = exp;
      if (limb_ % 10 == 0) normalise();
      return *this;
    }
  }
  own();
  if (coef_->_mp_alloc >= 2 && mpz_size(coef_) == 1 && mpz_size(other.coef_) == 1) {
    // Two one-limb coefficients (a literal times a number read from text,
    // say) multiply in 128 bits into this number's two limbs. Both factors
    // are read before either limb is written, so x *= x works too.
    const unsigned __int128 product =
        static_cast<unsigned __int128>(coef_->_mp_d[0]) * other.coef_->_mp_d[0];
    const bool negative = (coef_->_mp_size < 0) != (other.coef_->_mp_size < 0);
    const mp_limb_t low = static_cast<mp_limb_t>(product);
    const mp_limb_t high = static_cast<mp_limb_t>(product >> 64);
    coef_->_mp_d[0] = low;
    coef_->_mp_d[1] = high;
    const int size = high != 0 ? 2 : 1;
    coef_->_mp_size = negative ? -size : size;
    exp_ = exp;
    // 2 * 5 = 10: a product can end in zeros. A one-limb product ends in
    // its low limb's last digit; a two-limb one is left to the full check.
    if (size == 2 || low % 10 == 0) normalise();
    return *this;
  }
  mpz_mul(coef_, coef_, other.coef_);
  exp_ = exp;
  normalise();  // 2 * 5 = 10: a product can end in zeros
  return *this;
}
MAPM &MAPM::operator/=(const MAPM &other) { return *this = *this / other; }

MAPM &MAPM::operator++() { return *this += MAPM(1); }
MAPM &MAPM::operator--() { return *this -= MAPM(1); }

MAPM MAPM::operator++(int) {
  MAPM old(*this);
  ++*this;
  return old;
}

MAPM MAPM::operator--(int) {
  MAPM old(*this);
  --*this;
  return old;
}

// ---- sign, comparison and simple predicates ----------------------------------

int MAPM::exponent() const {
  if (mpz_sgn(coef_) == 0) return 0;
  __int128 e = static_cast<__int128>(exp_) + digitCount(coef_) - 1;
  if (e > INT_MAX) return INT_MAX;
  if (e < INT_MIN) return INT_MIN;
  return static_cast<int>(e);
}

int MAPM::significant_digits() const {
  size_t n = digitCount(coef_);
  return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

bool MAPM::is_integer() const { return exp_ >= 0; }

// A positive exponent means a multiple of 10, which is even.
bool MAPM::is_odd() const { return exp_ == 0 && mpz_odd_p(coef_); }

// Compares |a| and |b|, both non-zero, without building large powers: the
// leading-digit positions decide unless they are within one of each other,
// in which case the alignment shift is bounded by the operands' lengths.
static int compareMagnitudes(mpz_srcptr ac, long ae, mpz_srcptr bc, long be) {
  if (ae == be) {
    if (mpz_size(ac) == 1 && mpz_size(bc) == 1) {
      const mp_limb_t x = mpz_getlimbn(ac, 0), y = mpz_getlimbn(bc, 0);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    return mpz_cmpabs(ac, bc);
  }
  if (mpz_size(ac) == 1 && mpz_size(bc) == 1 && ae - be < 20 && be - ae < 20) {
    // One-limb coefficients a small shift apart: compare in 128 bits.
    unsigned __int128 x = mpz_getlimbn(ac, 0), y = mpz_getlimbn(bc, 0);
    if (ae > be)
      x *= kPow10[ae - be];
    else
      y *= kPow10[be - ae];
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // Estimated leading positions, each exact or one too high.
  __int128 la = static_cast<__int128>(ae) + mpz_sizeinbase(ac, 10);
  __int128 lb = static_cast<__int128>(be) + mpz_sizeinbase(bc, 10);
  if (la > lb + 1) return 1;
  if (lb > la + 1) return -1;
  // Scale the coefficient with the larger exponent onto the other's.
  bool swap = ae < be;
  mpz_srcptr big = swap ? bc : ac, small = swap ? ac : bc;
  unsigned long shift = static_cast<unsigned long>(swap ? be - ae : ae - be);
  int c;
  size_t n = mpz_size(big);
  if (shift < 20 && n <= 64) {
    // Short operands: scale into a stack buffer, no allocation.
    mp_limb_t buf[65];
    buf[n] = mpn_mul_1(buf, mpz_limbs_read(big), static_cast<mp_size_t>(n),
                       kPow10[shift]);
    size_t m = n + (buf[n] != 0 ? 1 : 0), k = mpz_size(small);
    if (m != k)
      c = m < k ? -1 : 1;
    else
      c = mpn_cmp(buf, mpz_limbs_read(small), static_cast<mp_size_t>(m));
  } else {
    Mpz t;
    mulPow10(t, big, shift);
    c = mpz_cmpabs(t, small);
  }
  return swap ? -c : c;
}

int MAPM::compareSameSign(const MAPM &other, int sign) const {
  int c = compareMagnitudes(coef_, exp_, other.coef_, other.exp_);
  c = c < 0 ? -1 : (c > 0 ? 1 : 0);
  return sign < 0 ? -c : c;
}

bool operator==(const MAPM &a, const MAPM &b) {
  return a.exp_ == b.exp_ && mpz_cmp(a.coef_, b.coef_) == 0;
}
bool operator!=(const MAPM &a, const MAPM &b) { return !(a == b); }
bool operator<(const MAPM &a, const MAPM &b) { return a.compare(b) < 0; }
bool operator<=(const MAPM &a, const MAPM &b) { return a.compare(b) <= 0; }
bool operator>(const MAPM &a, const MAPM &b) { return a.compare(b) > 0; }
bool operator>=(const MAPM &a, const MAPM &b) { return a.compare(b) >= 0; }

MAPM MAPM::abs() const {
  MAPM r(*this);
  mpz_abs(r.coef_, r.coef_);
  return r;
}

MAPM MAPM::neg() const {
  MAPM r(*this);
  mpz_neg(r.coef_, r.coef_);
  return r;
}

// ---- rounding to whole numbers ----------------------------------------------

// True when 0 < |x| < 1 can be told from the lengths alone (the digits all
// lie after the point); cheap, so huge negative exponents never build powers.
static bool surelyBelowOne(mpz_srcptr c, long e) {
  return e < 0 && static_cast<unsigned long>(-e) >= mpz_sizeinbase(c, 10);
}

MAPM MAPM::floor() const {
  if (exp_ >= 0) return *this;
  MAPM r;
  if (surelyBelowOne(coef_, exp_)) {
    if (mpz_sgn(coef_) < 0) r = MAPM(-1);
    return r;
  }
  Mpz t;
  setPow10(t, static_cast<unsigned long>(-exp_));
  mpz_fdiv_q(r.coef_, coef_, t);
  r.normalise();
  return r;
}

MAPM MAPM::ceil() const {
  if (exp_ >= 0) return *this;
  MAPM r;
  if (surelyBelowOne(coef_, exp_)) {
    if (mpz_sgn(coef_) > 0) r = MAPM(1);
    return r;
  }
  Mpz t;
  setPow10(t, static_cast<unsigned long>(-exp_));
  mpz_cdiv_q(r.coef_, coef_, t);
  r.normalise();
  return r;
}

// ---- division ----------------------------------------------------------------

MAPM MAPM::divide(const MAPM &divisor, int digits) const {
  MAPM r;
  if (mpz_sgn(coef_) == 0 || mpz_sgn(divisor.coef_) == 0) return r;
  long p = digits < 0 ? 0 : digits;
  // With A and B the coefficients (nA and nB digits), |a / b| * 10^s lies
  // in [10^p, 10^(p+2)) for s = p + 1 - (exponent(a) - exponent(b)), so the
  // integer Q = trunc(|A| * 10^t / |B|), t = p + 1 - nA + nB, has p + 1 or
  // p + 2 digits; one more division by 10 in the second case. Truncating
  // twice is the same as truncating once.
  long na = static_cast<long>(digitCount(coef_));
  long nb = static_cast<long>(digitCount(divisor.coef_));
  long t = p + 1 - na + nb;
  // Truncating division of the signed coefficients rounds toward zero, so
  // the sign comes out right without taking magnitudes first.
  if (t >= 0) {
    mulPow10(r.coef_, coef_, static_cast<unsigned long>(t));
    mpz_tdiv_q(r.coef_, r.coef_, divisor.coef_);
  } else {
    Mpz den;
    mulPow10(den, divisor.coef_, static_cast<unsigned long>(-t));
    mpz_tdiv_q(r.coef_, coef_, den);
  }
  // Q's power of ten: value = Q * 10^(exp_a - exp_b - t).
  __int128 e = static_cast<__int128>(exp_) - divisor.exp_ - t;
  if (digitCount(r.coef_) > static_cast<size_t>(p) + 1) {
    mpz_tdiv_q_ui(r.coef_, r.coef_, 10);
    e += 1;
  }
  r.exp_ = clampExp(e);
  r.normalise();
  return r;
}

MAPM operator/(const MAPM &a, const MAPM &b) {
  if (mpz_sgn(a.coef_) == 0 || mpz_sgn(b.coef_) == 0) return MAPM();
  long ea = a.exponent(), eb = b.exponent();
  long digits = std::max(30, std::max(a.significant_digits(),
                                      b.significant_digits()));
  __int128 d = static_cast<__int128>(digits) + std::max(0L, ea - eb) +
               std::max(0L, eb);
  return a.divide(b, d > INT_MAX ? INT_MAX : static_cast<int>(d));
}

MAPM MAPM::integer_divide(const MAPM &divisor) const {
  MAPM r;
  if (mpz_sgn(coef_) == 0 || mpz_sgn(divisor.coef_) == 0) return r;
  if (compareMagnitudes(coef_, exp_, divisor.coef_, divisor.exp_) < 0)
    return r;
  // |a| >= |b|, so a shift of the divisor is bounded by a's length.
  Mpz num, den;
  mpz_set(num, coef_);
  mpz_set(den, divisor.coef_);
  if (exp_ >= divisor.exp_)
    mulPow10(num, num, static_cast<unsigned long>(exp_ - divisor.exp_));
  else
    mulPow10(den, den, static_cast<unsigned long>(divisor.exp_ - exp_));
  mpz_tdiv_q(r.coef_, num, den);
  r.normalise();
  return r;
}

void MAPM::integer_div_rem(const MAPM &divisor, MAPM &quotient,
                           MAPM &remainder) const {
  MAPM q = integer_divide(divisor);
  // Exact, so the remainder keeps the dividend's sign (or is 0).
  MAPM r = *this - q * divisor;
  quotient = std::move(q);
  remainder = std::move(r);
}

MAPM MAPM::rem(const MAPM &divisor) const {
  MAPM q, r;
  integer_div_rem(divisor, q, r);
  return r;
}

// ---- powers ------------------------------------------------------------------

MAPM MAPM::pow(const MAPM &power, int digits) const {
  if (!power.is_integer())
    return MAPM(std::pow(toDouble(), power.toDouble()));
  if (mpz_sgn(power.coef_) == 0) return MAPM(1);
  if (mpz_sgn(coef_) == 0) return MAPM();  // 0^-n is a division by zero
  bool unit = mpz_cmpabs_ui(coef_, 1) == 0;  // +-10^k
  // The whole power as a long, unless it is too large for one.
  bool fits = power.exp_ < 19 && mpz_fits_slong_p(power.coef_);
  __int128 n = 0;
  if (fits) {
    n = static_cast<__int128>(mpz_get_si(power.coef_)) * kPow10[power.exp_];
    fits = n <= LONG_MAX && n >= -LONG_MAX;
  }
  if (!fits && !unit)  // no such power can be held as digits
    return MAPM(std::pow(toDouble(), power.toDouble()));
  bool odd = power.is_odd();
  MAPM r;
  if (unit) {
    // (+-10^k)^n = (+-1)^n * 10^(k*n), exact whatever n.
    mpz_set_si(r.coef_, mpz_sgn(coef_) < 0 && odd ? -1 : 1);
    if (fits) {
      r.exp_ = clampExp(static_cast<__int128>(exp_) * n);
    } else {
      bool up = (exp_ > 0) == (power.sign() > 0);
      r.exp_ = exp_ == 0 ? 0 : (up ? kMaxExponent : -kMaxExponent);
    }
    return r;
  }
  unsigned long m = static_cast<unsigned long>(n < 0 ? -n : n);
  // A coefficient without a factor 10 lacks a factor 2 or 5, and so do its
  // powers: no trailing zeros appear.
  mpz_pow_ui(r.coef_, coef_, m);
  r.exp_ = clampExp(static_cast<__int128>(exp_) * static_cast<__int128>(m));
  if (n < 0) return MAPM(1).divide(r, digits);
  return r;
}

// ---- kit start and release ----------------------------------------------------

void m_apm_kit_start() {}
void m_apm_kit_release() {}
