// m_apm_text.cpp -- MAPM numbers to and from text, doubles and the packed
// form: the text and double constructors, toDouble, toIntegerString,
// toFixPtString, toString, to_raw and m_apm_copy. Arithmetic is in m_apm.cpp.
//
// All conversions are independent of the C locale: number text is scanned
// and written here, and doubles go through <charconv>, never through
// printf/strtod, whose decimal point follows LC_NUMERIC.

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "m_apm.h"
#include "m_apm_impl.h"

using namespace mapm_impl;

namespace {

// The scanned parts of a number text: the significant digits (leading zeros
// dropped), the power of ten of the last of them, and the sign.
struct Scanned {
  std::string digits;
  long long exp = 0;
  bool negative = false;
};

// Scans the text form the kit reads. Returns false for anything else.
bool scanNumber(const char *text, Scanned *out) {
  if (text == nullptr) return false;
  const char *p = text;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  bool point = false, anyDigit = false;
  long long fraction = 0;  // digits after the point
  std::string digits;
  for (;; ++p) {
    if (*p >= '0' && *p <= '9') {
      anyDigit = true;
      if (point) ++fraction;
      if (*p != '0' || !digits.empty()) digits.push_back(*p);
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!anyDigit) return false;
  // The exponent saturates; the bound lies far beyond any number the kit
  // can hold, so saturation only keeps the arithmetic below from overflow.
  const long long kBound = MAPM::kMaxExponent;
  long long e = 0;
  if (*p == 'e' || *p == 'E') {
    ++p;
    bool eneg = false;
    if (*p == '+' || *p == '-') eneg = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    for (; *p >= '0' && *p <= '9'; ++p)
      e = e < kBound / 10 ? e * 10 + (*p - '0') : kBound;
    if (eneg) e = -e;
  }
  if (*p != '\0') return false;
  if (out != nullptr) {
    size_t trailing = 0;
    while (trailing < digits.size() &&
           digits[digits.size() - 1 - trailing] == '0')
      ++trailing;
    digits.resize(digits.size() - trailing);
    out->digits = std::move(digits);
    out->exp = e - fraction + static_cast<long long>(trailing);
    out->negative = negative;
  }
  return true;
}

// Rounds |c| * 10^e to a whole multiple of 10^at, halves away from zero,
// and returns the multiple's count (non-negative). Cheap when the number lies
// far below 10^at: the digits are then never scaled.
void roundAbsAt(mpz_ptr out, mpz_srcptr c, long e, long at) {
  mpz_abs(out, c);
  if (e >= at) {  // already a multiple: scale up exactly
    mulPow10(out, out, static_cast<unsigned long>(e - at));
    return;
  }
  unsigned long k = static_cast<unsigned long>(at - e);  // digits to drop
  if (k > mpz_sizeinbase(c, 10)) {  // |c| < 10^(k-1): below half a unit
    mpz_set_ui(out, 0);
    return;
  }
  Mpz unit, r;
  setPow10(unit, k);
  mpz_tdiv_qr(out, r, out, unit);
  mpz_mul_2exp(r, r, 1);
  if (mpz_cmp(r, unit) >= 0) mpz_add_ui(out, out, 1);
}

}  // namespace

// ---- from text and doubles ----------------------------------------------------

void MAPM::setDigits(const char *digits, size_t count, long long exp,
                     bool negative) {
  if (count == 0) {
    mpz_set_ui(coef_, 0);
    exp_ = 0;
    return;
  }
  if (count < 20) {
    // Up to 19 digits fit one 64-bit limb: no text copy, no base-10 parse.
    unsigned long u = 0;
    for (size_t i = 0; i < count; ++i)
      u = u * 10 + static_cast<unsigned long>(digits[i] - '0');
    setCoefficient(u, exp, negative);
    return;
  }
  std::string s(digits, count);
  mpz_set_str(coef_, s.c_str(), 10);
  if (negative) mpz_neg(coef_, coef_);
  exp_ = clampExp(exp);
  normalise();
}

void MAPM::setCoefficient(unsigned long coefficient, long long exp,
                          bool negative) {
  mpz_set_ui(coef_, coefficient);
  if (negative) mpz_neg(coef_, coef_);
  exp_ = clampExp(exp);
  normalise();
}

bool MAPM::isValidText(const char *text) { return scanNumber(text, nullptr); }

MAPM::MAPM(const char *text) : exp_(0) {
  mpz_init(coef_);
  Scanned s;
  if (scanNumber(text, &s))
    setDigits(s.digits.data(), s.digits.size(), s.exp, s.negative);
}

MAPM::MAPM(double value) : exp_(0) {
  mpz_init(coef_);
  if (!std::isfinite(value) || value == 0.0) return;
  // Scientific form with 14 digits after the point: 15 significant digits,
  // correctly rounded.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf - 1, value,
                           std::chars_format::scientific, 14);
  *res.ptr = '\0';
  Scanned s;
  if (scanNumber(buf, &s))
    setDigits(s.digits.data(), s.digits.size(), s.exp, s.negative);
}

