// The double and float scan and special-value tables.
#include "items/impl/FloatingPoint.hpp"

#include <string>
#include <utility>

#include "items/impl/NumberRounding.hpp"
#include "memory/XPath2Utils.hpp"

namespace FloatingPoint {

namespace {

// The result's digits are taken over: a new value is never copied.
Outcome make(Numeric::State state, MAPM &&value = MAPM())
{
  Outcome o;
  o.source = NEW_VALUE;
  o.state = state;
  o.value = std::move(value);
  return o;
}

Outcome make(Numeric::State state, const MAPM &value) { return make(state, MAPM(value)); }

Outcome handBack(Source source)
{
  Outcome o;
  o.source = source;
  o.state = Numeric::NaN;
  return o;
}

// A new finite number, its state from its sign (zero is positive zero).
Outcome number(MAPM &&value)
{
  const Numeric::State state = value.sign() < 0 ? Numeric::NEG_NUM : Numeric::NUM;
  return make(state, std::move(value));
}

Outcome nan() { return make(Numeric::NaN); }
Outcome inf() { return make(Numeric::INF); }
Outcome negInf() { return make(Numeric::NEG_INF); }
Outcome negZero() { return make(Numeric::NEG_NUM); }
Outcome posZero() { return make(Numeric::NUM); }

bool finite(Numeric::State s) { return s == Numeric::NEG_NUM || s == Numeric::NUM; }

bool isSpace(XMLCh c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

} // namespace

bool specialState(const XMLCh *text, Numeric::State &state)
{
  if(text == Numeric::NaN_string)
    state = Numeric::NaN;
  else if(text == Numeric::INF_string)
    state = Numeric::INF;
  else if(text == Numeric::NegINF_string)
    state = Numeric::NEG_INF;
  else if(text == Numeric::NegZero_string)
    state = Numeric::NEG_NUM;
  else if(text == Numeric::PosZero_string)
    state = Numeric::NUM;
  else
    return false;
  return true;
}

void parse(const XMLCh *text, Numeric::State &state, MAPM &value)
{
  value = MAPM();
  if(text == 0) {
    state = Numeric::NaN;
    return;
  }
  std::string buf;
  bool exponent = false, point = false, sign = false, digit = false, invalid = false, negative = false;
  bool onlySpaceSoFar = true;
  const XMLCh *p = text;
  while(*p != 0 && !invalid) {
    XMLCh c = *p;
    if(isSpace(c)) {
      while(isSpace(*p)) ++p;
      if(*p != 0 && !onlySpaceSoFar) invalid = true;
      continue;
    }
    onlySpaceSoFar = false;
    switch(c) {
    case u'+':
    case u'-':
      buf += (char)c;
      if(sign || digit || point)
        invalid = true;
      else {
        sign = true;
        if(c == u'-' && !exponent) negative = true;
      }
      break;
    case u'.':
      buf += '.';
      if(point || exponent)
        invalid = true;
      else
        point = true;
      break;
    case u'e':
    case u'E':
      buf += 'e';
      if(!digit || exponent)
        invalid = true;
      else {
        exponent = true;
        point = sign = digit = false;
      }
      break;
    default:
      if(c >= u'0' && c <= u'9') {
        buf += (char)c;
        digit = true;
      }
      else
        invalid = true;
      break;
    }
    ++p;
  }

  if(invalid || !digit) {
    if(XPath2Utils::equals(text, Numeric::NegINF_string))
      state = Numeric::NEG_INF;
    else if(XPath2Utils::equals(text, Numeric::INF_string))
      state = Numeric::INF;
    else
      state = Numeric::NaN;
    return;
  }
  value = MAPM(buf.c_str());
  state = negative ? Numeric::NEG_NUM : Numeric::NUM;
}

namespace {

// Skips XML white space. Every white space character sorts below the
// digits, so a digit or a sign costs one test.
inline const XMLCh *skipSpace(const XMLCh *p)
{
  while(*p <= u' ' && isSpace(*p)) ++p;
  return p;
}

// Reads the run of ASCII digits at `p` onto `mantissa` (times ten plus the
// digit, each), leaving `p` past it and adding its length to `count`. False
// as soon as the mantissa reaches `limit`, with `p` inside the run: with a
// limit of at most 10^18 the mantissa stays exact in 64 bits. Leading zeros
// leave the mantissa at zero, so `mantissa < limit` bounds the significant
// digits: below 10^n means at most n of them.
inline bool digitRun(const XMLCh *&p, unsigned long long &mantissa, unsigned long long limit, int &count)
{
  const XMLCh *start = p;
  for(unsigned digit; (digit = static_cast<unsigned>(*p) - u'0') < 10; ++p) {
    mantissa = mantissa * 10 + digit;
    if(mantissa >= limit) return false;
  }
  count += static_cast<int>(p - start);
  return true;
}

const unsigned long long EIGHTEEN_DIGITS_LIMIT = 1000000000000000000ULL;  // 10^18
const unsigned long long EXACT_DIGITS_LIMIT = 1000000000000000ULL;       // 10^EXACT_DOUBLE_DIGITS

static_assert(EXACT_DOUBLE_DIGITS == 15, "EXACT_DIGITS_LIMIT is 10^EXACT_DOUBLE_DIGITS");

} // namespace

// The plain scan of parsePlain one unit at a time: any text.
static __attribute__((noinline)) bool scanPlainUnits(const XMLCh *text, long long &coefficient, long &exponent)
{
  // A fraction of up to 20 digits and an exponent of up to 99 either way:
  // the number is the mantissa times a power of ten.
  const XMLCh *p = skipSpace(text);
  bool negative = false;
  if(*p == u'+' || *p == u'-') negative = *p++ == u'-';
  unsigned long long mantissa = 0;
  int whole = 0, fraction = 0, power = 0;
  if(!digitRun(p, mantissa, EIGHTEEN_DIGITS_LIMIT, whole) || whole == 0 || whole > 20) return false;
  if(*p == u'.') {
    ++p;
    if(!digitRun(p, mantissa, EIGHTEEN_DIGITS_LIMIT, fraction) || fraction == 0 || whole + fraction > 20)
      return false;
  }
  if(*p == u'e' || *p == u'E') {
    ++p;
    bool negativeExponent = false;
    if(*p == u'+' || *p == u'-') negativeExponent = *p++ == u'-';
    int count = 0;
    for(; *p >= u'0' && *p <= u'9' && count < 3; ++p, ++count) power = power * 10 + (*p - u'0');
    if(count == 0 || count > 2) return false;
    if(negativeExponent) power = -power;
  }
  p = skipSpace(p);
  if(*p != 0) return false;
  if(mantissa == 0) {
    if(negative) return false;
    coefficient = 0;
    exponent = 0;
    return true;
  }
  const long long signedMantissa = static_cast<long long>(mantissa);
  coefficient = negative ? -signedMantissa : signedMantissa;
  exponent = static_cast<long>(power - fraction);
  return true;
}

// The usual text of a number, a sign then digits with an optional point
// and fraction and nothing around, read with no bound on each digit: up to
// 19 digits the mantissa cannot wrap, and as each digit only makes it
// grow, a final mantissa below a scan's limit is one its unit scan would
// have taken, with the same digits. `ended` says whether the digits ran to
// the text's end; anything else (exponents, white space, long texts) is
// for the unit scans from the start.
struct PlainRun {
  unsigned long long mantissa;
  long whole, fraction;
  bool negative, point, ended;
};

static inline __attribute__((always_inline)) void readPlainRun(const XMLCh *text, PlainRun &run)
{
  const XMLCh *p = text;
  run.negative = *p == u'-';
  p += run.negative || *p == u'+';
  const XMLCh *start = p;
  unsigned long long mantissa = 0;
  unsigned digit;
  for(; (digit = static_cast<unsigned>(*p) - u'0') < 10; ++p) mantissa = mantissa * 10 + digit;
  run.whole = p - start;
  long fraction = 0;
  // The unit that ended a run is '.' or the end when its digit is that
  // unit minus '0' (the unsigned difference is that of no other unit).
  run.point = digit == static_cast<unsigned>(u'.' - u'0');
  if(run.point) {
    const XMLCh *point = p + 1;
    for(; (digit = static_cast<unsigned>(point[fraction]) - u'0') < 10; ++fraction) mantissa = mantissa * 10 + digit;
  }
  run.mantissa = mantissa;
  run.fraction = fraction;
  run.ended = digit == static_cast<unsigned>(0 - u'0');
}

// The plain scan of parsePlain, inline in both forms: a whole part and,
// after a point, a fraction of at least one digit; zeros go to the unit
// scan too.
static inline __attribute__((always_inline)) bool scanPlain(const XMLCh *text, long long &coefficient, long &exponent)
{
  PlainRun run;
  readPlainRun(text, run);
  if(!run.ended || (run.point && run.fraction == 0) || run.whole == 0 || run.whole + run.fraction > 19 ||
     run.mantissa == 0 || run.mantissa >= EIGHTEEN_DIGITS_LIMIT)
    return scanPlainUnits(text, coefficient, exponent);
  const long long signedMantissa = static_cast<long long>(run.mantissa);
  coefficient = run.negative ? -signedMantissa : signedMantissa;
  exponent = -run.fraction;
  return true;
}

bool parsePlain(const XMLCh *text, long long &coefficient, long &exponent)
{
  return scanPlain(text, coefficient, exponent);
}

bool parsePlain(const XMLCh *text, MAPM &value)
{
  long long coefficient;
  long exponent;
  if(!scanPlain(text, coefficient, exponent)) return false;
  if(coefficient == 0)
    value = MAPM();
  else
    value.assign(coefficient, exponent);
  return true;
}

namespace {

const double TENS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The exact scan one unit at a time: any text.
__attribute__((noinline)) bool scanExact(const XMLCh *text, double &value)
{
  // Why the quotient is the correctly rounded double of the text: the
  // mantissa is below 10^15 < 2^53 and each power of ten up to 10^22 is
  // below 2^53 times a power of two (5^22 < 2^53), so both convert to
  // doubles exactly; IEEE division rounds the exact quotient of its
  // operands once, to nearest, and that quotient is the text's value.
  const int powers = static_cast<int>(sizeof(TENS) / sizeof(TENS[0]));
  const XMLCh *p = skipSpace(text);
  bool negative = false;
  if(*p == u'-' || *p == u'+') negative = *p++ == u'-';
  unsigned long long mantissa = 0;
  int digits = 0, fraction = 0;
  if(!digitRun(p, mantissa, EXACT_DIGITS_LIMIT, digits)) return false;
  if(*p == u'.') {
    ++p;
    if(!digitRun(p, mantissa, EXACT_DIGITS_LIMIT, fraction)) return false;
  }
  p = skipSpace(p);
  if(*p != 0 || digits + fraction == 0 || fraction >= powers) return false;
  value = static_cast<double>(mantissa) / TENS[fraction];
  if(negative) value = -value;
  return true;
}

} // namespace

bool parseExact(const XMLCh *text, double &value)
{
  // The usual text (readPlainRun), with the same quotient as the unit
  // scan's.
  if(text == 0) return false;
  PlainRun run;
  readPlainRun(text, run);
  const long digits = run.whole + run.fraction;
  if(run.ended && digits > 0 && digits <= 19 && run.mantissa < EXACT_DIGITS_LIMIT) {
    value = static_cast<double>(run.mantissa) / TENS[run.fraction];
    if(run.negative) value = -value;
    return true;
  }
  return scanExact(text, value);
}

int comparePlainScaled(const PlainNumber &a, const PlainNumber &b)
{
  // A zero or two signs apart: the coefficients' own order.
  if(a.coefficient == 0 || b.coefficient == 0 || (a.coefficient < 0) != (b.coefficient < 0))
    return a.coefficient < b.coefficient ? -1 : (a.coefficient > b.coefficient ? 1 : 0);
  // The magnitudes on the smaller exponent's scale: a coefficient below
  // 10^18 times at most 10^17 stays exact in 128 bits, and a shift of 18 or
  // more puts the shifted one above any coefficient.
  const bool negative = a.coefficient < 0;
  unsigned __int128 x = negative ? 0ULL - static_cast<unsigned long long>(a.coefficient)
                                 : static_cast<unsigned long long>(a.coefficient);
  unsigned __int128 y = negative ? 0ULL - static_cast<unsigned long long>(b.coefficient)
                                 : static_cast<unsigned long long>(b.coefficient);
  const long shift = a.exponent - b.exponent;
  int c;
  if(shift >= 18)
    c = 1;
  else if(shift <= -18)
    c = -1;
  else {
    if(shift > 0)
      x *= MAPM::kPowersOfTen[shift];
    else if(shift < 0)
      y *= MAPM::kPowersOfTen[-shift];
    c = x < y ? -1 : (x > y ? 1 : 0);
  }
  return negative ? -c : c;
}

int divisionDigits(const MAPM &x, const MAPM &y)
{
  int digits = 30;
  if(x.significant_digits() > digits) digits = x.significant_digits();
  if(y.significant_digits() > digits) digits = y.significant_digits();
  return digits;
}

Outcome add(const Numeric &a, const Numeric &b)
{
  Numeric::State sa = a.getState(), sb = b.getState();
  if(sa == Numeric::NaN || sb == Numeric::NaN) return nan();
  if(sa == Numeric::NEG_INF) return sb == Numeric::INF ? nan() : negInf();
  if(sa == Numeric::INF) return sb == Numeric::NEG_INF ? nan() : inf();
  if(sb == Numeric::NEG_INF) return negInf();
  if(sb == Numeric::INF) return inf();

  bool za = a.asMAPM().sign() == 0, zb = b.asMAPM().sign() == 0;
  if(za && !zb) return handBack(RIGHT);
  if(!za && zb) return handBack(LEFT);
  if(za && zb) return sa == sb ? handBack(LEFT) : posZero();
  return number(a.asMAPM() + b.asMAPM());
}

Outcome subtract(const Numeric &a, const Numeric &b)
{
  Numeric::State sa = a.getState(), sb = b.getState();
  if(sa == Numeric::NaN || sb == Numeric::NaN) return nan();
  if(sa == Numeric::NEG_INF) return sb == Numeric::NEG_INF ? nan() : negInf();
  if(sa == Numeric::INF) return sb == Numeric::INF ? nan() : inf();
  if(sb == Numeric::NEG_INF) return inf();
  if(sb == Numeric::INF) return negInf();
  return number(a.asMAPM() - b.asMAPM());
}

Outcome multiply(const Numeric &a, const Numeric &b)
{
  Numeric::State sa = a.getState(), sb = b.getState();
  if(sa == Numeric::NaN || sb == Numeric::NaN) return nan();
  bool ia = !finite(sa), ib = !finite(sb);
  if(ia || ib) {
    // An infinity times a zero of either sign is NaN.
    if((ia && !ib && b.isZero()) || (ib && !ia && a.isZero())) return nan();
    return a.isPositive() == b.isPositive() ? inf() : negInf();
  }
  if(a.isZero() || b.isZero()) return a.isPositive() != b.isPositive() ? negZero() : posZero();
  return number(a.asMAPM() * b.asMAPM());
}

Outcome divide(const Numeric &a, const Numeric &b)
{
  Numeric::State sa = a.getState(), sb = b.getState();
  if(sa == Numeric::NaN || sb == Numeric::NaN) return nan();
  bool ia = !finite(sa), ib = !finite(sb);
  if(ia && ib) return nan();
  if(ia) return a.isPositive() == b.isPositive() ? inf() : negInf();
  if(ib) return a.isPositive() == b.isPositive() ? posZero() : negZero();

  bool signsDiffer = a.isPositive() != b.isPositive();
  if(b.isZero()) {
    if(a.isZero()) return nan();
    return signsDiffer ? negInf() : inf();
  }
  if(a.isZero()) return signsDiffer ? negZero() : posZero();
  const MAPM &x = a.asMAPM(), &y = b.asMAPM();
  return number(x.divide(y, divisionDigits(x, y)));
}

Outcome mod(const Numeric &a, const Numeric &b)
{
  if(a.isNaN() || b.isNaN() || a.isInfinite() || b.isZero()) return nan();
  if(b.isInfinite() || a.isZero()) return make(a.getState(), a.asMAPM());
  const MAPM &x = a.asMAPM(), &y = b.asMAPM();
  MAPM r = x - x.integer_divide(y) * y;
  if(r.sign() == 0 && a.isNegative()) return negZero();
  return number(std::move(r));
}

Outcome floor(const Numeric &a, bool keepNegativeZero)
{
  if(!finite(a.getState())) return make(a.getState());
  if(a.getState() == Numeric::NEG_NUM && a.isZero()) return keepNegativeZero ? handBack(LEFT) : negZero();
  return number(a.asMAPM().floor());
}

Outcome ceiling(const Numeric &a)
{
  if(!finite(a.getState())) return make(a.getState());
  static const MAPM minusOne(-1);
  if(a.isNegative() && a.asMAPM() > minusOne) return negZero();
  return number(a.asMAPM().ceil());
}

Outcome round(const Numeric &a)
{
  if(!finite(a.getState())) return make(a.getState());
  static const MAPM minusHalf("-0.5");
  static const MAPM half("0.5");
  if(a.isNegative() && a.asMAPM() >= minusHalf) return negZero();
  return number((a.asMAPM() + half).floor());
}

Outcome roundHalfToEven(const Numeric &a, const MAPM &precision)
{
  if(!finite(a.getState())) return make(a.getState());
  if(a.getState() == Numeric::NEG_NUM && a.isZero()) return handBack(LEFT);
  return number(roundHalfToEvenNumber(a.asMAPM(), precision));
}

Outcome invert(const Numeric &a)
{
  switch(a.getState()) {
  case Numeric::NEG_INF: return inf();
  case Numeric::INF: return negInf();
  case Numeric::NaN: return handBack(LEFT);
  default: break;
  }
  if(a.isZero()) return a.getState() == Numeric::NEG_NUM ? posZero() : negZero();
  return number(a.asMAPM().neg());
}

Outcome abs(const Numeric &a)
{
  switch(a.getState()) {
  case Numeric::NEG_INF:
  case Numeric::INF: return inf();
  case Numeric::NaN: return handBack(LEFT);
  default: return number(a.asMAPM().abs());
  }
}

} // namespace FloatingPoint
