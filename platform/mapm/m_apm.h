// m_apm.h -- the MAPM arbitrary-precision decimal kit, built on GMP.
//
// A MAPM number is a signed GMP integer coefficient times a power of ten.
// The representation is kept normalised at all times: the coefficient never
// ends in a decimal zero (trailing zeros move into the exponent) and zero is
// the coefficient 0 with exponent 0. So every number has exactly one
// representation, equality is a field comparison, and the significant digits
// are the digits of the coefficient.
//
// Sums, differences, products, integer quotients and remainders are exact.
// `divide` cuts a quotient off (truncates toward zero) after digits + 1
// significant digits; the engine passes digits = max(30, the significant
// digits of both operands), so 1 / 3 gives 0.3333333333333333333333333333333
// (31 threes) and 1 / 8 gives exactly 0.125.
//
// Error behaviour (no call aborts or throws on bad input):
//  - text that is not a number gives the value 0; `isValidText` tells a
//    caller beforehand whether a text will be read as a number;
//  - a double that is NaN or infinite gives 0;
//  - division by zero (`divide`, `/`, `integer_divide`) gives 0;
//    `integer_div_rem` and `rem` by zero give the quotient 0 and the dividend
//    as remainder, so dividend == quotient * divisor + remainder still holds;
//  - exponents saturate at +-kMaxExponent (about 2.3e18): such magnitudes
//    cannot be held as digits anyway, and saturation keeps the exponent
//    arithmetic free of overflow.
// Exact arithmetic whose result genuinely needs billions of digits (adding
// 1 to 1e1000000000, say) still allocates them; callers keep operands sane.
//
// Thread safety: the kit holds no mutable global state. Distinct numbers may
// be used from different threads at once; one number must not be changed
// while another thread reads it (the engine serialises calls anyway).
//
// Text forms come in two shapes: a std::string, and the kit's classic form
// that writes into a caller's buffer. Buffer sizes the caller must provide:
//   toIntegerString:   max(exponent(), 0) + 3
//   toFixPtString:     max(exponent(), 0) + places + 4
//   toString:          places + 26 (sign, digit, point, places, "E", exponent)
//   (with a negative `places`, use significant_digits() in its place, plus
//   max(-exponent(), 0) for toFixPtString)

#ifndef M_APM_H
#define M_APM_H

#include <gmp.h>

#include <string>

// The packed form of a number, for callers that keep a number in a plain
// structure (a literal node holds one in its own memory). Zero-initialise it
// and fill it with MAPM::to_raw; read it back with m_apm_copy.
//   m_apm_data:       the significant digits, two per byte, most significant
//                     first: byte i holds 10 * digit(2i) + digit(2i+1), a
//                     value 0..99; with an odd count the last byte's low
//                     digit is 0. (m_apm_datalength + 1) / 2 bytes.
//   m_apm_datalength: the count of significant digits (1 for zero).
//   m_apm_exponent:   the power of ten of the leading digit, as
//                     MAPM::exponent() (0 for zero): 42 is digits "42" with
//                     exponent 1, 0.5 is "5" with exponent -1.
//   m_apm_sign:       -1, 0 or 1.
struct M_APM_struct {
  unsigned char *m_apm_data;
  int m_apm_datalength;
  long m_apm_exponent;
  int m_apm_sign;
};
typedef M_APM_struct *M_APM;

class MAPM;

// Reads a packed number into `dest`. A null or empty digit block or a sign of
// 0 gives zero; a byte above 99 is read modulo 100.
void m_apm_copy(MAPM &dest, const M_APM_struct *src);

// Start and release of the kit, called once by the engine's start-up and
// shutdown. The kit keeps no shared data, so both only mark the points where
// a kit with caches would build and free them; calling them is harmless at
// any time and any number of times, and numbers work without them.
void m_apm_kit_start();
void m_apm_kit_release();

