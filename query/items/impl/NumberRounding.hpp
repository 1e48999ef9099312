// Rounding of a number to 10 to the minus `precision`, halves to the even
// neighbour, shared by the decimal, double and float values.
//
// A precision at or beyond the number's last fraction digit leaves it as it
// is, and one far above its leading digit gives 0; both are answered without
// computing 10 to the precision, which a query could make arbitrarily large.
#ifndef VINTREL_ITEMS_IMPL_NUMBERROUNDING_HPP
#define VINTREL_ITEMS_IMPL_NUMBERROUNDING_HPP

#include <m_apm.h>

inline int roundingDigits(const MAPM &x, const MAPM &y)
{
  int digits = 30;
  if(x.significant_digits() > digits) digits = x.significant_digits();
  if(y.significant_digits() > digits) digits = y.significant_digits();
  return digits;
}

inline MAPM roundHalfToEvenNumber(const MAPM &x, const MAPM &precision)
{
  if(x.sign() == 0) return x;
  // Digits after the point: 0.125 has 3, 1200 has none.
  long fraction = (long)x.significant_digits() - (long)x.exponent() - 1;
  if(precision >= MAPM(fraction)) return x;
  // |x| < 10^(exponent + 1), so beyond that the scaled value is below 0.1.
  if(precision < MAPM(-(long)x.exponent() - 2)) return MAPM();

  static const MAPM half("0.5");
  MAPM s = MAPM(10).pow(precision, roundingDigits(x, precision));
  MAPM y = x * s;
  bool halfway = (y - half) == y.floor();
  MAPM r = (y + half).floor();
  if(halfway && r.is_odd()) r -= MAPM(1);
  return r.divide(s, roundingDigits(r, s));
}

#endif
