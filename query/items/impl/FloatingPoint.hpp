// The arithmetic that xs:double and xs:float share: the lexical scan, and
// the special-value rules of the operators and rounding functions worked on
// (state, number) pairs. Each operation says where its result comes from:
// a new value, or one of the operands handed back unchanged. The value
// classes (ATDoubleOrDerivedImpl, ATFloatOrDerivedImpl) turn an outcome into
// an item of their own type.
#ifndef VINTREL_ITEMS_IMPL_FLOATINGPOINT_HPP
#define VINTREL_ITEMS_IMPL_FLOATINGPOINT_HPP

#include <m_apm.h>

#include "items/Numeric.hpp"

namespace FloatingPoint {

enum Source { NEW_VALUE, LEFT, RIGHT };

struct Outcome {
  Source source;
  Numeric::State state;  // for NEW_VALUE
  MAPM value;            // for NEW_VALUE; 0 unless the state is finite
};

// The state and number of a text; never fails: anything that is not a
// well-formed number gives NaN, except the exact texts "INF" and "-INF".
// No range check.
void parse(const XMLCh *text, Numeric::State &state, MAPM &value);

// The state of one of Numeric's own special texts (NaN_string,
// INF_string, NegINF_string, NegZero_string, PosZero_string), recognised
// by address: their value is zero. False for any other pointer, even to an
// equal text, which leaves `state` as it was.
bool specialState(const XMLCh *text, Numeric::State &state);

// The number of a plain text, read in one pass without copies: spaces
// around, an optional sign, up to 20 digits with an optional fraction (at
// least one digit after a point) and an exponent of up to two digits, at
// most 18 significant digits, and not a negative zero. Such a number is
// a normal double, never out of range, and the validators accept it.
// False for any other text, which leaves `value` as it was; `parse` reads
// such a text.
bool parsePlain(const XMLCh *text, MAPM &value);
// The same number as `coefficient` times ten to `exponent`, without making
// it a MAPM: the coefficient as written (trailing zeros kept), 0 and 0 for
// a zero.
bool parsePlain(const XMLCh *text, long long &coefficient, long &exponent);

// A number as the plain scan reads it (parsePlain): `coefficient` times
// ten to `exponent`, the coefficient below 10^18 in magnitude with the
// trailing zeros written kept, 0 and 0 for a zero, never a negative zero,
// and the exponent within -118 .. 99. A reader that needs only the values
// of many doubles keeps these in place of items.
struct PlainNumber {
  long long coefficient;
  long exponent;

  // The number as the double item made from its text holds it.
  MAPM value() const { return coefficient == 0 ? MAPM() : MAPM(coefficient, exponent); }
};

// -1, 0 or 1 as `a` is below, equal to or above `b`, exactly (the
// numbers of a document's column mostly share their exponent, and those
// compare inline).
int comparePlainScaled(const PlainNumber &a, const PlainNumber &b);
inline int comparePlain(const PlainNumber &a, const PlainNumber &b)
{
  if(a.exponent == b.exponent) return (a.coefficient > b.coefficient) - (a.coefficient < b.coefficient);
  return comparePlainScaled(a, b);
}

// Decimal texts of at most this many significant digits keep their order
// and equality when rounded to doubles: comparing the doubles answers what
// comparing the exact values would.
const int EXACT_DOUBLE_DIGITS = 15;

// The double of a plain decimal text ([sign] digits [. digits], at least
// one digit, XML white space around it) of at most EXACT_DOUBLE_DIGITS
// significant digits and fewer than 23 fraction digits: the digits make
// an exact integer and the fraction an exact power of ten, so their
// quotient is the correctly rounded double. False for any other text
// (exponents, special values), which leaves `value` as it was.
bool parseExact(const XMLCh *text, double &value);

// The precision of a division: 30 digits, or more for longer operands.
int divisionDigits(const MAPM &x, const MAPM &y);

Outcome add(const Numeric &a, const Numeric &b);
Outcome subtract(const Numeric &a, const Numeric &b);
Outcome multiply(const Numeric &a, const Numeric &b);
Outcome divide(const Numeric &a, const Numeric &b);
Outcome mod(const Numeric &a, const Numeric &b);
// Negative zero: LEFT when keepNegativeZero, else a new negative zero.
Outcome floor(const Numeric &a, bool keepNegativeZero);
Outcome ceiling(const Numeric &a);
Outcome round(const Numeric &a);
Outcome roundHalfToEven(const Numeric &a, const MAPM &precision);
Outcome invert(const Numeric &a);
Outcome abs(const Numeric &a);

} // namespace FloatingPoint

#endif