// ---- to double -----------------------------------------------------------------

double MAPM::toDouble() const {
  int s = mpz_sgn(coef_);
  if (s == 0) return 0.0;
  size_t n = digitCount(coef_);
  // Fast path: a coefficient below 10^15 < 2^53 and a power of ten up to
  // 10^22 are both exact doubles, so one multiplication or division rounds
  // correctly.
  if (n <= 15 && exp_ >= -22 && exp_ <= 22) {
    double d = static_cast<double>(mpz_get_si(coef_));
    double p = 1.0;
    for (long i = 0; i < (exp_ < 0 ? -exp_ : exp_); ++i) p *= 10.0;
    return exp_ < 0 ? d / p : d * p;
  }
  __int128 lead = static_cast<__int128>(exp_) + n - 1;
  if (lead > 400) return s < 0 ? -HUGE_VAL : HUGE_VAL;
  if (lead < -400) return s < 0 ? -0.0 : 0.0;
  // The first 18 significant digits, the rest cut off.
  Mpz top;
  long e = exp_;
  if (n > 18) {
    tdivPow10(top, coef_, static_cast<unsigned long>(n - 18));
    e += static_cast<long>(n - 18);
  } else {
    mpz_set(top, coef_);
  }
  std::string text = absDigits(top);
  text += 'e';
  text += std::to_string(e);
  double d = 0.0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), d);
  if (res.ec == std::errc::result_out_of_range)
    d = lead > 0 ? HUGE_VAL : 0.0;
  return s < 0 ? -d : d;
}

// ---- text forms ------------------------------------------------------------------

std::string MAPM::toIntegerString() const {
  if (mpz_sgn(coef_) == 0) return "0";
  std::string out;
  if (exp_ >= 0) {
    if (mpz_sgn(coef_) < 0) out += '-';
    out += absDigits(coef_);
    out.append(static_cast<size_t>(exp_), '0');
    return out;
  }
  if (static_cast<unsigned long>(-exp_) >= mpz_sizeinbase(coef_, 10))
    return "0";  // |x| < 1
  Mpz q;
  tdivPow10(q, coef_, static_cast<unsigned long>(-exp_));
  if (mpz_sgn(q.v) == 0) return "0";
  if (mpz_sgn(q.v) < 0) out += '-';
  out += absDigits(q);
  return out;
}

std::string MAPM::toFixPtString(int places) const {
  std::string out;
  if (places < 0) {
    // Exact, with every digit.
    places = exp_ >= 0 ? 0 : (-exp_ > INT_MAX ? INT_MAX : static_cast<int>(-exp_));
  }
  // R = |x| rounded to a multiple of 10^-places, as a count of such units.
  Mpz r;
  roundAbsAt(r, coef_, exp_, -static_cast<long>(places));
  std::string d = mpz_sgn(r.v) == 0 ? std::string() : absDigits(r);
  if (d.size() < static_cast<size_t>(places) + 1)
    d.insert(0, static_cast<size_t>(places) + 1 - d.size(), '0');
  if (mpz_sgn(r.v) != 0 && mpz_sgn(coef_) < 0) out += '-';
  size_t whole = d.size() - static_cast<size_t>(places);
  out.append(d, 0, whole);
  if (places > 0) {
    out += '.';
    out.append(d, whole, std::string::npos);
  }
  return out;
}