class MAPM {
public:
  // Exponents saturate at plus or minus this bound.
  static constexpr long kMaxExponent = 0x2000000000000000L;
  // 10^0 .. 10^19: every power of ten that fits an unsigned 64-bit limb.
  static constexpr unsigned long kPowersOfTen[20] = {
      1UL,
      10UL,
      100UL,
      1000UL,
      10000UL,
      100000UL,
      1000000UL,
      10000000UL,
      100000000UL,
      1000000000UL,
      10000000000UL,
      100000000000UL,
      1000000000000UL,
      10000000000000UL,
      100000000000000UL,
      1000000000000000UL,
      10000000000000000UL,
      100000000000000000UL,
      1000000000000000000UL,
      10000000000000000000UL,
  };

  // Zero, and a moved-from number: no limbs of its own (the limb it points
  // at is its inline one, unused), so making and dropping it costs no call.
  MAPM() { setEmpty(); }
  MAPM(const MAPM &other);
  inline MAPM(MAPM &&other) noexcept;
  MAPM(int value);
  MAPM(long value);
  MAPM(long long value);
  MAPM(unsigned value);
  MAPM(unsigned long value);
  MAPM(unsigned long long value);
  // coefficient * 10^exponent, the exponent saturating like any other.
  MAPM(long long coefficient, long exponent);
  // Keeps 15 significant digits of the double, rounded to nearest; NaN and
  // the infinities give 0.
  MAPM(double value);
  // An optional sign, digits with at most one point (at least one digit),
  // then optionally "e" or "E", an optional sign and digits. Nothing else,
  // not even whitespace. Any other text (or null) gives 0.
  MAPM(const char *text);
  ~MAPM() {
    if (coef_->_mp_alloc != 0) mpz_clear(coef_);
  }

  MAPM &operator=(const MAPM &other);
  MAPM &operator=(MAPM &&other) noexcept;
  // Makes this number coefficient * 10^exponent, as the constructor of
  // the two does, in this number's own digits: the same value as
  // assigning MAPM(coefficient, exponent), without a second number.
  void assign(long long coefficient, long exponent);

  // The number's coefficient as one limb: true when its magnitude fits
  // one, with `size` -1, 0 or 1 for its sign and `exp` the power of ten of
  // its last digit.
  bool toLimb(mp_limb_t &limb, int &size, long &exp) const {
    if (mpz_size(coef_) > 1) return false;
    size = mpz_sgn(coef_);
    limb = size == 0 ? 0 : coef_->_mp_d[0];
    exp = exp_;
    return true;
  }
  // A number that reads the limb of toLimb in place, with no allocation of
  // its own. It must not be changed nor outlive `limb`; its copies are
  // independent numbers.
  static MAPM readOnly(const mp_limb_t *limb, int size, long exp);

  // True when `text` has the form the text constructor reads as a number.
  static bool isValidText(const char *text);

  MAPM &operator+=(const MAPM &other);
  MAPM &operator-=(const MAPM &other);
  MAPM &operator*=(const MAPM &other);
  MAPM &operator/=(const MAPM &other);  // as operator/
  MAPM &operator++();
  MAPM &operator--();
  MAPM operator++(int);
  MAPM operator--(int);

  // This number divided by `divisor`, truncated toward zero after
  // digits + 1 significant digits (a negative `digits` counts as 0).
  MAPM divide(const MAPM &divisor, int digits) const;
  // The quotient truncated toward zero to a whole number.
  MAPM integer_divide(const MAPM &divisor) const;
  // The truncated quotient and the remainder, which has the sign of this
  // number (the dividend). `quotient` and `remainder` may alias the operands.
  void integer_div_rem(const MAPM &divisor, MAPM &quotient,
                       MAPM &remainder) const;
  MAPM rem(const MAPM &divisor) const;
  // This number raised to `power`. A whole power gives the exact result
  // (a negative one: 1 divided by the positive power through `divide` with
  // `digits`, exact for powers of ten). A fractional power is computed in
  // double precision and keeps 15 significant digits.
  MAPM pow(const MAPM &power, int digits) const;

