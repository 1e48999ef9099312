// m_apm_impl.h -- helpers shared by the kit's arithmetic (m_apm.cpp) and its
// text and conversion code (m_apm_text.cpp). Not part of the kit's interface.
//
// Everything here works on GMP integers only; nothing keeps state between
// calls, so the helpers are as reentrant as GMP itself.

#ifndef M_APM_IMPL_H
#define M_APM_IMPL_H

#include <gmp.h>

#include <climits>
#include <cmath>
#include <cstddef>
#include <string>

#include "m_apm.h"

namespace mapm_impl {

// 10^0 .. 10^19: every power of ten that fits an unsigned 64-bit limb.
inline constexpr const unsigned long (&kPow10)[20] = MAPM::kPowersOfTen;

static_assert(sizeof(unsigned long) == 8 && sizeof(mp_limb_t) == 8,
              "the kit assumes 64-bit longs and limbs");

// An mpz that initialises and clears itself.
struct Mpz {
  mpz_t v;
  Mpz() { mpz_init(v); }
  ~Mpz() { mpz_clear(v); }
  Mpz(const Mpz &) = delete;
  Mpz &operator=(const Mpz &) = delete;
  operator mpz_ptr() { return v; }
  operator mpz_srcptr() const { return v; }
};

// Clamps an exponent computed in wide arithmetic into the kit's range.
inline long clampExp(__int128 e) {
  if (e > MAPM::kMaxExponent) return MAPM::kMaxExponent;
  if (e < -MAPM::kMaxExponent) return -MAPM::kMaxExponent;
  return static_cast<long>(e);
}

// out = 10^k.
inline void setPow10(mpz_ptr out, unsigned long k) {
  if (k < 20)
    mpz_set_ui(out, kPow10[k]);
  else
    mpz_ui_pow_ui(out, 10, k);
}

// out = a * 10^k (out may be a).
inline void mulPow10(mpz_ptr out, mpz_srcptr a, unsigned long k) {
  if (k < 20) {
    mpz_mul_ui(out, a, kPow10[k]);
  } else if (k < 39) {  // two steps beat building the power
    mpz_mul_ui(out, a, kPow10[19]);
    mpz_mul_ui(out, out, kPow10[k - 19]);
  } else {
    Mpz t;
    mpz_ui_pow_ui(t, 10, k);
    mpz_mul(out, a, t);
  }
}

// out = a / 10^k truncated toward zero (out may be a).
inline void tdivPow10(mpz_ptr out, mpz_srcptr a, unsigned long k) {
  if (k < 20) {
    mpz_tdiv_q_ui(out, a, kPow10[k]);
  } else {
    Mpz t;
    mpz_ui_pow_ui(t, 10, k);
    mpz_tdiv_q(out, a, t);
  }
}

// The exact count of decimal digits of |a| (1 for zero). GMP's count is
// exact or one too many; the logarithm from the leading bits decides, and
// only a value within rounding distance of a power of ten pays for building
// that power.
inline size_t digitCount(mpz_srcptr a) {
  size_t n = mpz_sizeinbase(a, 10);
  if (n <= 1) return 1;
  if (mpz_size(a) == 1) {
    mp_limb_t u = mpz_getlimbn(a, 0);
    return u < kPow10[n - 1] ? n - 1 : n;
  }
  long bits = 0;
  double d = mpz_get_d_2exp(&bits, a);  // |d| in [0.5, 1)
  double l = std::log10(std::fabs(d)) + bits * 0.30102999566398119521;
  double whole = std::floor(l);
  double margin = 1e-12 * (l > 1 ? l : 1);
  if (l - whole > margin && whole + 1 - l > margin) {
    size_t digits = static_cast<size_t>(whole) + 1;
    if (digits == n || digits == n - 1) return digits;
  }
  Mpz t;
  mpz_ui_pow_ui(t, 10, n - 1);
  return mpz_cmpabs(a, t) < 0 ? n - 1 : n;
}

// The decimal digits of |a|, without sign.
inline std::string absDigits(mpz_srcptr a) {
  std::string s(mpz_sizeinbase(a, 10) + 2, '\0');
  mpz_get_str(&s[0], 10, a);
  size_t len = 0;
  while (s[len] != '\0') ++len;
  s.resize(len);
  if (!s.empty() && s[0] == '-') s.erase(0, 1);
  return s;
}

}  // namespace mapm_impl

#endif  // M_APM_IMPL_H