std::string MAPM::toString(int places) const {
  size_t n = digitCount(coef_);
  if (places < 0) {
    places = n > 1 ? static_cast<int>(n - 1) : 1;
  }
  size_t want = static_cast<size_t>(places) + 1;  // significant digits
  std::string d;
  long lead = 0;
  if (mpz_sgn(coef_) != 0) {
    __int128 e = static_cast<__int128>(exp_) + n - 1;
    if (n > want) {
      Mpz r;
      // Round at the last kept digit: the rounding helper works on
      // positions, so drop n - want digits from the coefficient.
      roundAbsAt(r, coef_, 0, static_cast<long>(n - want));
      d = absDigits(r);
      if (d.size() > want) {  // 9.99 -> 10.0: the carry adds a digit
        d.resize(want);
        e += 1;
      }
    } else {
      d = absDigits(coef_);
    }
    lead = clampExp(e);
  }
  if (d.size() < want) d.append(want - d.size(), '0');
  std::string out;
  if (mpz_sgn(coef_) < 0) out += '-';
  out += d[0];
  if (places > 0) {
    out += '.';
    out.append(d, 1, std::string::npos);
  }
  out += 'E';
  out += std::to_string(lead);
  return out;
}

void MAPM::toIntegerString(char *buffer) const {
  std::string s = toIntegerString();
  std::memcpy(buffer, s.c_str(), s.size() + 1);
}

void MAPM::toFixPtString(char *buffer, int places) const {
  std::string s = toFixPtString(places);
  std::memcpy(buffer, s.c_str(), s.size() + 1);
}

void MAPM::toString(char *buffer, int places) const {
  std::string s = toString(places);
  std::memcpy(buffer, s.c_str(), s.size() + 1);
}

// ---- packed form -------------------------------------------------------------------

int MAPM::raw_data_length() const { return (significant_digits() + 1) / 2; }

void MAPM::to_raw(M_APM_struct &dest, unsigned char *data) const {
  std::string d = mpz_sgn(coef_) == 0 ? std::string("0") : absDigits(coef_);
  for (size_t i = 0; i < d.size(); i += 2) {
    int hi = d[i] - '0';
    int lo = i + 1 < d.size() ? d[i + 1] - '0' : 0;
    data[i / 2] = static_cast<unsigned char>(hi * 10 + lo);
  }
  dest.m_apm_data = data;
  dest.m_apm_datalength = static_cast<int>(d.size());
  // The full exponent: exponent() is clamped to the int range.
  dest.m_apm_exponent =
      mpz_sgn(coef_) == 0
          ? 0
          : clampExp(static_cast<__int128>(exp_) + d.size() - 1);
  dest.m_apm_sign = mpz_sgn(coef_);
}

void m_apm_copy(MAPM &dest, const M_APM_struct *src) {
  if (src == nullptr || src->m_apm_data == nullptr ||
      src->m_apm_datalength <= 0 || src->m_apm_sign == 0) {
    dest = MAPM();
    return;
  }
  size_t n = static_cast<size_t>(src->m_apm_datalength);
  // Leading zeros in a foreign block would shift the exponent's meaning;
  // the exponent belongs to the first digit as stored.
  __int128 last = static_cast<__int128>(src->m_apm_exponent) -
                  static_cast<__int128>(n) + 1;
  if (n < 20) {
    // Up to 19 digits make one limb straight from the bytes, with no text.
    unsigned long u = 0;
    for (size_t i = 0; i < n; ++i) {
      unsigned b = src->m_apm_data[i / 2] % 100u;
      u = u * 10 + (i % 2 == 0 ? b / 10 : b % 10);
    }
    dest.setCoefficient(u, static_cast<long long>(clampExp(last)),
                        src->m_apm_sign < 0);
    return;
  }
  std::string d(n, '0');
  for (size_t i = 0; i < n; ++i) {
    unsigned b = src->m_apm_data[i / 2] % 100u;
    d[i] = static_cast<char>('0' + (i % 2 == 0 ? b / 10 : b % 10));
  }
  dest.setDigits(d.data(), d.size(), static_cast<long long>(clampExp(last)),
                 src->m_apm_sign < 0);
}