  MAPM floor() const;
  MAPM ceil() const;
  MAPM abs() const;
  MAPM neg() const;

  int sign() const { return mpz_sgn(coef_); }  // -1, 0 or 1
  // -1, 0 or 1. Two one-limb numbers a short shift apart compare inline.
  inline int compare(const MAPM &other) const;
  bool is_integer() const;
  bool is_odd() const;                    // a whole odd number
  // The power of ten of the leading digit (3.4e38 gives 38, 0.5 gives -1);
  // 0 for zero. Clamped to the int range.
  int exponent() const;
  // Whether low <= exponent() <= high; most numbers answer without
  // counting their digits, inline (range checks ask it of every new
  // number).
  inline bool exponentWithin(int low, int high) const;
  // The digits from the first to the last non-zero digit; 1 for zero.
  int significant_digits() const;

  // A double built from the first 18 significant digits (the rest are cut
  // off), then rounded to nearest; beyond the double range +-infinity, below
  // it +-0.
  double toDouble() const;

  // The integer part (truncated toward zero) in decimal digits, "-" first
  // when that part is negative.
  std::string toIntegerString() const;
  void toIntegerString(char *buffer) const;
  // Fixed notation rounded to `places` digits after the point, halves away
  // from zero; "-" only when the rounded number is negative; the point and
  // the fraction are written whenever places > 0. A negative `places` writes
  // the exact number with all its digits (no point for a whole number).
  std::string toFixPtString(int places) const;
  void toFixPtString(char *buffer, int places) const;
  // Exponent notation rounded to places + 1 significant digits, halves away
  // from zero: "-" when negative, the first digit, ".", exactly `places`
  // further digits, "E" and the exponent of the first digit with "-" when
  // negative and no "+" or leading zeros (1.5E7, 1.0E-7, -1.2345E300).
  // With places == 0 there is no point ("2E7"); a negative `places` keeps
  // all significant digits, at least one after the point.
  std::string toString(int places) const;
  void toString(char *buffer, int places) const;

  // The packed form: the byte count of its digit block, and the fill. `data`
  // must hold raw_data_length() bytes; dest.m_apm_data is set to `data`.
  int raw_data_length() const;
  void to_raw(M_APM_struct &dest, unsigned char *data) const;

private:
  friend MAPM operator+(const MAPM &, const MAPM &);
  friend MAPM operator-(const MAPM &, const MAPM &);
  friend MAPM operator*(const MAPM &, const MAPM &);
  friend MAPM operator/(const MAPM &, const MAPM &);
  friend MAPM operator-(const MAPM &);
  friend bool operator==(const MAPM &, const MAPM &);
  friend void m_apm_copy(MAPM &, const M_APM_struct *);

  void normalise();
  // compare() for numbers of one sign other than zero that the inline
  // part leaves.
  int compareSameSign(const MAPM &other, int sign) const;
  void setSum(const MAPM &a, const MAPM &b, bool subtract);
  // Makes the number digits * 10^exp from a text of decimal digits (no
  // sign, no point); used by the parsers.
  void setDigits(const char *digits, size_t count, long long exp,
                 bool negative);
  // Makes the number (-)magnitude * 10^exponent in one limb: the limbs the
  // number has, or its inline limb.
  void setMagnitude(mp_limb_t magnitude, bool negative, long exponent);
  // Makes the number (-)coefficient * 10^exp.
  void setCoefficient(unsigned long coefficient, long long exp, bool negative);

  // Makes the number zero with no limbs of its own, as mpz_init does.
  void setEmpty() {
    coef_->_mp_alloc = 0;
    coef_->_mp_size = 0;
    coef_->_mp_d = &limb_;
    exp_ = 0;
  }
  // Whether the coefficient's one limb is limb_, inside this number.
  bool isInline() const { return coef_->_mp_d == &limb_; }
  // Gives the coefficient limbs of its own on the heap, with room for two,
  // when it has none (it is inline, or it reads another's limbs); the
  // value stays. GMP may then grow it, in place or not.
  void own();

  // The coefficient. A one-limb coefficient made from a machine integer
  // (assign, the integer constructors, the coefficient-and-exponent
  // constructor), a copy of one, a sum or difference of two a short shift
  // apart that fits one limb, or an in-place product that fits one is kept
  // inline: its limb is limb_ and its _mp_alloc is 0, which GMP reads as
  // limbs it does not own, so it never frees or reallocates them; the
  // number costs no heap block. Every
  // change of the coefficient that GMP makes in place first calls own();
  // GMP calls that only set the coefficient allocate for themselves. A move
  // carries an inline limb into the new number's own limb_.
  mpz_t coef_;  // no trailing decimal zero; 0 for zero
  long exp_;    // power of ten of the coefficient's last digit; 0 for zero
  mp_limb_t limb_ = 0;
};

MAPM operator+(const MAPM &a, const MAPM &b);
MAPM operator-(const MAPM &a, const MAPM &b);
MAPM operator*(const MAPM &a, const MAPM &b);
// The quotient, carried far enough that its integer part is exact and the
// floor of a quotient of whole numbers is exact: divide() with
// max(30, both significant digit counts) digits, plus the integer digits of
// the quotient and of the divisor.
MAPM operator/(const MAPM &a, const MAPM &b);
MAPM operator-(const MAPM &a);
MAPM operator+(const MAPM &a);

bool operator==(const MAPM &a, const MAPM &b);
bool operator!=(const MAPM &a, const MAPM &b);
bool operator<(const MAPM &a, const MAPM &b);
bool operator<=(const MAPM &a, const MAPM &b);
bool operator>(const MAPM &a, const MAPM &b);
bool operator>=(const MAPM &a, const MAPM &b);

inline bool MAPM::exponentWithin(int low, int high) const {
  if (mpz_sgn(coef_) == 0) return low <= 0 && 0 <= high;
  // A limb holds at most 20 decimal digits, so the leading digit's power
  // lies between exp_ and exp_ + 20 * limbs - 1: a number well inside the
  // bounds needs no digit count.
  const long limbs = static_cast<long>(mpz_size(coef_));
  if (exp_ >= low && limbs < 1000000 && exp_ + 20 * limbs - 1 <= high)
    return true;
  const int e = exponent();
  return low <= e && e <= high;
}

// Inline: a literal's read-only value is made per product. The fields are
// those mpz_roinit_n sets: the borrowed limb, no limbs owned, and the size
// with a zero limb read as zero.
inline MAPM MAPM::readOnly(const mp_limb_t *limb, int size, long exp) {
  MAPM r;
  r.coef_->_mp_d = const_cast<mp_limb_t *>(limb);
  r.coef_->_mp_size = size != 0 && *limb == 0 ? 0 : size;
  r.exp_ = exp;
  return r;
}

inline MAPM::MAPM(MAPM &&other) noexcept : exp_(other.exp_) {
  coef_[0] = other.coef_[0];
  if (coef_->_mp_d == &other.limb_) {
    limb_ = other.limb_;
    coef_->_mp_d = &limb_;
  }
  other.setEmpty();
}

inline int MAPM::compare(const MAPM &other) const {
  const int sa = mpz_sgn(coef_), sb = mpz_sgn(other.coef_);
  if (sa != sb) return sa < sb ? -1 : 1;
  if (sa == 0) return 0;
  const long shift = exp_ - other.exp_;
  if (mpz_size(coef_) == 1 && mpz_size(other.coef_) == 1 && shift < 20 &&
      shift > -20) {
    // The magnitudes on one scale in 128 bits, exactly.
    unsigned __int128 x = coef_->_mp_d[0], y = other.coef_->_mp_d[0];
    if (shift > 0)
      x *= kPowersOfTen[shift];
    else
      y *= kPowersOfTen[-shift];
    const int c = x < y ? -1 : (x > y ? 1 : 0);
    return sa < 0 ? -c : c;
  }
  return compareSameSign(other, sa);
}

#endif  // M_APM_H
